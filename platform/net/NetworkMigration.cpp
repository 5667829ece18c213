/*
 * Carries a match over from a lost server to a new host. While the server runs, SendPeers tells
 * the clients who is there and HandlePeers stores the list in the manager. On a loss, OnServerLost
 * takes the client's objects through KeepCopies and holds them in _keptCopies. BecomeNewHost moves
 * them to _takingOver and starts a host, and TakeOverCopies, called within that start, spawns them
 * under their old net ids.
 */
#include "platform/net/NetworkMigration.h"

#include <algorithm>
#include <limits>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"

namespace engine {

namespace {
// Letters, digits, dots, hyphens and underscores cover host names and IPv4; colons, brackets and
// the percent sign admit IPv6 with a zone. Spaces, slashes and control characters are refused.
bool IsAddressCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view(".-_:[]%").find(c) != std::string_view::npos;
}

// What a lost server left: the copies made from templates go, scene objects stay in the scene.
void DropCopies(MigrationCopies copies) {
  for (auto& [netId, ref] : copies.objects) {
    NetworkIdentity* identity = ref.get();
    // The reference is null if the object was destroyed in the meantime. One that has a net id is
    // spawned and in use, so it is left alone.
    if (identity != nullptr && identity->sceneId() == 0 && identity->netId() == 0) Destroy(identity->gameObject());
  }
}
}  // namespace

void WritePeerList(NetworkWriter& writer, const PeerList& list) {
  writer.WritePackedUInt32(static_cast<std::uint32_t>(list.yourConnectionId));
  writer.WritePackedUInt32(static_cast<std::uint32_t>(list.peers.size()));
  for (const PeerInfo& peer : list.peers) {
    writer.WritePackedUInt32(static_cast<std::uint32_t>(peer.connectionId));
    writer.WriteString(peer.address);
  }
}

// Reads the whole message first and checks it afterwards, so a list is returned complete or not at
// all. On refusal, problem holds the reason for the caller's log line.
std::optional<PeerList> ReadPeerList(NetworkReader& reader, std::string& problem) {
  constexpr auto kMaxId = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
  PeerList list;
  std::uint32_t you = reader.ReadPackedUInt32();
  std::uint32_t count = reader.ReadPackedUInt32();
  std::vector<std::uint32_t> ids;
  // A count past the message fails the reader at the first peer that is not there.
  for (std::uint32_t i = 0; i < count && !reader.failed(); ++i) {
    ids.push_back(reader.ReadPackedUInt32());
    list.peers.push_back({.address = reader.ReadString()});
  }
  // Bytes left over after the last peer make the list malformed too, not only missing ones.
  if (reader.failed() || reader.remaining() != 0) {
    problem = "malformed";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == 0 || ids[i] > kMaxId) {
      problem = Format("connection id {0} is no client's", ids[i]);
      return std::nullopt;
    }
    // Strictly rising ids rule out duplicates without a search: 1, 4, 4 is refused at the third
    // entry.
    if (i > 0 && ids[i] <= ids[i - 1]) {
      problem = Format("connection id {0} does not rise above {1}", ids[i], ids[i - 1]);
      return std::nullopt;
    }
    if (!IsPeerAddress(list.peers[i].address)) {
      problem = Format("connection {0} has an address that is no host", ids[i]);
      return std::nullopt;
    }
    // Filled in only now, after the range check has shown that the id fits an int.
    list.peers[i].connectionId = static_cast<int>(ids[i]);
  }
  // This also refuses an empty list. A match means the receiver's id has passed the range check
  // above, so the cast below is in range.
  if (std::find(ids.begin(), ids.end(), you) == ids.end()) {
    problem = Format("it does not list this client (connection id {0})", you);
    return std::nullopt;
  }
  list.yourConnectionId = static_cast<int>(you);
  return list;
}

// The lowest connection id wins, so peers holding the same list choose the same host without
// exchanging a message. An empty list gives no host.
std::optional<PeerInfo> PickNewHost(const PeerList& list) {
  auto lowest = std::min_element(list.peers.begin(), list.peers.end(),
                                 [](const PeerInfo& a, const PeerInfo& b) { return a.connectionId < b.connectionId; });
  if (lowest == list.peers.end()) return std::nullopt;
  return *lowest;
}

std::string ReachableAddress(std::string_view address) {
  // The last colon is taken as the start of the port: "host:7777" gives "host", and a bracketed
  // IPv6 host keeps its inner colons. An IPv6 address without a port would lose its last group.
  std::size_t colon = address.rfind(':');
  return std::string(colon == std::string_view::npos ? address : address.substr(0, colon));
}

bool IsPeerAddress(std::string_view address) {
  return !address.empty() && address.size() <= kMaxPeerAddressBytes &&
         std::all_of(address.begin(), address.end(), IsAddressCharacter);
}

// --- the server ---

void NetworkServer::SendPeers() {
  if (!_manager.hostMigration || _transport == nullptr) return;
  PeerList list;
  for (const auto& [id, connection] : _connections) {
    std::string address = ReachableAddress(connection->address());
    // A connection left out here is also sent no list, since the loop below goes over the listed
    // peers. ReadPeerList refuses ids that do not rise, so _connections must be walked in
    // ascending order.
    if (connection->isConnected() && IsPeerAddress(address)) list.peers.push_back({id, std::move(address)});
  }
  NetworkWriter message;
  for (const PeerInfo& peer : list.peers) {
    // The peers are the same for each receiver but its own id differs, so the message is written
    // anew each time.
    list.yourConnectionId = peer.connectionId;
    message.Clear();
    WritePeerList(message, list);
    _connections.at(peer.connectionId)->Send(MessageType::PeerList, message.data());
  }
}

