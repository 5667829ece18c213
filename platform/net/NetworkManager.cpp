/*
 * Runs one peer's server and client, held in _server and _client, where null means not running. A
 * start checks the templates, creates the object and keeps it only if listening or connecting
 * could begin. Update receives and LateUpdate sends, both with _inNetworkStep set. A stop asked
 * for during either is only noted in a pending flag, because the object to be deleted is still on
 * the call stack; RunPendingStops carries it out afterwards.
 */
#include "platform/net/NetworkManager.h"

#include "platform/net/NetworkStartPosition.h"

#include <map>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkMessages.h"
#include "platform/net/NetworkStartPosition.h"

namespace engine {

NetworkManager::NetworkManager() = default;

NetworkManager::~NetworkManager() {
  // Without callbacks: a derived manager is gone by now.
  if (_client != nullptr) _client->Shutdown();
  if (_server != nullptr) _server->Shutdown();
}

// The id is a hash of the name alone, so peers agree on a template only while it has the same name
// on each of them, and renaming one changes its id.
std::uint32_t NetworkManager::AssetIdOf(const GameObject& spawnTemplate) { return CallHash(spawnTemplate.name()); }

// The player template comes first and is skipped when it is also among the spawn templates, so it
// does not clash with itself. A spawn template listed twice stays in twice, and CheckTemplates
// then reports it as a shared asset id.
std::vector<GameObject*> NetworkManager::Templates() const {
  std::vector<GameObject*> all;
  GameObject* player = playerTemplate.get();
  if (player != nullptr) all.push_back(player);
  for (const Ref<GameObject>& candidate : spawnTemplates) {
    if (candidate && candidate.get() != player) all.push_back(candidate.get());
  }
  return all;
}

GameObject* NetworkManager::FindTemplate(std::uint32_t assetId) const {
  for (GameObject* candidate : Templates()) {
    if (AssetIdOf(*candidate) == assetId) return candidate;
  }
  return nullptr;
}

bool NetworkManager::CheckTemplates() const {
  bool ok = true;
  std::map<std::uint32_t, const GameObject*> seen;
  for (GameObject* candidate : Templates()) {
    if (candidate->GetComponent<NetworkIdentity>() == nullptr) {
      Debug::LogError(Format("Spawn template {0} has no NetworkIdentity", candidate->name()), candidate);
      ok = false;
    }
    // emplace keeps the first template of an id, which is also the one FindTemplate returns, so a
    // later one with the same id can't be found by it.
    auto [it, added] = seen.emplace(AssetIdOf(*candidate), candidate);
    if (!added) {
      Debug::LogError(Format("Spawn templates {0} and {1} have the same asset id: give them other names",
                             it->second->name(), candidate->name()),
                      candidate);
      ok = false;
    }
  }
  return ok;
}

std::vector<NetworkIdentity*> NetworkManager::SceneIdentities() const {
  Transform* root = worldRoot.get();
  std::vector<NetworkIdentity*> all = root != nullptr
                                          ? root->gameObject()->GetComponentsInChildren<NetworkIdentity>(true)
                                          : FindObjectsOfType<NetworkIdentity>(true);
  // Scene id 0 means the object is no scene object, for instance a copy made from a template.
  std::erase_if(all, [](const NetworkIdentity* identity) { return identity->sceneId() == 0; });
  return all;
}

std::unique_ptr<Transport> NetworkManager::MakeTransport() {
  if (transportFactory) return transportFactory();
  return std::make_unique<EnetTransport>(enetLimits);
}

bool NetworkManager::StartServer() {
  if (_server != nullptr) {
    Debug::LogWarning("StartServer: the server runs already", this);
    return false;
  }
  ForgetMigration();
  CheckTemplates();
  _server = std::make_unique<NetworkServer>(*this);
  if (!_server->Listen(MakeTransport(), networkPort, maxConnections)) {
    Debug::LogError(Format("StartServer: can't listen on port {0}", networkPort), this);
    // With the pointer null again, isNetworkActive() is false and a later start can be tried.
    _server.reset();
    return false;
  }
  Application::SetTargetFrameRate(serverFrameRate);
  // Goes before SpawnObjects: AdoptRegistry accepts only a server whose registry is still empty,
  // and the kept objects must claim their old net ids before scene objects are given new ones.
  TakeOverCopies();
  _server->SpawnObjects();
  OnStartServer();
  return true;
}

NetworkClient* NetworkManager::StartClient() {
  if (_client != nullptr) {
    Debug::LogWarning("StartClient: the client runs already", this);
    return _client.get();
  }
  ForgetMigration();
  CheckTemplates();
  _client = std::make_unique<NetworkClient>(*this);
  if (!_client->Connect(MakeTransport(), networkAddress, networkPort)) {
    Debug::LogError(Format("StartClient: can't start connecting to {0}:{1}", networkAddress, networkPort), this);
    _client.reset();
    return nullptr;
  }
  Application::SetTargetFrameRate(clientFrameRate);
  OnStartClient(*_client);
  return _client.get();
}

NetworkClient* NetworkManager::StartHost() {
  // A running client of either kind makes this return null before a server is started. The server
  // has to come first, since ConnectLocal joins the client to it directly.
  if (_client != nullptr || !StartServer()) return nullptr;
  _client = std::make_unique<NetworkClient>(*this);
  _client->ConnectLocal(*_server);
  // Replaces the server-only frame rate that StartServer has just set.
  Application::SetTargetFrameRate(clientFrameRate);
  OnStartHost();
  OnStartClient(*_client);
  NetworkConnection& local = *_server->localConnection();
  OnServerConnect(local);
  if (autoCreatePlayer && playerTemplate != nullptr) OnServerAddPlayer(local, 0);
  // A callback above can stop the host at once when no network step is running, so the client may
  // be gone by now, and null is returned then.
  if (_client != nullptr) OnClientConnect(*_client->connection());
  return _client.get();
}

void NetworkManager::StopClient() {
  if (_inNetworkStep) {
    _stopClientPending = true;
    return;
  }
  if (_client == nullptr) return;
  _client->Shutdown();
  _client.reset();
  OnStopClient();
}

void NetworkManager::StopServer() {
  if (_inNetworkStep) {
    _stopServerPending = true;
    return;
  }
  if (_server == nullptr) return;
  // A local client is tied to this server object, so it is stopped while the server still exists.
  // A client connected to some other server keeps running.
  if (_client != nullptr && _client->isLocalClient()) StopClient();
  _server->Shutdown();
  _server.reset();
  OnStopServer();
}

void NetworkManager::StopHost() {
  if (_inNetworkStep) {
    _stopHostPending = true;
    return;
  }
  // Worked out before the two stops, which clear both pointers. On a plain client or plain server
  // this is false, and only that side's own stop callback is raised.
  bool host = _server != nullptr && _client != nullptr && _client->isLocalClient();
  StopClient();
  StopServer();
  if (host) OnStopHost();
}

void NetworkManager::RunPendingStops() {
  // Each flag is cleared before its stop runs, so a request is carried out once. The host goes
  // first so that OnStopHost is still raised: after a separate client stop, StopHost would no
  // longer see a host.
  if (std::exchange(_stopHostPending, false)) StopHost();
  if (std::exchange(_stopClientPending, false)) StopClient();
  if (std::exchange(_stopServerPending, false)) StopServer();
}

void NetworkManager::Update() {
  _inNetworkStep = true;
  if (_server != nullptr) _server->Receive();
  if (_client != nullptr) _client->Receive();
  _inNetworkStep = false;
  RunPendingStops();
}

void NetworkManager::LateUpdate() {
  _inNetworkStep = true;
  if (_server != nullptr) {
    _server->SendState();
    _server->Flush();
  }
  if (_client != nullptr) _client->Flush();
  _inNetworkStep = false;
  RunPendingStops();
}

void NetworkManager::OnDestroy() {
  // Cleared so that StopHost acts now; a stop left pending would wait for the end of a step that
  // this manager may never run again.
  _inNetworkStep = false;
  StopHost();
  ForgetMigration();
}

void NetworkManager::OnServerDisconnect(NetworkConnection& connection) {
  if (_server != nullptr) _server->DestroyPlayersForConnection(connection);
}

void NetworkManager::OnServerAddPlayer(NetworkConnection& connection, short playerControllerId) {
  if (playerTemplate == nullptr || _server == nullptr) return;
  GameObject* player = Instantiate(playerTemplate.get(), worldRoot.get());
  if (Transform* start = GetStartPosition()) {
    // Placed before the connection is given the object, because a spawn message carries position
    // and rotation.
    player->transform()->SetPositionAndRotation(start->position(), start->rotation());
  }
  // A refused player is destroyed, or it would stay in the world with no connection owning it.
  if (!_server->AddPlayerForConnection(connection, player, playerControllerId)) Destroy(player);
}

Transform* NetworkManager::GetStartPosition() {
  std::vector<Transform*> places;
  for (NetworkStartPosition* start : LiveRegistry<NetworkStartPosition>::All()) {
    Transform* at = start->transform();
    if (worldRoot && !at->IsChildOf(worldRoot.get())) continue;
    // A start position with children stands for a group: its children are the places and it is not
    // one itself.
    if (at->childCount() == 0) {
      places.push_back(at);
    } else {
      for (int i = 0; i < at->childCount(); ++i) places.push_back(at->GetChild(i));
    }
  }
  if (places.empty()) return nullptr;
  // The list is rebuilt on each call while the counter runs on. With 3 places and _nextStart at 4,
  // this gives index 1 and leaves the counter at 5; if the number of places changes, the turn
  // simply continues from the new remainder.
  return places[_nextStart++ % places.size()];
}

void NetworkManager::OnClientDisconnect(NetworkConnection& /*connection*/) { StopClient(); }

}  // namespace engine
