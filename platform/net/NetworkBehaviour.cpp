/*
 * Tracks and transfers a component's synchronised state, and sends its commands and remote calls.
 * A change sets bits in _dirtyBits and reports the component to the server once; OnSerialize later
 * writes the fields those bits name, and ReadSyncVars applies them on the receiving peer. An
 * outgoing call passes through RouteOf, then BeginCall, the argument writes and FinishCall,
 * strictly in that order, because all calls share one writer. Both paths ask netIdentity which
 * peer they run on.
 */
#include "platform/net/NetworkBehaviour.h"

#include "platform/core/GameObject.h"
#include "platform/core/TypeName.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkLog.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"

namespace engine {

namespace {
// Seconds, used while no server holds the object.
constexpr float kDefaultSendInterval = 0.1f;

// One bit for each field from bit 0 up: 3 fields give (1 << 3) - 1 = 0b111, and none give 0.
// Shifting a 32-bit value by 32 is undefined, so 32 fields take their own branch.
std::uint32_t KnownBits(int fieldCount) { return fieldCount >= 32 ? ~0u : (1u << fieldCount) - 1; }
}  // namespace

// Only the base is copied; the members keep their default initialisers. With _described false, the
// clone describes its blocks afresh on first use, and with _queued false its first change is
// reported again.
NetworkBehaviour::NetworkBehaviour(const NetworkBehaviour& other) : Component(other) {}

NetworkIdentity* NetworkBehaviour::netIdentity() const {
  // Cheapest source first: the owner pointer, then the cached handle, then a search of the game
  // object. A search that finds nothing is not final, since the empty handle lets the next call
  // search again.
  if (_owner != nullptr) return _owner;
  if (NetworkIdentity* cached = _identity.get()) return cached;
  if (gameObject() == nullptr) return nullptr;
  NetworkIdentity* found = gameObject()->GetComponent<NetworkIdentity>();
  _identity = Ref<NetworkIdentity>(found);
  return found;
}

std::uint32_t NetworkBehaviour::netId() const {
  NetworkIdentity* identity = netIdentity();
  return identity != nullptr ? identity->netId() : 0;
}
bool NetworkBehaviour::isServer() const { return netIdentity() != nullptr && netIdentity()->isServer(); }
bool NetworkBehaviour::isClient() const { return netIdentity() != nullptr && netIdentity()->isClient(); }
bool NetworkBehaviour::isLocalPlayer() const { return netIdentity() != nullptr && netIdentity()->isLocalPlayer(); }
bool NetworkBehaviour::hasAuthority() const { return netIdentity() != nullptr && netIdentity()->hasAuthority(); }
short NetworkBehaviour::playerControllerId() const {
  return netIdentity() != nullptr ? netIdentity()->playerControllerId() : kNoPlayerController;
}
NetworkConnection* NetworkBehaviour::connectionToClient() const {
  return netIdentity() != nullptr ? netIdentity()->connectionToClient() : nullptr;
}
NetworkConnection* NetworkBehaviour::connectionToServer() const {
  return netIdentity() != nullptr ? netIdentity()->connectionToServer() : nullptr;
}

const SyncVars& NetworkBehaviour::syncVars() const {
  if (!_described) {
    // Set before describing, so a call to syncVars from inside DescribeSyncVars returns the blocks
    // added so far instead of recursing. The first use must come after construction: a virtual
    // call from a base constructor would miss the derived blocks, and they are never described
    // again.
    _described = true;
    const_cast<NetworkBehaviour*>(this)->DescribeSyncVars(_syncVars);
    _syncVars.CheckOrder(DemangledName(typeid(*this)).c_str());
  }
  return _syncVars;
}

bool NetworkBehaviour::OnSerialize(NetworkWriter& writer, bool initialState) {
  const SyncVars& vars = syncVars();
  // Bits set by hand beyond the table are masked off, because ReadSyncVars refuses a message that
  // has them. With 3 fields, dirty bits 0b1101 become 0b101, so fields 0 and 2 are written. The
  // dirty bits are not cleared here.
  std::uint32_t mask = initialState ? KnownBits(vars.fieldCount()) : _dirtyBits & KnownBits(vars.fieldCount());
  // Written even when it is zero, since the reader expects a mask at the start of each update.
  if (!initialState) writer.WritePackedUInt32(mask);
  for (const SyncVars::Block& block : vars.blocks()) {
    for (int i = 0; i < block.count; ++i) {
      if (mask & (1u << (block.firstBit + i))) block.write(block.table, i, writer, block.state);
    }
  }
  return initialState ? vars.fieldCount() > 0 : mask != 0;
}

void NetworkBehaviour::OnDeserialize(NetworkReader& reader, bool initialState) {
  // Leftover bytes are accepted, so an override can call this first and then read more data of its
  // own.
  ReadSyncVars(reader, initialState, false);
}

void NetworkBehaviour::ReadSyncVars(NetworkReader& reader, bool initialState, bool refuseLeftovers) {
  const SyncVars& vars = syncVars();
  std::uint32_t known = KnownBits(vars.fieldCount());
  std::uint32_t mask = initialState ? known : reader.ReadPackedUInt32();
  if (reader.failed()) return;
  // With 3 fields, a mask of 0b1001 leaves 0b1000 here and is refused before any value is read.
  if ((mask & ~known) != 0) {
    reader.Fail();  // a bit this component does not have: not its message
    return;
  }
  SyncContext context;
  if (NetworkIdentity* identity = netIdentity()) {
    if (identity->client() != nullptr)
      context.objects = identity->client()->objects();
    else if (identity->server() != nullptr)
      context.objects = identity->server()->objects();
  }
  // The whole message is read once to check it and only then into the values, so that one
  // that does not read well changes nothing (and needs no copy of the state to read into).
  NetworkReader check = reader;
  for (const SyncVars::Block& block : vars.blocks()) {
    for (int i = 0; i < block.count; ++i) {
      if (mask & (1u << (block.firstBit + i))) block.skip(block.table, i, check, context);
    }
  }
  // The trial ran on a copy, and reader itself has moved no further than the mask, so the failure
  // has to be passed on to it for the caller to see.
  if (check.failed() || (refuseLeftovers && check.remaining() != 0)) {
    reader.Fail();
    return;
  }
  // Same blocks, order and mask as the trial pass; a block's skip and read must consume the same
  // bytes for that check to hold.
  for (const SyncVars::Block& block : vars.blocks()) {
    for (int i = 0; i < block.count; ++i) {
      if (mask & (1u << (block.firstBit + i))) block.read(block.table, i, reader, block.state, context);
    }
  }
}

float NetworkBehaviour::GetNetworkSendInterval() const {
  NetworkIdentity* identity = netIdentity();
  if (identity != nullptr && identity->server() != nullptr) return identity->server()->manager().sendInterval;
  return kDefaultSendInterval;
}

void NetworkBehaviour::SetDirtyBit(std::uint32_t bits) {
  // Bits are added before the early return, so a change made while already queued still reaches
  // the next send.
  _dirtyBits |= bits;
  if (_queued) return;  // its object's next send takes this change along
  NetworkIdentity* identity = netIdentity();
  if (identity != nullptr && identity->server() != nullptr && identity->netId() != 0) {
    identity->server()->MarkDirty(*identity, _index);
    // Without a place in the identity's list the component stays unqueued, and its next change
    // calls MarkDirty again.
    _queued = _index >= 0;
  }
}

void NetworkBehaviour::MarkFieldDirty(const void* field) {
  // The lookup goes by the field's address, so SetSyncVar must be given the member itself and not
  // a copy. It has already stored the value by now; an unlisted field therefore changes on this
  // peer alone.
  std::uint32_t bit = syncVars().BitOf(field);
  if (bit == 0) {
    Debug::LogError(Format("SetSyncVar on {0}: the field is not in its sync table", DemangledName(typeid(*this))),
                    this);
    return;
  }
  SetDirtyBit(bit);
}

NetworkConnection* NetworkBehaviour::HostConnection() const {
  NetworkIdentity* identity = netIdentity();
  return identity != nullptr && identity->server() != nullptr ? identity->server()->localConnection() : nullptr;
}

// Decides from the peer's role whether a call is sent, run here, both or neither. On a host both
// flags are true, which is what selects the routes that run here. Without an identity both are
// false, so each kind is logged and dropped.
NetworkBehaviour::Route NetworkBehaviour::RouteOf(CallKind kind, const char* name, NetworkConnection* target) const {
  NetworkIdentity* identity = netIdentity();
  bool server = identity != nullptr && identity->isServer();
  bool client = identity != nullptr && identity->isClient();
  switch (kind) {
    case CallKind::Command:
      if (!client) {
        Debug::LogError(Format("Command function {0} called on server.", name), this);
        return Route::Drop;
      }
      if (server) return Route::RunHere;  // a host runs its commands at once
      // The identity cannot be null here, since client is true only with one. A host has already
      // returned above, so ownership is checked only on a pure client.
      if (!identity->hasAuthority()) {
        Debug::LogWarning(
            Format("Command {0} on {1} not sent: this client does not own the object", name, netlog::Object(identity)),
            this);
        return Route::Drop;
      }
      return Route::Send;
    case CallKind::ClientRpc:
      if (!server) {
        Debug::LogError(Format("RPC Function {0} called on client.", name), this);
        return Route::Drop;
      }
      return client ? Route::SendAndRunHere : Route::Send;
    case CallKind::TargetRpc:
      if (!server) {
        Debug::LogError(Format("TargetRPC Function {0} called on client.", name), this);
        return Route::Drop;
      }
      if (target == nullptr) {
        Debug::LogError(Format("TargetRPC {0} on {1} not sent: no target connection", name, netlog::Object(identity)),
                        this);
        return Route::Drop;
      }
      // A target on this same process gets the body run directly, with no message written.
      return target->isLocal() ? Route::RunHere : Route::Send;
  }
  return Route::Drop;
}

// Needs an identity, which RouteOf guarantees for each route that sends. The header order is the
// one ResolveCall reads.
NetworkWriter& NetworkBehaviour::BeginCall(std::uint32_t hash) const {
  static NetworkWriter writer;  // main thread only; free again before any call body runs
  writer.Clear();
  NetworkIdentity* identity = netIdentity();
  writer.WritePackedUInt32(hash);
  writer.WritePackedUInt32(identity->netId());
  // A component its identity does not list gives -1, which wraps to 4294967295; FinishCall then
  // refuses the message before it leaves.
  writer.WritePackedUInt32(static_cast<std::uint32_t>(identity->IndexOf(this)));
  return writer;
}

void NetworkBehaviour::FinishCall(CallKind kind, const char* name, NetworkWriter& writer,
                                  NetworkConnection* target) const {
  NetworkIdentity* identity = netIdentity();
  if (writer.failed() || identity->IndexOf(this) < 0) {
    Debug::LogError(Format("{0} on {1} not sent: {2}", name, netlog::Object(identity),
                           writer.failed() ? "an argument could not be written"
                                           : "the component was added after the object was spawned"),
                    this);
    return;
  }
  if (kind == CallKind::Command) {
    if (NetworkConnection* connection = identity->connectionToServer())
      connection->Send(MessageType::Command, writer.data());
    return;
  }
  // A null target addresses every client; only a TargetRpc names one.
  identity->server()->SendCall(writer.data(), kind == CallKind::TargetRpc ? target : nullptr);
}

void NetworkBehaviour::RefuseCommand(std::string_view reason) const {
  NetworkConnection* sender = _commandSender;
  // The limit is kept by the sender's connection, so one noisy client does not use up the lines of
  // another. With no sender the line is always logged.
  if (sender != nullptr && !sender->AllowRefusalLog()) return;
  Debug::LogWarning(
      Format("Command {0} ({1}, from {2}) refused: {3}", _commandName != nullptr ? _commandName : "?",
             netlog::Object(netIdentity()), sender != nullptr ? sender->Describe() : std::string("unknown"), reason),
      this);
}

void NetworkBehaviour::LogSenderWarning(std::string_view text) const {
  NetworkConnection* sender = _commandSender;
  if (sender == nullptr) return Debug::LogWarning(text, this);
  if (!sender->AllowRefusalLog()) return;
  Debug::LogWarning(netlog::About(text, netlog::Object(netIdentity()), sender->Describe()), this);
}

}  // namespace engine
