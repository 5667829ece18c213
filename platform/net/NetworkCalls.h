#pragma once
// Commands (client to server) and remote calls (server to clients), declared in code with
// typed arguments. A class declares each call as a static member naming the method that runs
// on the receiving side; the declaration registers the call's hash for that class when the
// program starts, so dispatch never looks at names:
//
//   public:
//     void CmdSetHealth(int state) { SendCommand(kCmdSetHealth, state); }
//   private:
//     void ServerSetHealth(int state);  // runs on the server
//     static inline const engine::Command<&Avatar::ServerSetHealth> kCmdSetHealth{"CmdSetHealth"};
//
// The hash defaults to CallHash(name); a call whose id is fixed elsewhere passes it. Arguments
// travel as NetworkArg<T> says; a game type gets its form by specialising NetworkArg.

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/core/Math.h"
#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "platform/net/NetworkMessages.h"
#include "platform/net/SpawnedObjects.h"

namespace engine {

class NetworkBehaviour;
class NetworkIdentity;

enum class CallKind : std::uint8_t { Command, ClientRpc, TargetRpc };

// What reading an argument may need: the receiving peer's objects.
struct CallContext {
  const SpawnedObjects* objects = nullptr;
  std::weak_ptr<const SpawnedObjects> shared;
};

// How a value of type T travels as an argument: kMinSize bytes at least, Write and Read.
template <class T, class Enable = void>
struct NetworkArg;

// A type that the writer and reader handle as one primitive.
template <std::size_t MinSize, auto WriteValue, auto ReadValue>
struct PrimitiveArg {
  static constexpr std::size_t kMinSize = MinSize;
  template <class V>
  static void Write(NetworkWriter& w, const V& v) {
    (w.*WriteValue)(v);
  }
  static auto Read(NetworkReader& r, const CallContext&) { return (r.*ReadValue)(); }
};

template <>
struct NetworkArg<bool> : PrimitiveArg<1, &NetworkWriter::WriteBool, &NetworkReader::ReadBool> {};
template <>
struct NetworkArg<std::uint8_t> : PrimitiveArg<1, &NetworkWriter::WriteByte, &NetworkReader::ReadByte> {};
template <>
struct NetworkArg<std::uint16_t> : PrimitiveArg<2, &NetworkWriter::WriteUInt16, &NetworkReader::ReadUInt16> {};
template <>
struct NetworkArg<float> : PrimitiveArg<4, &NetworkWriter::WriteFloat, &NetworkReader::ReadFloat> {};
template <>
struct NetworkArg<std::string> : PrimitiveArg<2, &NetworkWriter::WriteString, &NetworkReader::ReadString> {};
template <>
struct NetworkArg<Vector3> : PrimitiveArg<12, &NetworkWriter::WriteVector3, &NetworkReader::ReadVector3> {};
template <>
struct NetworkArg<Quaternion> : PrimitiveArg<16, &NetworkWriter::WriteQuaternion, &NetworkReader::ReadQuaternion> {};

// Other 32-bit integers and enumerations of up to 32 bits: the packed form of their 32-bit
// pattern.
template <class T>
struct NetworkArg<T, std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) == 4) ||
                                      (std::is_enum_v<T> && sizeof(T) <= 4)>> {
  static constexpr std::size_t kMinSize = 1;
  static void Write(NetworkWriter& w, T v) { w.WritePackedUInt32(static_cast<std::uint32_t>(v)); }
  static T Read(NetworkReader& r, const CallContext&) { return static_cast<T>(r.ReadPackedUInt32()); }
};

// Enumerations of 64 bits (sets of flags): the packed form of their 64-bit pattern.
template <class T>
struct NetworkArg<T, std::enable_if_t<std::is_enum_v<T> && sizeof(T) == 8>> {
  static constexpr std::size_t kMinSize = 1;
  static void Write(NetworkWriter& w, T v) { w.WritePackedUInt64(static_cast<std::uint64_t>(v)); }
  static T Read(NetworkReader& r, const CallContext&) { return static_cast<T>(r.ReadPackedUInt64()); }
};

// A networked object by net id; an id the receiver does not know reads as none.
template <>
struct NetworkArg<NetworkIdentity*> {
  static constexpr std::size_t kMinSize = 1;
  static void Write(NetworkWriter& w, NetworkIdentity* v);
  static NetworkIdentity* Read(NetworkReader& r, const CallContext& c);
};

template <>
struct NetworkArg<NetworkIdentityRef> {
  static constexpr std::size_t kMinSize = 1;
  static void Write(NetworkWriter& w, const NetworkIdentityRef& v) { w.WritePackedUInt32(v.netId()); }
  static NetworkIdentityRef Read(NetworkReader& r, const CallContext& c) {
    return NetworkIdentityRef::FromNetId(r.ReadPackedUInt32(), c.shared);
  }
};

