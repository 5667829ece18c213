#pragma once
// Synchronised variables: each networked class keeps the values it synchronises in one plain
// struct, and declares beside it one table that lists every field of that struct with its wire
// form. The table is checked against the struct when it is built: a field added to the struct
// without its entry (or an entry too many) does not compile, as a networked struct's field
// table must cover the struct.
//
//   struct SyncState {
//     int health = 100;
//     std::string displayName;
//   };
//   static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
//       engine::Sync<&SyncState::health>(), engine::Sync<&SyncState::displayName>());
//   SyncState _sync;
//   void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }
//
// Dirty bits follow table order: the first field of the first block is bit 1 (0x1), and a
// class that adds its block after its base's continues the numbering. Entries must be in the
// struct's declaration order; the layer checks that at run time the first time it meets a
// table (order cannot be read at compile time).
//
// A nullable string (std::optional<std::string>) travels in the string form, as the writer has
// no null: a missing value is written as the empty string, and the empty string reads back as
// missing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "platform/net/SpawnedObjects.h"

namespace engine {

// The wire forms of synchronised values (platform/io/NetworkWireFormat.md).
enum class SyncWire : std::uint8_t {
  Bool,
  Byte,
  UInt16,
  Int32,
  PackedUInt32,
  PackedUInt64,
  Float,
  String,
  Vector3,
  Quaternion,
  Identity
};

// What reading a value may need: the registry that identity references resolve in.
struct SyncContext {
  std::weak_ptr<const SpawnedObjects> objects;
};

namespace detail {

// Converts to any field type; only used unevaluated, to count the fields of an aggregate.
struct AnyField {
  template <class T>
  operator T() const;
};

template <class S, std::size_t... I>
consteval bool BraceInitializableWith(std::index_sequence<I...>) {
  return requires { S{(void(I), AnyField{})...}; };
}

// The number of fields of an aggregate struct: the largest count of initialisers it takes.
// Searched from the top, because inside the class that encloses the struct its default member
// initialisers are not usable yet, so only the full count of initialisers works there.
template <class S, std::size_t N = 64>
consteval std::size_t FieldCount() {
  if constexpr (N == 0) {
    return 0;
  } else if constexpr (BraceInitializableWith<S>(std::make_index_sequence<N>{})) {
    return N;
  } else {
    return FieldCount<S, N - 1>();
  }
}

template <class M>
struct MemberTraits;
template <class S, class T>
struct MemberTraits<T S::*> {
  using Struct = S;
  using Type = T;
};

template <class T>
consteval SyncWire DefaultWire() {
  if constexpr (std::is_same_v<T, bool>)
    return SyncWire::Bool;
  else if constexpr (std::is_same_v<T, std::uint8_t>)
    return SyncWire::Byte;
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return SyncWire::UInt16;
  else if constexpr ((std::is_integral_v<T> || std::is_enum_v<T>)&&sizeof(T) <= 4)
    return SyncWire::PackedUInt32;
  else if constexpr (std::is_enum_v<T> && sizeof(T) == 8)
    return SyncWire::PackedUInt64;
  else if constexpr (std::is_same_v<T, float>)
    return SyncWire::Float;
  else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>)
    return SyncWire::String;
  else if constexpr (std::is_same_v<T, Vector3>)
    return SyncWire::Vector3;
  else if constexpr (std::is_same_v<T, Quaternion>)
    return SyncWire::Quaternion;
  else if constexpr (std::is_same_v<T, NetworkIdentityRef>)
    return SyncWire::Identity;
  else
    static_assert(sizeof(T) == 0, "no wire form for this synchronised field type");
}

template <class T>
consteval bool WireFits(SyncWire wire) {
  if (wire == DefaultWire<T>()) return true;
  // Integers of up to 32 bits may also travel as a fixed 4-byte value.
  return (std::is_integral_v<T> || std::is_enum_v<T>)&&!std::is_same_v<T, bool> && sizeof(T) <= 4 &&
         wire == SyncWire::Int32;
}

template <class T>
void WriteValue(NetworkWriter& w, SyncWire wire, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    w.WriteBool(value);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    w.WriteByte(value);
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    w.WriteUInt16(value);
  } else if constexpr (std::is_enum_v<T> && sizeof(T) == 8) {
    w.WritePackedUInt64(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    auto bits = static_cast<std::uint32_t>(value);
    if (wire == SyncWire::Int32)
      w.WriteUInt32(bits);
    else
      w.WritePackedUInt32(bits);
  } else if constexpr (std::is_same_v<T, float>) {
    w.WriteFloat(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.WriteString(value);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    w.WriteString(value.has_value() ? std::string_view(*value) : std::string_view());
  } else if constexpr (std::is_same_v<T, Vector3>) {
    w.WriteVector3(value);
  } else if constexpr (std::is_same_v<T, Quaternion>) {
    w.WriteQuaternion(value);
  } else if constexpr (std::is_same_v<T, NetworkIdentityRef>) {
    w.WritePackedUInt32(value.netId());
  }
}

template <class T>
void ReadValue(NetworkReader& r, SyncWire wire, T& value, const SyncContext& context) {
  if constexpr (std::is_same_v<T, bool>) {
    value = r.ReadBool();
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    value = r.ReadByte();
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    value = r.ReadUInt16();
  } else if constexpr (std::is_enum_v<T> && sizeof(T) == 8) {
    value = static_cast<T>(r.ReadPackedUInt64());
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    std::uint32_t bits = wire == SyncWire::Int32 ? r.ReadUInt32() : r.ReadPackedUInt32();
    value = static_cast<T>(bits);
  } else if constexpr (std::is_same_v<T, float>) {
    value = r.ReadFloat();
  } else if constexpr (std::is_same_v<T, std::string>) {
    value = r.ReadString();
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    std::string text = r.ReadString();
    if (text.empty())
      value.reset();
    else
      value = std::move(text);
  } else if constexpr (std::is_same_v<T, Vector3>) {
    value = r.ReadVector3();
  } else if constexpr (std::is_same_v<T, Quaternion>) {
    value = r.ReadQuaternion();
  } else if constexpr (std::is_same_v<T, NetworkIdentityRef>) {
    value = NetworkIdentityRef::FromNetId(r.ReadPackedUInt32(), context.objects);
  }
}

}  // namespace detail

// One entry of a table: a field of the state struct S and how it travels.
template <class S>
struct SyncField {
  SyncWire wire;
  void (*write)(NetworkWriter&, const S&);
  void (*read)(NetworkReader&, S&, const SyncContext&);
  // Reads one value and drops it: the check of a whole message before any of it is kept.
  void (*skip)(NetworkReader&, const SyncContext&);
  const void* (*address)(const S&);
};

// The entry of `Member` (a pointer to a field of the state struct); the wire form defaults to
// the field type's usual one (integers packed).
template <auto Member, SyncWire Wire = detail::DefaultWire<typename detail::MemberTraits<decltype(Member)>::Type>()>
constexpr SyncField<typename detail::MemberTraits<decltype(Member)>::Struct> Sync() {
  using S = typename detail::MemberTraits<decltype(Member)>::Struct;
  using T = typename detail::MemberTraits<decltype(Member)>::Type;
  static_assert(detail::WireFits<T>(Wire), "this wire form does not fit the field's type");
  return SyncField<S>{
      Wire,
      [](NetworkWriter& w, const S& s) { detail::WriteValue(w, Wire, s.*Member); },
      [](NetworkReader& r, S& s, const SyncContext& c) { detail::ReadValue(r, Wire, s.*Member, c); },
      [](NetworkReader& r, const SyncContext& c) {
        T value{};
        detail::ReadValue(r, Wire, value, c);
      },
      [](const S& s) -> const void* { return &(s.*Member); },
  };
}

template <class S, std::size_t N>
struct SyncTable {
  std::array<SyncField<S>, N> fields;
};

template <class S, class... Fields>
consteval SyncTable<S, sizeof...(Fields)> MakeSyncTable(Fields... fields) {
  static_assert(std::is_aggregate_v<S>, "the synchronised state must be a plain struct");
  static_assert(sizeof...(Fields) == detail::FieldCount<S>(),
                "every field of the synchronised state needs exactly one entry in its table");
  static_assert(sizeof...(Fields) <= 32, "a component synchronises at most 32 values");
  return SyncTable<S, sizeof...(Fields)>{{fields...}};
}

// The synchronised blocks of one component, base class first; filled by DescribeSyncVars.
class SyncVars {
 public:
  template <class S, std::size_t N>
  void Add(S& state, const SyncTable<S, N>& table);

