#pragma once
// A networked component: synchronised variables with a per-component dirty mask, commands and
// remote calls, and the network's start notices. It sits on an object with a NetworkIdentity.
//
// State on the wire (README.md): the initial state carries every synchronised value in table
// order with no mask; an update carries the packed dirty mask, then each dirty value in bit
// order. The layer asks only components with a dirty bit for an update, and sends nothing for
// an object with nothing dirty.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/Component.h"
#include "platform/core/Debug.h"
#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "platform/net/NetworkCalls.h"
#include "platform/net/SyncVars.h"
#include "platform/net/Transport.h"

namespace engine {

class NetworkConnection;
class NetworkIdentity;

class NetworkBehaviour : public Component {
 public:
  NetworkBehaviour() = default;
  // A clone starts clean: no dirty bits, no identity, its own sync blocks.
  NetworkBehaviour(const NetworkBehaviour& other);

  NetworkIdentity* netIdentity() const;
  std::uint32_t netId() const;
  bool isServer() const;
  bool isClient() const;
  bool isLocalPlayer() const;
  bool hasAuthority() const;
  short playerControllerId() const;
  NetworkConnection* connectionToClient() const;
  NetworkConnection* connectionToServer() const;

  // The serialiser pair. The defaults write and read the blocks of DescribeSyncVars; a class
  // may write its own form instead (then it owns its dirty bits too). OnSerialize returns
  // whether it wrote anything.
  virtual bool OnSerialize(NetworkWriter& writer, bool initialState);
  virtual void OnDeserialize(NetworkReader& reader, bool initialState);

  // Network notices, in this order on a peer: OnStartServer when the server spawns the object;
  // OnStartClient once a client has its initial state; then OnStartAuthority and
  // OnStartLocalPlayer on the client that owns it. OnNetworkDestroy when it leaves the peer.
  virtual void OnStartServer() {}
  virtual void OnStartClient() {}
  virtual void OnStartAuthority() {}
  virtual void OnStartLocalPlayer() {}
  virtual void OnNetworkDestroy() {}

  // Least seconds between two state updates of this component; the default is the manager's
  // send interval.
  virtual float GetNetworkSendInterval() const;

  std::uint32_t syncVarDirtyBits() const { return _dirtyBits; }
  void SetDirtyBit(std::uint32_t bits);
  void ClearAllDirtyBits() { _dirtyBits = 0; }

  // The synchronised blocks of this component, as described by DescribeSyncVars.
  const SyncVars& syncVars() const;

 protected:
  // Adds this class's synchronised blocks, base class first:
  //   void DescribeSyncVars(engine::SyncVars& vars) override { Base::DescribeSyncVars(vars); vars.Add(_sync,
  //   kSyncTable); }
  virtual void DescribeSyncVars(SyncVars& /*vars*/) {}
  // The default OnDeserialize, for a class whose message is its state alone: with
  // `refuseLeftovers`, bytes left over after the state mean the bytes were not its own, and the
  // message is refused with nothing of it kept (the default keeps a state that read well).
  void ReadSyncVars(NetworkReader& reader, bool initialState, bool refuseLeftovers);

  // Sets a synchronised field and marks its dirty bit, only when the value differs.
  template <class T, class V>
  void SetSyncVar(T& field, V&& value) {
    if (field == value) return;
    field = std::forward<V>(value);
    MarkFieldDirty(&field);
  }

  // Sends a command to the server. On a host it runs at once; where no client runs it only
  // logs "Command function <name> called on server.".
  template <auto Body, class... A>
  void SendCommand(const Command<Body>& command, const A&... args);
  // Sends a remote call to every client (on a host it also runs here at once); where no server
  // runs it only logs "RPC Function <name> called on client.".
  template <auto Body, class... A>
  void SendRpc(const ClientRpc<Body>& rpc, const A&... args);
  // Sends a remote call to one client's connection only; where no server runs it only logs
  // "TargetRPC Function <name> called on client.".
  template <auto Body, class... A>
  void SendTargetRpc(const TargetRpc<Body>& rpc, NetworkConnection* target, const A&... args);

  // While a command's body runs on the server: the connection that sent it.
  NetworkConnection* commandSender() const { return _commandSender; }
  // For the gate that opens a command's body (verified, ranges): logs the one refusal line
  // naming the command, this object and the sender, within the sender's limit of lines.
  void RefuseCommand(std::string_view reason) const;
  // A warning about the sender of the command that runs, within the same limit:
  // "<text> (<object>, from <sender>)". Outside a command's body, a plain warning.
  void LogSenderWarning(std::string_view text) const;

 private:
  friend class NetworkServer;
  friend class NetworkClient;
  friend class NetworkIdentity;

