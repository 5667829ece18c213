/*
 * Runs the server's side of a match: it accepts remote connections through a transport, registers
 * spawned objects by net id and tells the clients about spawns, state changes, calls and removals.
 * Listen has to succeed before Spawn takes an object. Incoming bytes go from Receive through
 * HandleData, TakeMessages and HandleMessage to HandleCommand. Changes go the other way: MarkDirty
 * queues an identity, SendState serialises what is due, SendUpdates packs it into messages and
 * Flush pushes them out. A host's own client is connection 0 and is kept outside _connections, so
 * loops over that map do not reach it.
 */
#include "platform/net/NetworkServer.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkAdmission.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkCalls.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkLog.h"
#include "platform/net/NetworkManager.h"

namespace engine {

namespace {
constexpr std::uint8_t kSpawnOwned = 0x1;   // the receiving connection owns the object
constexpr std::uint8_t kSpawnActive = 0x2;  // the object is active on the server
// Floating-point frame times may fall a hair short of the interval they add up to.
constexpr double kSendIntervalSlack = 1e-4;
}  // namespace

NetworkServer::NetworkServer(NetworkManager& manager) : _manager(manager) {}

NetworkServer::~NetworkServer() { Shutdown(); }

// Fails while a transport is held, so a second Listen needs a Shutdown first. The transport is
// kept only once it has started; on failure it is destroyed with the argument and the server's
// state is unchanged.
bool NetworkServer::Listen(std::unique_ptr<Transport> transport, std::uint16_t port, int maxConnections) {
  if (_transport != nullptr || transport == nullptr) return false;
  if (!transport->StartServer(port, maxConnections)) return false;
  _transport = std::move(transport);
  _active = true;
  return true;
}

NetworkConnection& NetworkServer::ConnectLocalClient(NetworkClient& client) {
  _localClient = &client;
  _localConnection = std::make_unique<NetworkConnection>(0, nullptr, 0, "local");
  _localConnection->_server = this;
  // Objects spawned before the host's client joined are started on it here, none of them as its
  // own; later ones reach it through Spawn.
  for (NetworkIdentity* identity : _objects->All()) client.StartLocalObject(*identity, false);
  return *_localConnection;
}

void NetworkServer::DisconnectLocalClient() {
  if (_localConnection == nullptr) return;
  DestroyPlayersForConnection(*_localConnection);
  // Objects the client owned without being its players outlive it, so their owner pointer is
  // cleared before the connection is freed; otherwise it would dangle.
  for (NetworkIdentity* identity : _objects->All()) {
    if (identity->_connectionToClient == _localConnection.get()) identity->_connectionToClient = nullptr;
  }
  _localConnection.reset();
  _localClient = nullptr;
}

void NetworkServer::Shutdown() {
  if (_localClient != nullptr) _localClient->Shutdown();
  for (auto& [id, connection] : _connections) {
    // What still waits is flushed while the transport is up, and the connections are freed before
    // the transport because they hold a plain pointer to it.
    connection->Flush();
    connection->_connected = false;
  }
  for (NetworkIdentity* identity : _objects->All()) identity->Leave(true, true);
  // A fresh registry replaces the old one instead of emptying it: a CallContext shares ownership
  // of the registry, so whoever kept that share still has the old one.
  _objects = std::make_shared<SpawnedObjects>();
  _connections.clear();
  _localConnection.reset();
  _dirty.clear();
  _closing.clear();
  if (_transport != nullptr) {
    _transport->Shutdown();
    _transport.reset();
  }
  _active = false;
}

std::uint16_t NetworkServer::port() const { return _transport != nullptr ? _transport->port() : 0; }

// The local connection comes first. Connections already marked as disconnected are included until
// HandleDisconnect removes them, so callers that send should check isConnected.
std::vector<NetworkConnection*> NetworkServer::connections() const {
  std::vector<NetworkConnection*> all;
  if (_localConnection != nullptr) all.push_back(_localConnection.get());
  for (const auto& [id, connection] : _connections) all.push_back(connection.get());
  return all;
}

NetworkConnection* NetworkServer::FindConnection(int connectionId) const {
  if (connectionId == 0) return _localConnection.get();
  auto it = _connections.find(connectionId);
  return it == _connections.end() ? nullptr : it->second.get();
}

// Registers the object under a new net id and sends it to every connected client. Spawning an
// object this server already has returns true and changes nothing, not even its owner. A null
// object returns false without a log line; the other refusals are logged with their reason.
bool NetworkServer::Spawn(GameObject* object, NetworkConnection* owner) {
  if (object == nullptr) return false;
  auto* identity = object->GetComponent<NetworkIdentity>();
  std::string refused;
  if (!_active)
    refused = "the server is not running";
  else if (identity == nullptr)
    refused = "it has no NetworkIdentity";
  else if (identity->_server == this)
    return true;
  else if (identity->_server != nullptr || (identity->_client != nullptr && identity->_client != _localClient))
    refused = "it belongs to another peer";
  else if (identity->_assetId == 0 && identity->_sceneId == 0)
    refused = "it was not made from a spawn template and is no scene object, so clients could not make it";
  if (!refused.empty()) {
    Debug::LogError(Format("Spawn of {0} refused: {1}", object->name(), refused), object);
    return false;
  }
  identity->CollectBehaviours();
  identity->_netId = _nextNetId++;
  identity->_server = this;
  identity->_connectionToClient = owner;
  // Without an owning connection the server itself has authority over the object.
  identity->_hasAuthority = owner == nullptr;
  _objects->Add(identity->_netId, identity);
  // OnStartServer runs component code that may destroy the object, so a Ref watches it and the
  // spawn stops before touching a dead identity.
  Ref<NetworkIdentity> alive(identity);
  identity->Notify(&NetworkBehaviour::OnStartServer);
  if (!alive) return false;
  // The state is written once and shared by all receivers. Dirty bits can be cleared because
  // everyone connected gets these values now, so no update has to repeat them.
  std::vector<std::uint8_t> state = InitialState(*identity, true);
  for (auto& [id, connection] : _connections) {
    if (connection->isConnected()) SendSpawn(*identity, state, *connection);
  }
  if (_localClient != nullptr)
    _localClient->StartLocalObject(*identity, owner != nullptr && owner == _localConnection.get());
  return true;
}

bool NetworkServer::AddPlayerForConnection(NetworkConnection& connection, GameObject* player,
                                           short playerControllerId) {
  auto* identity = player != nullptr ? player->GetComponent<NetworkIdentity>() : nullptr;
  if (identity == nullptr) {
    Debug::LogError(Format("Player object for {0} refused: it has no NetworkIdentity", connection.Describe()), player);
    return false;
  }
  // The controller id and the connection's player list are filled in before Spawn, since SendSpawn
  // writes the id into the message and OnStartServer may already look at them. If Spawn refuses,
  // both are undone below.
  identity->_playerControllerId = playerControllerId;
  connection._playerControllers.emplace_back(identity);
  if (Spawn(player, &connection)) return true;
  std::erase_if(connection._playerControllers, [&](const Ref<NetworkIdentity>& p) { return p.get() == identity; });
  identity->_playerControllerId = kNoPlayerController;
  return false;
}

void NetworkServer::Destroy(GameObject* object) {
  if (object == nullptr) return;
  auto* identity = object->GetComponent<NetworkIdentity>();
  // Clients are told and the identity is unregistered before the engine destroys the object, while
  // its components can still be notified.
  if (identity != nullptr && identity->_server == this) Unspawn(*identity, true);
  engine::Destroy(object);
}

void NetworkServer::DestroyPlayersForConnection(NetworkConnection& connection) {
  // The list is moved out first: Destroy leads to Unspawn, which erases from the owner's
  // _playerControllers and would otherwise change the vector during this loop.
  std::vector<Ref<NetworkIdentity>> players = std::move(connection._playerControllers);
  connection._playerControllers.clear();
  for (const auto& player : players) {
    if (NetworkIdentity* identity = player.get()) Destroy(identity->gameObject());
  }
}

void NetworkServer::SpawnObjects() {
  std::vector<NetworkIdentity*> sceneObjects = _manager.SceneIdentities();
  // Sorting by scene id makes the net ids follow the scene ids, whatever order the manager lists
  // the objects in.
  std::sort(sceneObjects.begin(), sceneObjects.end(), [](auto* a, auto* b) { return a->sceneId() < b->sceneId(); });
  for (NetworkIdentity* identity : sceneObjects) {
    if (identity->_server == nullptr && (identity->_client == nullptr || identity->_client == _localClient)) {
      Spawn(identity->gameObject());
    }
  }
}

// Flushes what waits, then closes the connection. The entry stays in _connections and its id goes
// to _closing, because this can run inside a loop over that map, as when TakeMessages refuses a
// flood; the next Receive finishes the removal.
void NetworkServer::Disconnect(NetworkConnection& connection) {
  if (connection.isLocal()) {
    Debug::LogWarning("The host's own client is not disconnected on its own: stop the host instead");
    return;
  }
  if (!connection._connected) return;
  connection.Flush();
  connection._connected = false;
  _transport->Disconnect(connection._transportConnection);
  _closing.push_back(connection.connectionId());
}

// Unlike Disconnect, it does not flush the connection first. A local or already closed connection
// is passed to Disconnect, which warns or does nothing.
void NetworkServer::Drop(NetworkConnection& connection) {
  if (connection.isLocal() || !connection._connected) return Disconnect(connection);
  connection._connected = false;
  _transport->Drop(connection._transportConnection);
  _closing.push_back(connection.connectionId());
}

// Does one frame of receiving: finishes earlier closings, gives each connection a new share and
// works off its backlog, then polls the transport. Backlog goes before new events, so a
// connection's messages keep their order.
void NetworkServer::Receive() {
  if (_transport == nullptr) return;
  // The list is swapped for an empty one, so a connection closed by an OnServerDisconnect callback
  // is queued for the next frame and does not alter the list being walked.
  for (int id : std::exchange(_closing, {})) HandleDisconnect(id);
  // Each connection's share of this frame; what waited since the last frame goes first.
  for (auto& [id, connection] : _connections) {
    connection->_frameMessages = 0;
    connection->_frameBytes = 0;
    TakeMessages(*connection);
  }
  _events.clear();
  _transport->Poll(_events);
  for (TransportEvent& event : _events) {
    try {
      switch (event.type) {
        case TransportEvent::Type::Connected:
          HandleConnect(event.connection);
          break;
        case TransportEvent::Type::Data:
          // Data may still arrive from a connection that was closed but not yet removed; it is
          // ignored.
          if (NetworkConnection* connection = FindConnection(event.connection);
              connection != nullptr && connection->_connected) {
            connection->_bytesReceived += event.data.size();
            HandleData(*connection, event.channel, std::move(event.data));
          }
          break;
        case TransportEvent::Type::Disconnected:
          HandleDisconnect(event.connection);
          break;
      }
    } catch (const std::exception& error) {
      // A callback failed: the server goes on with the next event.
      Debug::LogException(error);
    }
  }
}

void NetworkServer::HandleConnect(int transportConnection) {
  auto owned = std::make_unique<NetworkConnection>(transportConnection, _transport.get(), transportConnection,
                                                   _transport->Address(transportConnection));
  NetworkConnection& connection = *owned;
  connection._server = this;
  // The newcomer is stored before MakeRoom runs, so it counts toward the limit and may itself be
  // the one let go. The map is keyed by the transport's own connection number, which later events
  // carry.
  _connections[transportConnection] = std::move(owned);
  MakeRoom();
  if (!connection._connected) return;  // the newcomer itself made way
  // A late joiner gets every spawned object with its state as it is now.
  for (NetworkIdentity* identity : _objects->All()) SendSpawn(*identity, InitialState(*identity, false), connection);
  // The callback comes after the existing objects were sent. Whatever it spawns reaches the
  // newcomer through Spawn; the other way round, the newcomer would be sent such an object twice.
  _manager.OnServerConnect(connection);
  if (connection._connected && _manager.autoCreatePlayer && _manager.playerTemplate != nullptr) {
    _manager.OnServerAddPlayer(connection, 0);
  }
  SendPeers();
}

// Lets unverified connections go until no more than unverifiedLimit remain; zero or less means no
// limit. With a limit of 3 and 5 unverified connections, the loop drops two. Drop leaves the map
// entries in place, and connections already closing are not counted.
void NetworkServer::MakeRoom() {
  if (_manager.unverifiedLimit <= 0) return;
  std::vector<AdmissionCandidate> unverified;
  for (auto& [id, connection] : _connections) {
    if (!connection->verified && connection->_connected) {
      unverified.push_back({id, _transport->Host(connection->_transportConnection), static_cast<double>(id)});
    }
  }
  while (static_cast<int>(unverified.size()) > _manager.unverifiedLimit) {
    int chosen = *NextToMakeWay(unverified);
    std::erase_if(unverified, [&](const AdmissionCandidate& c) { return c.id == chosen; });
    Drop(*_connections.at(chosen));
    ++_admissionLine.unsaid;
  }
  if (int count = _admissionLine.Take(Time::realtimeSinceStartup())) {
    Debug::LogWarning(
        Format("Network: let go {0} unverified connection(s) to make room for newer ones (at most {1} "
               "at once)",
               count, _manager.unverifiedLimit));
  }
}

// Removes a connection after a transport event or a queued closing. When both name the same one,
// the second finds no entry and returns, so OnServerDisconnect runs once.
void NetworkServer::HandleDisconnect(int connectionId) {
  auto it = _connections.find(connectionId);
  if (it == _connections.end()) return;
  NetworkConnection& connection = *it->second;
  connection._connected = false;
  // The callback still sees the connection with its players and objects. If it throws, the cleanup
  // below must go on, or the entry would stay in the map.
  try {
    _manager.OnServerDisconnect(connection);
  } catch (const std::exception& error) {
    Debug::LogException(error);
  }
  for (NetworkIdentity* identity : _objects->All()) {
    if (identity->_connectionToClient == &connection) identity->_connectionToClient = nullptr;
  }
  _connections.erase(connectionId);
  SendPeers();
}

// Counts a refused message against its sender and disconnects a sender that keeps flooding. The
// text comes as a callable, so it is built only when the connection's log allowance permits a
// line; the refusal is counted either way.
template <class Line>
void NetworkServer::Refuse(NetworkConnection& sender, bool wrongRole, Line&& line) {
  if (sender.AllowRefusalLog()) {
    if (wrongRole)
      Debug::LogError(line());
    else
      Debug::LogWarning(line());
  }
  if (sender.CountRefusal() && sender._connected) {
    Debug::LogWarning(Format("{0} disconnected: more than {1} refused messages a second for {2} seconds in a row",
                             sender.Describe(), NetworkConnection::kRefusalLinesPerSecond,
                             NetworkConnection::kFloodedSecondsToLetGo));
    Disconnect(sender);
  }
}

// Queues the packet, handles what this frame's share allows, and only then checks the backlog, so
// a large packet that can be worked off at once does no harm. _pendingBytes counts a packet in
// full until it is finished: one of 1000 bytes with 900 read still counts 1000.
void NetworkServer::HandleData(NetworkConnection& connection, Channel channel, std::vector<std::uint8_t> packet) {
  connection._pendingBytes += packet.size();
  connection._pending.push_back({.channel = channel, .bytes = std::move(packet)});
  TakeMessages(connection);
  if (connection._connected && connection._pendingBytes > kMaxBacklogBytes) {
    Debug::LogWarning(Format("{0} disconnected: it sent more than the server takes ({1} bytes wait, at most {2})",
                             connection.Describe(), connection._pendingBytes, kMaxBacklogBytes));
    Disconnect(connection);
  }
}

// Handles waiting messages until the connection's share of the frame is used up. The byte limit is
// checked before each message, so the last one may go over it. A packet stopped midway stays at
// the front with its offset and message count, and the next frame resumes there.
void NetworkServer::TakeMessages(NetworkConnection& connection) {
  auto& pending = connection._pending;
  while (connection._connected && !pending.empty() && connection._frameMessages < kMaxMessagesPerFrame &&
         connection._frameBytes < kMaxBytesPerFrame) {
    NetworkConnection::PendingPacket& packet = pending.front();
    MessageView message;
    FrameRead read = ReadMessage(packet.bytes, packet.offset, message);
    // Only whole messages are counted, and the count includes this one, so the first message above
    // the limit is the one refused.
    bool tooMany = read == FrameRead::Message && ++packet.messages > kMaxMessagesPerPacket;
    if (read == FrameRead::CutShort) {
      Refuse(connection, false,
             [&] { return Format("Packet from {0} dropped from a message cut short on", connection.Describe()); });
    } else if (tooMany) {
      Refuse(connection, false, [&] {
        return Format("Packet from {0} dropped from its message {1} on: a packet holds at most {2}",
                      connection.Describe(), packet.messages, kMaxMessagesPerPacket);
      });
    }
    // The packet is finished, broken or too full. Its remainder is dropped and the next packet
    // gets its turn.
    if (read != FrameRead::Message || tooMany) {
      connection._pendingBytes -= packet.bytes.size();
      pending.pop_front();
      continue;
    }
    // The share is charged before handling, so a message that is refused or throws uses it up too.
    ++connection._frameMessages;
    connection._frameBytes += kMessageHeaderSize + message.payload.size();
    try {
      HandleMessage(connection, packet.channel, message);
    } catch (const std::exception& error) {
      // A command body or a callback failed: the server goes on with the next message.
      Debug::LogException(error);
    }
  }
  // The queue is emptied only here, after the loop, because a handler may close the connection
  // while the loop still holds a reference to the front packet.
  if (!connection._connected) {
    pending.clear();
    connection._pendingBytes = 0;
  }
}

// Checks the type, then the minimum size, then the direction. Every message type whose rule says
// ToServer ends in HandleCommand, so a further such type needs its own branch here.
void NetworkServer::HandleMessage(NetworkConnection& connection, Channel channel, const MessageView& message) {
  const MessageRule* rule = FindMessageRule(message.type);
  NetworkReader reader(message.payload);
  if (rule == nullptr) {
    Refuse(connection, false,
           [&] { return Format("Message of unknown type {0} from {1} dropped", message.type, connection.Describe()); });
  } else if (message.payload.size() < rule->minPayload) {
    Refuse(connection, false, [&] {
      return Format("{0} message of {1} bytes from {2} dropped: it needs at least {3}", MessageTypeName(message.type),
                    message.payload.size(), connection.Describe(), rule->minPayload);
    });
  } else if (rule->direction != MessageDirection::ToServer) {
    std::uint32_t hash = reader.ReadPackedUInt32();
    std::uint32_t netId = reader.ReadPackedUInt32();
    // A client sending a known remote call is logged as an error naming the call and the object;
    // other messages meant for clients get the plain warning.
    const detail::CallEntry* call = rule->type == MessageType::Rpc ? detail::CallRegistry::FindAny(hash) : nullptr;
    if (call != nullptr) {
      Refuse(connection, true, [&] {
        const char* text =
            call->kind == CallKind::TargetRpc ? "TargetRPC {0} called on server." : "RPC {0} called on server.";
        return netlog::WrongRole(Format(text, call->name), netlog::Object(_objects->Find(netId)),
                                 connection.Describe());
      });
    } else {
      Refuse(connection, false, [&] {
        return Format("{0} message from {1} dropped: only clients take it", MessageTypeName(message.type),
                      connection.Describe());
      });
    }
  } else {
    HandleCommand(connection, channel, reader);
  }
}

// Runs a command for its sender once every check has passed; each refusal goes through Refuse and
// so counts toward a disconnect.
void NetworkServer::HandleCommand(NetworkConnection& sender, Channel channel, NetworkReader& reader) {
  detail::CallTarget target = detail::ResolveCall(reader, *_objects, "Command");
  auto refuse = [&](std::string_view reason) {
    Refuse(sender, false, [&] { return netlog::Dropped(target.Call(), target.Object(), sender.Describe(), reason); });
  };
  // A command that may be lost or overtaken is no command the server keeps its state by.
  if (channel != Channel::Reliable)
    return refuse("it came on the unreliable channel; commands are taken on the reliable one");
  // This has to come before the entry and behaviour are dereferenced, which is only valid for a
  // call that was resolved.
  if (target.problem != detail::CallTarget::Problem::None) {
    return Refuse(sender, false,
                  [&] { return netlog::Dropped(target.Call(), target.Object(), sender.Describe(), target.Reason()); });
  }
  const detail::CallEntry& entry = *target.entry;
  NetworkBehaviour& behaviour = *target.behaviour;
  // The gate of every command: a command, on an object of the sender's, with its arguments.
  if (entry.kind != CallKind::Command) return refuse("it is a remote call, not a command");
  if (behaviour.netIdentity()->_connectionToClient != &sender) return refuse("the connection does not own the object");
  if (reader.remaining() < entry.minArgBytes) return refuse("the message is too short for its arguments");
  CallContext context{_objects.get(), _objects};
  // The former sender and name are saved and put back after the call, even if the body throws a
  // std::exception, so a command run inside another on the same behaviour leaves the outer one's
  // values intact.
  NetworkConnection* outerSender = std::exchange(behaviour._commandSender, &sender);
  const char* outerName = std::exchange(behaviour._commandName, entry.name);
  detail::InvokeResult result = detail::InvokeResult::Done;
  try {
    result = entry.invoke(behaviour, reader, context);
  } catch (const std::exception& error) {
    Debug::LogException(error, &behaviour);
  }
  behaviour._commandSender = outerSender;
  behaviour._commandName = outerName;
  if (result == detail::InvokeResult::TooShort) refuse("the message is too short for its arguments");
  if (result == detail::InvokeResult::TooLong) refuse("the message is longer than its arguments");
}

// Writes the number of behaviours, then a length and the bytes for each. A behaviour that is gone
// still writes length 0, so the later ones keep their index: states of 3 bytes, none and 5 bytes
// give the lengths 3, 0, 5. Pass clearDirty only if every client gets this state; for a late
// joiner the others still wait for the pending changes.
std::vector<std::uint8_t> NetworkServer::InitialState(NetworkIdentity& identity, bool clearDirty) {
  NetworkWriter state;
  NetworkWriter segment;
  state.WritePackedUInt32(static_cast<std::uint32_t>(identity._behaviours.size()));
  for (const auto& ref : identity._behaviours) {
    segment.Clear();
    if (NetworkBehaviour* behaviour = ref.get()) {
      behaviour->OnSerialize(segment, true);
      if (clearDirty) behaviour->ClearAllDirtyBits();
    }
    state.WritePackedUInt32(static_cast<std::uint32_t>(segment.size()));
    state.WriteBytes(segment.data());
  }
  return {state.data().begin(), state.data().end()};
}

void NetworkServer::SendSpawn(NetworkIdentity& identity, const std::vector<std::uint8_t>& state,
                              NetworkConnection& connection) {
  bool sceneObject = identity.sceneId() != 0;
  NetworkWriter message;
  message.WritePackedUInt32(identity.netId());
  // The message type chosen below tells the client which kind of id this is. An object with both
  // ids travels as a scene object.
  message.WritePackedUInt32(sceneObject ? identity.sceneId() : identity.assetId());
  message.WriteVector3(identity.transform()->position());
  message.WriteQuaternion(identity.transform()->rotation());
  std::uint8_t flags = identity.gameObject()->activeSelf() ? kSpawnActive : 0;
  // Ownership depends on the receiver, so the message is built per connection while the state
  // bytes are shared.
  if (identity._connectionToClient == &connection) flags |= kSpawnOwned;
  message.WriteByte(flags);
  // The id travels one higher, so player 0 goes as 1 and an id of -1 as 0 instead of a huge
  // unsigned number.
  message.WritePackedUInt32(static_cast<std::uint32_t>(identity.playerControllerId() + 1));
  message.WriteBytes(state);
  connection.Send(sceneObject ? MessageType::ObjectSpawnScene : MessageType::ObjectSpawn, message.data());
}

void NetworkServer::Unspawn(NetworkIdentity& identity, bool sendDestroy) {
  std::uint32_t netId = identity.netId();
  // An identity whose net id is not registered is left alone, so removing an object a second time
  // does nothing.
  if (!_objects->Contains(netId)) return;
  if (sendDestroy) {
    NetworkWriter message;
    message.WritePackedUInt32(netId);
    for (auto& [id, connection] : _connections) connection->Send(MessageType::ObjectDestroy, message.data());
  }
  // Components are notified while the object is still registered and has its owner; the resets
  // come last.
  identity.Notify(&NetworkBehaviour::OnNetworkDestroy);
  _objects->Remove(netId);
  if (NetworkConnection* owner = identity._connectionToClient) {
    // Refs to players that no longer exist are removed along with this one.
    std::erase_if(owner->_playerControllers, [&](const Ref<NetworkIdentity>& p) { return p.get() == &identity || !p; });
  }
  if (identity._client != nullptr) identity.ResetClientSide();
  identity.ResetServerSide();
}

void NetworkServer::OnIdentityDestroyed(NetworkIdentity& identity) { Unspawn(identity, true); }

// The component is marked every time, but the identity is listed only once, however many of its
// components change before the next send.
void NetworkServer::MarkDirty(NetworkIdentity& identity, int behaviour) {
  identity.MarkBehaviour(behaviour);
  if (identity._dirtyQueued) return;
  QueueDirty(identity);
}

void NetworkServer::QueueDirty(NetworkIdentity& identity) {
  identity._dirtyQueued = true;
  identity._dirtySlot = static_cast<std::uint32_t>(_dirty.size());
  _dirty.push_back(&identity);
}

// Takes an identity off the send lists before it goes away. Its slot may belong to either list, so
// both are checked by size and pointer. The slot is nulled, not erased, because erasing would
// shift the slots other identities remember.
void NetworkServer::ForgetDirty(NetworkIdentity& identity) {
  for (std::vector<NetworkIdentity*>* list : {&_dirty, &_sending}) {
    if (identity._dirtySlot < list->size() && (*list)[identity._dirtySlot] == &identity) {
      (*list)[identity._dirtySlot] = nullptr;
    }
  }
  identity._dirtyQueued = false;
}

// Serialises the changed components of every listed identity that is due, then has SendUpdates
// send them. An identity not yet due keeps its marks and is listed again at the end.
void NetworkServer::SendState() {
  if (_dirty.empty()) return;
  double now = Time::realtimeSinceStartup();  // unscaled: a paused game still sends
  _updates.clear();
  _updateStates.Clear();
  NetworkWriter segment;
  segment.SetQuiet(true);  // a failed state is logged here, once while it keeps failing
  // Changes made while it sends (a serialiser that sets a value) wait in a fresh list.
  _sending.swap(_dirty);
  _dirty.clear();
  for (std::size_t slot = 0; slot < _sending.size(); ++slot) {
    NetworkIdentity* identity = _sending[slot];
    if (identity == nullptr) continue;
    if (identity->_server != this) {
      _sending[slot] = nullptr;
      identity->_dirtyQueued = false;
      continue;
    }
    // Only the components marked since the last send can have changed state.
    std::uint64_t marked = identity->_changedBehaviours;
    // The shortest interval among the changed components decides for the whole object: with 0.1
    // and 0.5 seconds, both go out after 0.1. If no component has dirty bits it stays -1, the wait
    // below is skipped and the identity leaves the list.
    float interval = -1.f;
    identity->ForEachMarked(marked, [&](std::size_t, NetworkBehaviour& behaviour) {
      if (behaviour._dirtyBits != 0) {
        float own = behaviour.GetNetworkSendInterval();
        interval = interval < 0 ? own : std::min(interval, own);
      }
    });
    // Not due yet: it stays listed (and is moved to the next send's list below).
    if (now - identity->_lastSendTime + kSendIntervalSlack < interval) continue;
    // Slot, flag and marks are reset before any OnSerialize runs, while the copy in marked drives
    // the loop. A value set by a serialiser can then queue the identity again for the next send
    // instead of being wiped afterwards.
    _sending[slot] = nullptr;
    identity->_dirtyQueued = false;
    identity->_changedBehaviours = 0;
    identity->_lastSendTime = now;
    identity->ForEachMarked(marked, [&](std::size_t i, NetworkBehaviour& live) {
      NetworkBehaviour* behaviour = &live;
      behaviour->_queued = false;
      if (behaviour->_dirtyBits == 0) return;
      segment.Clear();
      bool wrote = false;
      try {
        wrote = behaviour->OnSerialize(segment, false);
      } catch (const std::exception& error) {
        Debug::LogException(error, behaviour);
      }
      if (segment.failed() || segment.size() > kMaxUpdateState) {
        // Not sent, and still dirty: the next change that writes takes these values along.
        if (!std::exchange(behaviour->_stateWriteFailed, true)) {
          std::string why = segment.failed() ? segment.failure()
                                             : Format("its {0} bytes are more than one message holds", segment.size());
          Debug::LogError(Format("State of {0} component {1} not sent: {2}; it stays dirty until it can be written",
                                 netlog::Object(identity), i, why),
                          behaviour);
        }
        // Read again with the object's next send, whichever of its components is changed then.
        identity->MarkBehaviour(static_cast<int>(i));
        return;
      }
      behaviour->_stateWriteFailed = false;
      behaviour->ClearAllDirtyBits();
      if (!wrote) return;
      // The offset is taken before the bytes are appended: segments of 4 and 6 bytes are recorded
      // at offsets 0 and 4. Offsets stay valid when the shared buffer grows, which pointers might
      // not.
      _updates.push_back({identity->netId(), static_cast<std::uint32_t>(i), _updateStates.size(), segment.size()});
      _updateStates.WriteBytes(segment.data());
    });
  }
  // Those not due yet follow the ones changed during the send; the ones that left meanwhile
  // took themselves off.
  for (NetworkIdentity* identity : _sending) {
    if (identity != nullptr) QueueDirty(*identity);
  }
  _sending.clear();
  SendUpdates();
}

namespace {
// The bytes a value takes at 7 bits each: 127 needs one, 128 needs two, and 300 shifts once to 2
// and also needs two. SendUpdates relies on this matching what WritePackedUInt32 writes.
std::size_t PackedSize(std::uint32_t value) {
  std::size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}
}  // namespace

// Packs the collected updates into as few messages as their order allows. The sort is stable, so
// an object's components stay in index order. Net ids 5, 9 and 12 in one message travel as 5, 4
// and 3.
void NetworkServer::SendUpdates() {
  if (_updates.empty()) return;
  // Net ids rise through a message, so each travels as its (small) distance from the one before.
  std::stable_sort(_updates.begin(), _updates.end(),
                   [](const Update& a, const Update& b) { return a.netId < b.netId; });
  NetworkWriter message;
  std::uint32_t previous = 0;  // the net id of the message's last object entry
  auto send = [&] {
    for (auto& [id, connection] : _connections) {
      if (connection->isConnected()) connection->Send(MessageType::UpdateVars, message.data());
    }
    message.Clear();
    // Each message can be read on its own, so the first distance in the next one counts from 0
    // again.
    previous = 0;
  };
  std::span<const std::uint8_t> states = _updateStates.data();
  for (std::size_t at = 0; at < _updates.size();) {
    // The object's components that fit in this message (one at least in an empty message).
    std::uint32_t netId = _updates[at].netId;
    if (netId == previous) send();  // the rest of an object that did not fit goes in the next one
    std::size_t size = message.size() + PackedSize(netId - previous);
    std::size_t end = at;
    while (end < _updates.size() && _updates[end].netId == netId) {
      // The size is worked out with the low bit set although the last component is written without
      // it. Both take equal space: index 63 gives 127 or 126, one byte, and index 64 gives 129 or
      // 128, two bytes.
      std::size_t entry = PackedSize(_updates[end].index * 2 + 1) +
                          PackedSize(static_cast<std::uint32_t>(_updates[end].size)) + _updates[end].size;
      // The first component in an empty message is taken whatever its size, which guarantees that
      // the loop moves on.
      if (size + entry > kMaxMessagePayload && (end > at || message.size() > 0)) break;
      size += entry;
      ++end;
    }
    // Nothing fitted behind what the message already holds. It is sent, and the same object is
    // tried again in an empty message.
    if (end == at) {
      send();
      continue;
    }
    message.WritePackedUInt32(netId - previous);
    for (std::size_t i = at; i < end; ++i) {
      bool more = i + 1 < end;
      // The low bit says whether another component of the same object follows: index 3 is written
      // as 7 if one does and as 6 if it is the last.
      message.WritePackedUInt32(_updates[i].index * 2 + (more ? 1 : 0));
      message.WritePackedUInt32(static_cast<std::uint32_t>(_updates[i].size));
      message.WriteBytes(states.subspan(_updates[i].offset, _updates[i].size));
    }
    previous = netId;
    at = end;
  }
  if (message.size() > 0) send();
}

// Connections are flushed before the transport, so that what they hand over leaves in the same
// call.
void NetworkServer::Flush() {
  for (auto& [id, connection] : _connections) connection->Flush();
  if (_transport != nullptr) _transport->Flush();
}

// Sends a ready-made call payload to one connection, or to every connected remote client when only
// is null.
void NetworkServer::SendCall(std::span<const std::uint8_t> payload, NetworkConnection* only) {
  if (only != nullptr) {
    only->Send(MessageType::Rpc, payload);
    return;
  }
  for (auto& [id, connection] : _connections) {
    if (connection->isConnected()) connection->Send(MessageType::Rpc, payload);
  }
}

}  // namespace engine