  // What the per-frame send and read use comes first (one cache line with the component's
  // own dirty mask, where the component's first block sits).
  struct Block {
    void* state = nullptr;
    const void* table = nullptr;
    void (*write)(const void* table, int field, NetworkWriter&, const void* state) = nullptr;
    int count = 0;
    int firstBit = 0;  // bit index of the block's first field
    void (*read)(const void* table, int field, NetworkReader&, void* state, const SyncContext&) = nullptr;
    void (*skip)(const void* table, int field, NetworkReader&, const SyncContext&) = nullptr;
    std::size_t size = 0;
    const void* (*address)(const void* table, int field, const void* state) = nullptr;
    // Field addresses of a fresh struct, for the order check.
    std::vector<std::ptrdiff_t> (*offsets)(const void* table) = nullptr;
  };

  // A component synchronises at most 32 values in all its blocks (one dirty mask).
  static constexpr int kMaxFields = 32;

  std::span<const Block> blocks() const {
    return _more.empty() ? std::span<const Block>(&_first, _firstUsed ? 1 : 0) : std::span<const Block>(_more);
  }
  int fieldCount() const { return _fieldCount; }
  // The dirty bit of the field at `address`, or 0 when it is not a synchronised field.
  std::uint32_t BitOf(const void* address) const;
  // False, with one error line per table, when a table's entries are out of declaration order
  // or list a field twice.
  bool CheckOrder(const char* className) const;

