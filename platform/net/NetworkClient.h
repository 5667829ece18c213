#pragma once
// The client half of a peer: its connection to the server and its own copies of the server's
// objects, made from spawn templates or matched to its scene objects by scene id. A host's
// local client shares the server's objects instead and gets no messages.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkMigration.h"
#include "platform/net/SpawnedObjects.h"
#include "platform/net/Transport.h"

namespace engine {

class NetworkIdentity;
class NetworkManager;
class NetworkReader;
class NetworkServer;

class NetworkClient {
 public:
  explicit NetworkClient(NetworkManager& manager);
  ~NetworkClient();
  NetworkClient(const NetworkClient&) = delete;
  NetworkClient& operator=(const NetworkClient&) = delete;

  bool Connect(std::unique_ptr<Transport> transport, std::string_view host, std::uint16_t port);
  void ConnectLocal(NetworkServer& server);
  // Leaves the server; copies made from templates are destroyed, scene objects stay.
  void Shutdown();
  void Disconnect();

  bool isConnected() const { return _connection != nullptr && _connection->isConnected() && _handshakeDone; }
  bool isLocalClient() const { return _localServer != nullptr; }
  NetworkConnection* connection() const { return _connection.get(); }
  NetworkIdentity* FindLocalObject(std::uint32_t netId) const { return _objects->Find(netId); }
  const std::shared_ptr<SpawnedObjects>& objects() const { return _objects; }

  void Receive();
  void Flush();

  // On a host, the server hands each object it spawns to its own client here.
  void StartLocalObject(NetworkIdentity& identity, bool owned);
  void OnIdentityDestroyed(NetworkIdentity& identity);

  // The client lost its server: the server's objects except the players leave the client
  // without being destroyed (NetworkMigration.cpp).
  MigrationCopies KeepCopies();

 private:
  void HandleData(std::span<const std::uint8_t> packet);
  void HandleSpawn(NetworkReader& reader, bool sceneObject);
  void HandleDestroy(NetworkReader& reader);
  void HandleUpdate(NetworkReader& reader);
  void HandleRpc(NetworkReader& reader);
  void HandlePeers(NetworkReader& reader);
  void Drop(const std::string& line, bool wrongRole);
  NetworkIdentity* FindSceneObject(std::uint32_t sceneId);
  void ApplyState(NetworkIdentity& identity, int index, std::span<const std::uint8_t> bytes, bool initialState);
  void StartClientSide(NetworkIdentity& identity);

  NetworkManager& _manager;
  std::unique_ptr<Transport> _transport;
  std::unique_ptr<NetworkConnection> _connection;
  NetworkServer* _localServer = nullptr;
  bool _handshakeDone = false;
  bool _leaving = false;  // this client closed its connection itself
  std::shared_ptr<SpawnedObjects> _objects = std::make_shared<SpawnedObjects>();
  std::map<std::uint32_t, Ref<NetworkIdentity>> _sceneObjects;  // not spawned yet, by scene id
  std::vector<Ref<NetworkIdentity>> _heldBack;                  // scene objects made inactive until their spawn
  std::vector<TransportEvent> _events;
};

}  // namespace engine