  enum class Route { Drop, Send, RunHere, SendAndRunHere };

  void MarkFieldDirty(const void* field);
  // On a host: the server's connection to its own client.
  NetworkConnection* HostConnection() const;
  Route RouteOf(CallKind kind, const char* name, NetworkConnection* target) const;
  // The writer of a call message, with the hash, net id and component index written.
  NetworkWriter& BeginCall(std::uint32_t hash) const;
  void FinishCall(CallKind kind, const char* name, NetworkWriter& writer, NetworkConnection* target) const;
  template <class Class>
  Class* Self(const char* name);
  // Runs a body here with the sender set, as if it had arrived.
  template <class Class, class F>
  void RunHere(Class* self, NetworkConnection* sender, const char* name, F&& run);

  // What a change and a send read and write, kept together on one cache line: the mask, its
  // place among its identity's components, the identity, whether the server already has this
  // change on its list, and the sync blocks that find a field's bit and write the state.
  alignas(64) std::uint32_t _dirtyBits = 0;
  int _index = -1;  // its place among its identity's networked components
  // The identity that lists it (set as it collects its components, cleared as it goes): per-frame
  // code asks for it often, and this way reads no handle.
  NetworkIdentity* _owner = nullptr;
  // Marked on its identity, which waits in the server's list of changed objects: a further
  // change of this component until that send needs no other record.
  bool _queued = false;
  bool _stateWriteFailed = false;   // its last update could not be written (and was logged)
  mutable bool _described = false;  // _syncVars holds its blocks (described once, on first use)
  mutable SyncVars _syncVars;
  mutable Ref<NetworkIdentity> _identity;
  NetworkConnection* _commandSender = nullptr;
  const char* _commandName = nullptr;
};

// ---------------------------------------------------------------------------------------------

template <class Class>
Class* NetworkBehaviour::Self(const char* name) {
  auto* self = dynamic_cast<Class*>(this);
  if (self == nullptr) Debug::LogError(Format("Call {0} is not declared by the class of {1}", name, this->name()));
  return self;
}

template <class Class, class F>
void NetworkBehaviour::RunHere(Class* self, NetworkConnection* sender, const char* name, F&& run) {
  NetworkConnection* outerSender = std::exchange(_commandSender, sender);
  const char* outerName = std::exchange(_commandName, name);
  run(*self);
  _commandSender = outerSender;
  _commandName = outerName;
}

template <auto Body, class... A>
void NetworkBehaviour::SendCommand(const Command<Body>& command, const A&... args) {
  using Class = typename Command<Body>::Class;
  Route route = RouteOf(CallKind::Command, command.name(), nullptr);
  if (route == Route::RunHere) {
    if (auto* self = Self<Class>(command.name()))
      RunHere(self, HostConnection(), command.name(), [&](Class& c) { (c.*Body)(args...); });
    return;
  }
  if (route != Route::Send) return;
  NetworkWriter& writer = BeginCall(command.hash());
  detail::ArgsOf<typename Command<Body>::Args>::Write(writer, args...);
  FinishCall(CallKind::Command, command.name(), writer, nullptr);
}

template <auto Body, class... A>
void NetworkBehaviour::SendRpc(const ClientRpc<Body>& rpc, const A&... args) {
  using Class = typename ClientRpc<Body>::Class;
  Route route = RouteOf(CallKind::ClientRpc, rpc.name(), nullptr);
  if (route == Route::Drop) return;
  NetworkWriter& writer = BeginCall(rpc.hash());
  detail::ArgsOf<typename ClientRpc<Body>::Args>::Write(writer, args...);
  FinishCall(CallKind::ClientRpc, rpc.name(), writer, nullptr);
  if (route == Route::SendAndRunHere) {
    if (auto* self = Self<Class>(rpc.name())) RunHere(self, nullptr, rpc.name(), [&](Class& c) { (c.*Body)(args...); });
  }
}

template <auto Body, class... A>
void NetworkBehaviour::SendTargetRpc(const TargetRpc<Body>& rpc, NetworkConnection* target, const A&... args) {
  using Class = typename TargetRpc<Body>::Class;
  Route route = RouteOf(CallKind::TargetRpc, rpc.name(), target);
  if (route == Route::RunHere) {
    if (auto* self = Self<Class>(rpc.name())) RunHere(self, nullptr, rpc.name(), [&](Class& c) { (c.*Body)(args...); });
    return;
  }
  if (route != Route::Send) return;
  NetworkWriter& writer = BeginCall(rpc.hash());
  detail::ArgsOf<typename TargetRpc<Body>::Args>::Write(writer, args...);
  FinishCall(CallKind::TargetRpc, rpc.name(), writer, target);
}

}  // namespace engine