 private:
  static void RefuseBlock(int fieldCount);

  // Most components have one block: it is kept here, beside its component's other network
  // fields; a second one moves them all to `_more`.
  int _fieldCount = 0;
  bool _firstUsed = false;
  Block _first;
  std::vector<Block> _more;
};

template <class S, std::size_t N>
void SyncVars::Add(S& state, const SyncTable<S, N>& table) {
  using Table = SyncTable<S, N>;
  if (_fieldCount + static_cast<int>(N) > kMaxFields) {
    RefuseBlock(_fieldCount + static_cast<int>(N));
    return;
  }
  Block block;
  block.state = &state;
  block.size = sizeof(S);
  block.count = static_cast<int>(N);
  block.firstBit = _fieldCount;
  block.table = &table;
  block.write = [](const void* t, int i, NetworkWriter& w, const void* s) {
    static_cast<const Table*>(t)->fields[i].write(w, *static_cast<const S*>(s));
  };
  block.read = [](const void* t, int i, NetworkReader& r, void* s, const SyncContext& c) {
    static_cast<const Table*>(t)->fields[i].read(r, *static_cast<S*>(s), c);
  };
  block.skip = [](const void* t, int i, NetworkReader& r, const SyncContext& c) {
    static_cast<const Table*>(t)->fields[i].skip(r, c);
  };
  block.address = [](const void* t, int i, const void* s) {
    return static_cast<const Table*>(t)->fields[i].address(*static_cast<const S*>(s));
  };
  block.offsets = [](const void* t) {
    S fresh{};
    std::vector<std::ptrdiff_t> result;
    for (const auto& field : static_cast<const Table*>(t)->fields) {
      result.push_back(static_cast<const char*>(field.address(fresh)) - reinterpret_cast<const char*>(&fresh));
    }
    return result;
  };
  _fieldCount += static_cast<int>(N);
  if (!_firstUsed) {
    _first = block;
    _firstUsed = true;
    return;
  }
  if (_more.empty()) _more.push_back(_first);
  _more.push_back(block);
}

}  // namespace engine
