/*
 * Keeps this peer's copies of a server's objects in step with the messages it receives. Receive
 * polls the transport, HandleData splits a packet and checks each message against its rule, and
 * the handlers look objects up by net id in _objects, which HandleSpawn fills and HandleDestroy
 * empties. Connect or ConnectLocal has to succeed before there is a connection to flush or close.
 * On a host _objects is the server's own table, so Shutdown and OnIdentityDestroyed act
 * differently there.
 */
#include "platform/net/NetworkClient.h"

#include <exception>
#include <limits>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkCalls.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkLog.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"

namespace engine {

namespace {
constexpr std::uint8_t kSpawnOwned = 0x1;
constexpr std::uint8_t kSpawnActive = 0x2;

// The state bytes of one networked component. The span points into the packet being handled, so a
// segment must not outlive that packet.
struct Segment {
  std::uint32_t index = 0;
  std::span<const std::uint8_t> bytes;
};
}  // namespace

NetworkClient::NetworkClient(NetworkManager& manager) : _manager(manager) {}

NetworkClient::~NetworkClient() { Shutdown(); }

bool NetworkClient::Connect(std::unique_ptr<Transport> transport, std::string_view host, std::uint16_t port) {
  if (_connection != nullptr || transport == nullptr) return false;
  // Nothing is stored until the transport has started, so a failed start leaves the client
  // unchanged. Returning true means only that the attempt began: isConnected stays false until the
  // Connected event arrives.
  if (!transport->StartClient(host, port)) return false;
  _transport = std::move(transport);
  _connection = std::make_unique<NetworkConnection>(0, _transport.get(), 0, Format("{0}:{1}", host, port));
  _connection->_client = this;
  // Scene objects wait, inactive, until the server spawns them with their state.
  for (NetworkIdentity* identity : _manager.SceneIdentities()) {
    // An object that is already inactive is not recorded, so Shutdown will not switch on something
    // the scene had off.
    if (identity->server() == nullptr && identity->client() == nullptr && identity->gameObject()->activeSelf()) {
      identity->gameObject()->SetActive(false);
      _heldBack.emplace_back(identity);
    }
  }
  return true;
}

void NetworkClient::ConnectLocal(NetworkServer& server) {
  _localServer = &server;
  _objects = server.objects();
  _connection = std::make_unique<NetworkConnection>(0, nullptr, 0, "local");
  _connection->_client = this;
  // With no transport there will be no Connected event, so the handshake counts as done at once.
  _handshakeDone = true;
  server.ConnectLocalClient(*this);
}

void NetworkClient::Shutdown() {
  if (_localServer != nullptr) {
    // The objects live on with the server, so they lose only their client role: no
    // OnNetworkDestroy notice, no destruction, and the net id stays while _server is set.
    for (NetworkIdentity* identity : _objects->All()) {
      if (identity->_client == this) identity->ResetClientSide();
    }
    NetworkServer* server = std::exchange(_localServer, nullptr);
    server->DisconnectLocalClient();
  } else {
    if (_transport != nullptr) _transport->Shutdown();
    for (NetworkIdentity* identity : _objects->All()) {
      if (identity->_client == this) identity->Leave(false, true);
    }
  }
  // Scene objects the server never spawned are given back as they were.
  for (const Ref<NetworkIdentity>& held : std::exchange(_heldBack, {})) {
    // A held object that was spawned passes this test too once Leave has set its net id to 0. One
    // destroyed in the meantime gives null and is skipped.
    if (NetworkIdentity* identity = held.get(); identity != nullptr && identity->netId() == 0)
      identity->gameObject()->SetActive(true);
  }
  // The table is replaced rather than emptied, because on a host it is the server's and other
  // holders may share it.
  _objects = std::make_shared<SpawnedObjects>();
  _sceneObjects.clear();
  _connection.reset();
  _transport.reset();
  _handshakeDone = false;
  _leaving = false;
}

void NetworkClient::Disconnect() {
  if (_transport != nullptr && _connection != nullptr && _connection->_connected) {
    // Set before the close, so that the Disconnected event is not taken for a lost server. The
    // connection stays marked connected until that event, which lets the flush below still send.
    _leaving = true;
    _connection->Flush();
    _transport->Disconnect(0);
  }
}

void NetworkClient::Receive() {
  if (_transport == nullptr) return;
  _events.clear();
  _transport->Poll(_events);
  for (TransportEvent& event : _events) {
    // Tested for each event, since a handler may have shut the client down or an earlier event
    // closed the connection. The rest of the poll is then ignored.
    if (_connection == nullptr || !_connection->_connected) break;
    try {
      switch (event.type) {
        case TransportEvent::Type::Connected:
          _handshakeDone = true;
          _manager.OnClientConnect(*_connection);
          break;
        case TransportEvent::Type::Data:
          _connection->_bytesReceived += event.data.size();
          HandleData(event.data);
          break;
        case TransportEvent::Type::Disconnected:
          // Cleared before the callbacks, so that anything they send is refused. OnServerLost is
          // kept for a link that was up and that this client did not close; a failed attempt gets
          // OnClientDisconnect alone.
          _connection->_connected = false;
          if (_handshakeDone && !_leaving) _manager.OnServerLost(*this);
          _manager.OnClientDisconnect(*_connection);
          break;
      }
    } catch (const std::exception& error) {
      Debug::LogException(error);
    }
  }
}

void NetworkClient::Flush() {
  if (_connection != nullptr) _connection->Flush();
  if (_transport != nullptr) _transport->Flush();
}

void NetworkClient::HandleData(std::span<const std::uint8_t> packet) {
  std::vector<MessageView> messages;
  bool whole = SplitMessages(packet, messages);
  for (const MessageView& message : messages) {
    const MessageRule* rule = FindMessageRule(message.type);
    NetworkReader reader(message.payload);
    if (rule == nullptr) {
      Drop(Format("Message of unknown type {0} from the server dropped", message.type), false);
      continue;
    }
    if (message.payload.size() < rule->minPayload) {
      Drop(Format("{0} message of {1} bytes from the server dropped: it needs at least {2}",
                  MessageTypeName(message.type), message.payload.size(), rule->minPayload),
           false);
      continue;
    }
    // Caught for each message, so one that throws does not cost the rest of the packet.
    try {
      switch (rule->type) {
        case MessageType::ObjectSpawn:
          HandleSpawn(reader, false);
          break;
        case MessageType::ObjectSpawnScene:
          HandleSpawn(reader, true);
          break;
        case MessageType::ObjectDestroy:
          HandleDestroy(reader);
          break;
        case MessageType::UpdateVars:
          HandleUpdate(reader);
          break;
        case MessageType::Rpc:
          HandleRpc(reader);
          break;
        case MessageType::PeerList:
          HandlePeers(reader);
          break;
        case MessageType::Command: {
          const detail::CallEntry* call = detail::CallRegistry::FindAny(reader.ReadPackedUInt32());
          std::uint32_t netId = reader.ReadPackedUInt32();
          Drop(netlog::WrongRole(Format("Command {0} called on client.", call != nullptr ? call->name : "?"),
                                 netlog::Object(_objects->Find(netId)), "the server"),
               true);
          break;
        }
      }
    } catch (const std::exception& error) {
      Debug::LogException(error);
    }
  }
  if (!whole) Drop("Packet from the server dropped from a message cut short on", false);
}

void NetworkClient::Drop(const std::string& line, bool wrongRole) {
  if (_connection != nullptr && !_connection->AllowRefusalLog()) return;
  if (wrongRole)
    Debug::LogError(line);
  else
    Debug::LogWarning(line);
}

namespace {
// The `count` component states that close a spawn message, one a component in order. False when
// they do not fill the message exactly.
bool ReadSegments(NetworkReader& reader, std::uint32_t count, std::vector<Segment>& out) {
  // Each state takes at least its length byte, so a count larger than the message can hold ends at
  // a failed read instead of growing the list further.
  for (std::uint32_t i = 0; i < count; ++i) {
    Segment segment{.index = i};
    segment.bytes = reader.ReadBytes(reader.ReadPackedUInt32());
    if (reader.failed()) return false;
    out.push_back(segment);
  }
  return !reader.failed() && reader.remaining() == 0;
}
}  // namespace

void NetworkClient::HandleSpawn(NetworkReader& reader, bool sceneObject) {
  const char* what = sceneObject ? "ObjectSpawnScene" : "ObjectSpawn";
  std::uint32_t netId = reader.ReadPackedUInt32();
  std::uint32_t id = reader.ReadPackedUInt32();
  Vector3 position = reader.ReadVector3();
  Quaternion rotation = reader.ReadQuaternion();
  std::uint8_t flags = reader.ReadByte();
  std::uint32_t playerController = reader.ReadPackedUInt32();
  std::uint32_t count = reader.ReadPackedUInt32();
  std::vector<Segment> segments;
  // The player controller travels plus one: 0 means none, 1 means controller 0, and 32768 means
  // 32767, the largest short. ReadSegments stands last so that it runs only when the fields before
  // it passed.
  if (reader.failed() || netId == 0 || playerController > 32768 || !ReadSegments(reader, count, segments)) {
    Drop(Format("{0} message from the server dropped: malformed", what), false);
    return;
  }
  NetworkIdentity* identity = _objects->Find(netId);
  // A spawn for a net id already in the table only refreshes its components' state; position,
  // flags and player controller are read but not applied.
  bool fresh = identity == nullptr;
  if (fresh) {
    GameObject* made = nullptr;
    if (sceneObject) {
      identity = FindSceneObject(id);
    } else if (GameObject* spawnTemplate = _manager.FindTemplate(id)) {
      made = Instantiate(spawnTemplate, position, rotation, _manager.worldRoot.get());
      identity = made->GetComponent<NetworkIdentity>();
    }
    if (identity == nullptr) {
      Drop(Format("{0} of {1} dropped: there is no {2} {3} here", what, netlog::Object(netId),
                  sceneObject ? "scene object with scene id" : "spawn template with asset id", id),
           false);
      if (made != nullptr) engine::Destroy(made);
      return;
    }
    identity->CollectBehaviours();
    // States are matched to components by position, so the counts must agree. Testing this before
    // the identity gets a net id or client leaves a refused scene object free for a later spawn.
    if (identity->_behaviours.size() != segments.size()) {
      Drop(Format("{0} of {1} dropped: {2} component states for {3} networked components", what, netlog::Object(netId),
                  segments.size(), identity->_behaviours.size()),
           false);
      if (made != nullptr) engine::Destroy(made);
      return;
    }
    identity->_netId = netId;
    identity->_client = this;
    identity->_playerControllerId = static_cast<short>(static_cast<int>(playerController) - 1);
    identity->_hasAuthority = (flags & kSpawnOwned) != 0;
    identity->_isLocalPlayer = identity->_hasAuthority && identity->_playerControllerId != kNoPlayerController;
    // Entered before its state is applied, so that a lookup of this net id from OnDeserialize
    // finds it.
    _objects->Add(netId, identity);
    if (sceneObject) identity->transform()->SetPositionAndRotation(position, rotation);
  } else if (identity->_behaviours.size() != segments.size()) {
    Drop(Format("{0} of {1} dropped: the component count changed", what, netlog::Object(identity)), false);
    return;
  }
  for (const Segment& segment : segments) ApplyState(*identity, static_cast<int>(segment.index), segment.bytes, true);
  if (!fresh) return;
  // Activation waits for the state, so code that runs when the object becomes active sees the
  // server's values.
  identity->gameObject()->SetActive((flags & kSpawnActive) != 0);
  StartClientSide(*identity);
}

void NetworkClient::HandleDestroy(NetworkReader& reader) {
  std::uint32_t netId = reader.ReadPackedUInt32();
  NetworkIdentity* identity = _objects->Find(netId);
  if (reader.failed() || reader.remaining() != 0 || identity == nullptr) {
    Drop(Format("ObjectDestroy of {0} from the server dropped: {1}", netlog::Object(netId),
                identity == nullptr ? "no such object" : "malformed"),
         false);
    return;
  }
  // Out of the table first, so lookups made during OnNetworkDestroy no longer find it. Unlike in
  // Shutdown, a scene object is destroyed here too.
  _objects->Remove(netId);
  identity->Leave(false, false);
}

void NetworkClient::HandleUpdate(NetworkReader& reader) {
  // The whole message is taken apart before any of it is applied: a garbled one changes nothing.
  std::vector<Segment> segments;
  std::vector<std::pair<std::uint32_t, std::size_t>> objects;  // net id, its first segment
  std::uint32_t netId = 0;
  while (reader.remaining() > 0) {
    std::uint32_t delta = reader.ReadPackedUInt32();
    // Net ids are sent as steps from the one before, so steps 5, 3, 1 stand for objects 5, 8, 9.
    // Comparing with the room left below the maximum detects a sum that would wrap without
    // computing it.
    bool rises = delta != 0 && delta <= std::numeric_limits<std::uint32_t>::max() - netId;
    if (reader.failed() || !rises) break;
    netId += delta;
    objects.emplace_back(netId, segments.size());
    for (bool more = true; more && !reader.failed();) {
      // The low bit says another component follows and the rest is the index: 7 is component 3
      // with more to come, 6 is component 3 as the last.
      std::uint32_t head = reader.ReadPackedUInt32();
      more = (head & 1) != 0;
      Segment segment{.index = head >> 1};
      segment.bytes = reader.ReadBytes(reader.ReadPackedUInt32());
      segments.push_back(segment);
    }
    if (reader.failed()) break;
  }
  if (reader.failed() || reader.remaining() != 0) {
    Drop(Format("UpdateVars of {0} from the server dropped: malformed", netlog::Object(netId)), false);
    return;
  }
  for (std::size_t o = 0; o < objects.size(); ++o) {
    auto [id, first] = objects[o];
    // An object's states end where the next object's begin: with first segments 0 and 2 out of 3,
    // the first object takes 0 and 1, the second takes 2.
    std::size_t end = o + 1 < objects.size() ? objects[o + 1].second : segments.size();
    NetworkIdentity* identity = _objects->Find(id);
    if (identity == nullptr) {
      Drop(Format("UpdateVars of {0} from the server dropped: no such object", netlog::Object(id)), false);
      continue;
    }
    for (std::size_t s = first; s < end; ++s)
      ApplyState(*identity, static_cast<int>(segments[s].index), segments[s].bytes, false);
  }
}

void NetworkClient::HandleRpc(NetworkReader& reader) {
  detail::CallTarget target = detail::ResolveCall(reader, *_objects, "RPC");
  auto drop = [&](std::string_view reason) {
    Drop(netlog::Dropped(target.Call(), target.Object(), "the server", reason), false);
  };
  if (target.problem != detail::CallTarget::Problem::None) return drop(target.Reason());
  const detail::CallEntry& entry = *target.entry;
  if (entry.kind == CallKind::Command) {
    Drop(netlog::WrongRole(Format("Command {0} called on client.", entry.name), target.Object(), "the server"), true);
    return;
  }
  if (entry.kind == CallKind::TargetRpc) target.word = "TargetRPC";
  if (reader.remaining() < entry.minArgBytes) return drop("the message is too short for its arguments");
  // An RPC body that calls Shutdown puts a new table in _objects, so the call is given the table
  // its target was found in.
  CallContext context{_objects.get(), _objects};
  detail::InvokeResult result = entry.invoke(*target.behaviour, reader, context);
  if (result == detail::InvokeResult::TooShort) drop("the message is too short for its arguments");
  if (result == detail::InvokeResult::TooLong) drop("the message is longer than its arguments");
}

void NetworkClient::ApplyState(NetworkIdentity& identity, int index, std::span<const std::uint8_t> bytes,
                               bool initialState) {
  NetworkBehaviour* behaviour =
      index >= 0 && index < static_cast<int>(identity._behaviours.size()) ? identity._behaviours[index].get() : nullptr;
  if (behaviour == nullptr) {
    Drop(Format("State of {0} component {1} from the server dropped: no such component", netlog::Object(&identity),
                index),
         false);
    return;
  }
  // The reader sees this component's bytes alone, so one that reads too much or too little cannot
  // shift the states after it. The amount read is known only once OnDeserialize returns.
  NetworkReader reader(bytes);
  behaviour->OnDeserialize(reader, initialState);
  if (reader.failed() || reader.remaining() != 0) {
    Drop(Format("State of {0} component {1} from the server dropped: it does not match the component's values",
                netlog::Object(&identity), index),
         false);
  }
}

void NetworkClient::StartClientSide(NetworkIdentity& identity) {
  identity.Notify(&NetworkBehaviour::OnStartClient);
  if (identity.hasAuthority()) identity.Notify(&NetworkBehaviour::OnStartAuthority);
  if (identity.isLocalPlayer()) identity.Notify(&NetworkBehaviour::OnStartLocalPlayer);
}

void NetworkClient::StartLocalObject(NetworkIdentity& identity, bool owned) {
  identity._client = this;
  // The host has authority over objects no connection owns and over its own client's. An object of
  // a remote player has a connection and owned false, so it gets neither role.
  identity._hasAuthority = identity._connectionToClient == nullptr || owned;
  identity._isLocalPlayer = owned && identity._playerControllerId != kNoPlayerController;
  // The host's client sees the server's own objects, so only the client-side start remains.
  StartClientSide(identity);
}

void NetworkClient::OnIdentityDestroyed(NetworkIdentity& identity) {
  // On a host the table is the server's, and NetworkIdentity::OnDestroy tells the server itself.
  if (_localServer == nullptr && _objects->Contains(identity.netId())) _objects->Remove(identity.netId());
}

NetworkIdentity* NetworkClient::FindSceneObject(std::uint32_t sceneId) {
  auto usable = [&](NetworkIdentity* identity) {
    return identity != nullptr && identity->sceneId() == sceneId && identity->server() == nullptr &&
           identity->client() == nullptr;
  };
  // An indexed object may since have been destroyed, spawned or renumbered, so a hit is tested
  // again. A miss rebuilds the index from the current scene identities, which also picks up
  // objects added later; of two with the same scene id, emplace keeps the first.
  if (auto it = _sceneObjects.find(sceneId); it != _sceneObjects.end() && usable(it->second.get()))
    return it->second.get();
  _sceneObjects.clear();
  for (NetworkIdentity* identity : _manager.SceneIdentities()) {
    if (identity->server() == nullptr && identity->client() == nullptr)
      _sceneObjects.emplace(identity->sceneId(), identity);
  }
  auto it = _sceneObjects.find(sceneId);
  return it != _sceneObjects.end() && usable(it->second.get()) ? it->second.get() : nullptr;
}

}  // namespace engine