void NetworkServer::AdoptRegistry(std::shared_ptr<SpawnedObjects> registry, std::uint32_t nextNetId) {
  // Replacing a registry already in use would lose its entries, so this must run before anything
  // is spawned and before the local client connects.
  if (registry == nullptr || _objects->size() != 0 || _localClient != nullptr) return;
  _objects = std::move(registry);
  _nextNetId = std::max(_nextNetId, nextNetId);
}

bool NetworkServer::SpawnTakenOver(GameObject* object, std::uint32_t netId) {
  // With no old id, or one already taken, the object is spawned under a fresh id instead.
  if (netId == 0 || _objects->Find(netId) != nullptr) return Spawn(object);
  std::uint32_t next = _nextNetId;
  // Spawn takes its id from this counter, so it is set to the wanted id for one call. With the
  // counter at 12, taking over id 5 leaves it at 12 afterwards and id 20 moves it to 21. For the
  // largest id, adding one would wrap to 0, so the former value is put back.
  _nextNetId = netId;
  bool spawned = Spawn(object);
  _nextNetId = netId == std::numeric_limits<std::uint32_t>::max() ? next : std::max(next, netId + 1);
  return spawned;
}

// --- the client ---

void NetworkClient::HandlePeers(NetworkReader& reader) {
  std::string problem;
  std::optional<PeerList> list = ReadPeerList(reader, problem);
  if (!list) {
    Drop(Format("PeerList from the server dropped: {0}; the peers known stay as they were", problem), false);
    return;
  }
  _manager._knownPeers = std::move(*list);
}

MigrationCopies NetworkClient::KeepCopies() {
  MigrationCopies kept;
  // A local client shares its process with the server, so there is no lost server to keep objects
  // from, and the empty result has a null registry.
  if (_localServer != nullptr) return kept;
  kept.registry = std::exchange(_objects, std::make_shared<SpawnedObjects>());
  for (NetworkIdentity* identity : kept.registry->All()) {
    std::uint32_t netId = identity->netId();
    // Counts the players' ids as well, so the new host does not hand them out again: after ids 3
    // and 7, nextNetId is at least 8. The largest id is passed over because adding one would wrap
    // to 0.
    if (netId != std::numeric_limits<std::uint32_t>::max()) kept.nextNetId = std::max(kept.nextNetId, netId + 1);
    // The entry has to go, since SpawnTakenOver gives an object its old id only while the registry
    // holds nothing under it.
    kept.registry->Remove(netId);
    // The players are made anew on the new host: this client's own leaves as it always does.
    if (identity->_client != this || identity->_playerControllerId != kNoPlayerController) {
      _objects->Add(netId, identity);
      continue;
    }
    identity->Notify(&NetworkBehaviour::OnNetworkDestroy);
    identity->ResetClientSide();
    // The object no longer belongs to this client, so no held-back entry may go on pointing to it.
    std::erase_if(_heldBack, [&](const Ref<NetworkIdentity>& held) { return held.get() == identity; });
    kept.objects.emplace_back(netId, identity);
  }
  return kept;
}

// --- the manager ---

void NetworkManager::OnServerLost(NetworkClient& client) {
  if (!hostMigration) return;
  // Copies still kept from an earlier loss are dropped as the new ones replace them.
  DropCopies(std::exchange(_keptCopies, client.KeepCopies()));
  _hostLost = true;
}

void NetworkManager::ForgetMigration() {
  DropCopies(std::exchange(_keptCopies, {}));
  _knownPeers = {};
  _hostLost = false;
}

// The start inside clears the known peers, so PickNewHost has to be asked before this call.
// networkPort keeps the new port even if the host does not start.
NetworkClient* NetworkManager::BecomeNewHost(std::uint16_t port) {
  if (_inNetworkStep) {
    Debug::LogError("BecomeNewHost: not from inside the network step", this);
    return nullptr;
  }
  StopClient();  // one the disconnect handling left standing
  networkPort = port;
  // Moved aside before StartHost, because StartServer calls ForgetMigration, which would destroy
  // the copies still in _keptCopies.
  _takingOver = std::exchange(_keptCopies, {});
  NetworkClient* host = StartHost();
  DropCopies(std::exchange(_takingOver, {}));  // a host that did not start took nothing over
  return host;
}

void NetworkManager::TakeOverCopies() {
  // Emptying _takingOver keeps the drop after StartHost from touching these objects. On an
  // ordinary start the registry is null and nothing happens.
  MigrationCopies copies = std::exchange(_takingOver, {});
  if (copies.registry == nullptr) return;
  // Comes before the spawns so that the counter is already past the kept ids; an object that falls
  // back to a fresh id then can't take one that a later object needs.
  _server->AdoptRegistry(std::move(copies.registry), copies.nextNetId);
  for (auto& [netId, ref] : copies.objects) {
    NetworkIdentity* identity = ref.get();
    if (identity == nullptr || _server->SpawnTakenOver(identity->gameObject(), netId)) continue;
    // Spawn said why; a scene object is still spawned with the scene's below.
    if (identity->sceneId() == 0) Destroy(identity->gameObject());
  }
}

}  // namespace engine