namespace detail {

template <class M>
struct CallTraits;
template <class C, class... A>
struct CallTraits<void (C::*)(A...)> {
  using Class = C;
  using Args = std::tuple<std::decay_t<A>...>;
};

enum class InvokeResult { Done, TooShort, TooLong };

struct CallEntry {
  std::uint32_t hash = 0;
  const char* name = "";
  CallKind kind = CallKind::Command;
  std::size_t minArgBytes = 0;
  bool (*matches)(const NetworkBehaviour&) = nullptr;
  InvokeResult (*invoke)(NetworkBehaviour&, NetworkReader&, const CallContext&) = nullptr;
};

// Every declared call, by hash; each entry belongs to one class.
class CallRegistry {
 public:
  static void Add(const CallEntry& entry);
  // The call of that hash declared by the target's class (or a base of it), or null.
  static const CallEntry* Find(std::uint32_t hash, const NetworkBehaviour& target);
  // Any call of that hash, to name it in a log line.
  static const CallEntry* FindAny(std::uint32_t hash);
};

// Passes an argument on as the declared type, converting only where C++ would implicitly.
template <class A>
const A& AsDeclared(const A& value) {
  return value;
}

// A call message's header (hash, net id, component index) read and looked up on a peer. The
// texts for log lines are made only when a line is written.
struct CallTarget {
  enum class Problem { None, MalformedHeader, NoObject, NoComponent, NoCall };
  const char* word = "";  // the kind of message in log lines: "Command", "RPC", "TargetRPC"
  std::uint32_t hash = 0;
  std::uint32_t netId = 0;
  std::uint32_t index = 0;
  NetworkIdentity* identity = nullptr;
  NetworkBehaviour* behaviour = nullptr;
  const CallEntry* entry = nullptr;
  Problem problem = Problem::None;  // why the call cannot go on

  std::string Call() const;  // "Command CmdSetHealth", or the hash when no call has it
  std::string Object() const;
  std::string Reason() const;  // the problem as text
};
CallTarget ResolveCall(NetworkReader& reader, const SpawnedObjects& objects, const char* word);

template <class Tuple>
struct ArgsOf;
template <class... A>
struct ArgsOf<std::tuple<A...>> {
  static constexpr std::size_t kMinSize = (std::size_t{0} + ... + NetworkArg<A>::kMinSize);
  // Braced initialisation reads the arguments left to right.
  static std::tuple<A...> Read(NetworkReader& r, const CallContext& c) {
    return std::tuple<A...>{NetworkArg<A>::Read(r, c)...};
  }
  template <class... V>
  static void Write(NetworkWriter& w, const V&... values) {
    static_assert(sizeof...(V) == sizeof...(A), "a call takes exactly the arguments its method declares");
    (NetworkArg<A>::Write(w, AsDeclared<A>(values)), ...);
  }
};

template <class C>
bool IsInstance(const NetworkBehaviour& behaviour) {
  return dynamic_cast<const C*>(&behaviour) != nullptr;
}

template <auto Body>
InvokeResult InvokeFromWire(NetworkBehaviour& target, NetworkReader& reader, const CallContext& context) {
  using Traits = CallTraits<decltype(Body)>;
  using Class = typename Traits::Class;
  auto args = ArgsOf<typename Traits::Args>::Read(reader, context);
  if (reader.failed()) return InvokeResult::TooShort;
  if (reader.remaining() != 0) return InvokeResult::TooLong;
  std::apply([&](auto&... a) { (static_cast<Class&>(target).*Body)(std::move(a)...); }, args);
  return InvokeResult::Done;
}

template <CallKind Kind, auto Body>
class CallDeclaration {
 public:
  using Traits = CallTraits<decltype(Body)>;
  using Class = typename Traits::Class;
  using Args = typename Traits::Args;
  static constexpr CallKind kind = Kind;
  static constexpr auto body = Body;

  explicit CallDeclaration(const char* name) : CallDeclaration(name, CallHash(name)) {}
  CallDeclaration(const char* name, std::uint32_t hash) : _name(name), _hash(hash) {
    CallRegistry::Add({hash, name, Kind, ArgsOf<Args>::kMinSize, &IsInstance<Class>, &InvokeFromWire<Body>});
  }
  CallDeclaration(const CallDeclaration&) = delete;
  CallDeclaration& operator=(const CallDeclaration&) = delete;

  const char* name() const { return _name; }
  std::uint32_t hash() const { return _hash; }

 private:
  const char* _name;
  std::uint32_t _hash;
};

}  // namespace detail

template <auto Body>
using Command = detail::CallDeclaration<CallKind::Command, Body>;
template <auto Body>
using ClientRpc = detail::CallDeclaration<CallKind::ClientRpc, Body>;
template <auto Body>
using TargetRpc = detail::CallDeclaration<CallKind::TargetRpc, Body>;

}  // namespace engine
