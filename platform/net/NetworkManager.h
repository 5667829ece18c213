#pragma once
// The engine's network manager: starts and stops this peer as a server, a client or a host
// (server and local client in one process), steps the network in the frame loop, and raises
// the callbacks a game's manager overrides.
//
// Each manager is one peer with its own objects: its server's and its client's registries are
// its own, scene objects are looked up under `worldRoot` (all loaded scenes when null) and the
// copies its client makes are put there. That is what lets a test run a server and several
// clients in one process on the one engine, each client under its own root object.
//
// In the frame: Update receives (server first, then client) and dispatches; LateUpdate sends
// the state that changed this frame and flushes every connection.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkMigration.h"
#include "platform/net/NetworkServer.h"
#include "platform/net/Transport.h"

namespace engine {

class NetworkManager : public Component {
 public:
  NetworkManager();
  ~NetworkManager() override;

  // Settings, read when starting.
  std::string networkAddress = "localhost";
  std::uint16_t networkPort = 7777;  // 0: any free port (the server's port() tells which)
  int maxConnections = 16;           // the players a server takes
  // How the ENet host of a server guards its slots (spare slots, per address, connect time-out).
  EnetTransport::ServerLimits enetLimits;
  // Remote connections a server holds at once whose player the game has not verified
  // (NetworkConnection::verified); 0: no limit. A newcomer past it makes the oldest such
  // connection of the host holding the most of them go. The ENet host's spare slots should
  // cover it, and its free slots.
  int unverifiedLimit = 0;
  int serverFrameRate = 10;   // frames per second while this peer is a server only
  int clientFrameRate = 60;   // frames per second while it is a client or a host
  float sendInterval = 0.1f;  // seconds, >= 0: least time between two state updates of an object
  // Made for each new connection, when set and autoCreatePlayer is on.
  Ref<GameObject> playerTemplate;
  bool autoCreatePlayer = true;
  // Templates clients may be asked to make, matched by asset id (from the template's name).
  std::vector<Ref<GameObject>> spawnTemplates;
  Ref<Transform> worldRoot;
  // Makes the transports; ENet by default.
  TransportFactory transportFactory;

  bool StartServer();
  NetworkClient* StartClient();
  NetworkClient* StartHost();
  // Each stop is safe to call in any state; a stop asked for inside the network step (from a
  // callback or a command) happens when the step ends.
  void StopServer();
  void StopClient();
  void StopHost();

  // Host migration (NetworkMigration.h). With it on, this peer as a server tells its clients the
  // match's peers whenever one joins or leaves; as a client, when it loses its server, it keeps
  // the server's objects for a new host (hostLost() turns true). Off, a server tells nobody its
  // players' addresses.
  bool hostMigration = false;
  // The peers the server last told this client of; they outlive the client until the next start.
  const PeerList& knownPeers() const { return _knownPeers; }
  // The client lost its server (not a leave of its own) with host migration on; until the next
  // start or ForgetMigration.
  bool hostLost() const { return _hostLost; }
  // The new host among the known peers, as every remaining peer picks it.
  std::optional<PeerInfo> PickNewHost() const { return engine::PickNewHost(_knownPeers); }
  // Hosts on `port`, taking over the objects kept from the lost server with their net ids; the
  // players are made anew. Null when the host cannot start (the kept objects are dropped then).
  // Not from inside the network step.
  NetworkClient* BecomeNewHost(std::uint16_t port);
  // Drops what was kept for a migration: the copies made from templates are destroyed, scene
  // objects stay in the scene; the known peers are forgotten. Every start does this first.
  void ForgetMigration();

  NetworkServer* server() const { return _server.get(); }
  NetworkClient* client() const { return _client.get(); }
  bool isNetworkActive() const { return _server != nullptr || _client != nullptr; }

  // The first of the spawn templates with a T component, or null.
  template <class T>
  GameObject* FindSpawnTemplate() const {
    for (const Ref<GameObject>& candidate : spawnTemplates) {
      if (candidate && candidate->GetComponent<T>() != nullptr) return candidate.get();
    }
    return nullptr;
  }
  // The registered template (the player template or a spawn template) of that asset id, or null.
  GameObject* FindTemplate(std::uint32_t assetId) const;
  // The asset id clients know a template by.
  static std::uint32_t AssetIdOf(const GameObject& spawnTemplate);

  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 protected:
  friend class NetworkServer;
  friend class NetworkClient;

  virtual void OnStartServer() {}
  virtual void OnStopServer() {}
  virtual void OnStartClient(NetworkClient& /*client*/) {}
  virtual void OnStopClient() {}
  virtual void OnStartHost() {}
  virtual void OnStopHost() {}
  // A client connected (its spawned objects are on their way to it).
  virtual void OnServerConnect(NetworkConnection& /*connection*/) {}
  // A client's connection closed; the default removes its player objects.
  virtual void OnServerDisconnect(NetworkConnection& connection);
  // Makes the player object of a new connection; the default instantiates playerTemplate at
  // the next start position (where the template stands when the world has none).
  virtual void OnServerAddPlayer(NetworkConnection& connection, short playerControllerId);
  // The next place for a player: the enabled start positions under worldRoot and their spots,
  // in turn; null when there are none.
  Transform* GetStartPosition();
  // This client is connected to its server.
  virtual void OnClientConnect(NetworkConnection& /*connection*/) {}
  // This client's connection closed; the default stops the client.
  virtual void OnClientDisconnect(NetworkConnection& connection);

 private:
  std::vector<GameObject*> Templates() const;
  // The identities with a scene id in this peer's world, inactive ones included.
  std::vector<NetworkIdentity*> SceneIdentities() const;
  bool CheckTemplates() const;
  std::unique_ptr<Transport> MakeTransport();
  void RunPendingStops();
  // The client lost its server: keeps what a new host needs (NetworkMigration.cpp).
  void OnServerLost(NetworkClient& client);
  // Spawns what BecomeNewHost takes over on the server just started.
  void TakeOverCopies();

  std::unique_ptr<NetworkServer> _server;
  unsigned _nextStart = 0;
  std::unique_ptr<NetworkClient> _client;
  bool _inNetworkStep = false;
  bool _stopServerPending = false;
  bool _stopHostPending = false;
  bool _stopClientPending = false;
  PeerList _knownPeers;
  bool _hostLost = false;
  MigrationCopies _keptCopies;
  MigrationCopies _takingOver;  // while BecomeNewHost starts the host
};

}  // namespace engine
