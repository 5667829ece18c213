#include "net/NetMigration.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkClient.h"

engine::NetworkManager* NetMigration::Manager() {
  if (!manager) manager = GetComponent<engine::NetworkManager>();
  if (!manager) manager = engine::FindObjectOfType<engine::NetworkManager>();
  return manager.get();
}

void NetMigration::Update() {
  engine::NetworkManager* network = Manager();
  if (network == nullptr) return;
  engine::NetworkClient* client = network->client();
  if (client != nullptr && !client->isLocalClient() && client->isConnected()) {
    _connectedToHost = true;
    _hostLost = false;
    _hostAddress = network->networkAddress;
    _hostPort = network->networkPort;
    return;
  }
  if (_connectedToHost && (client == nullptr || !client->isConnected())) {
    _connectedToHost = false;
    OnClientDisconnectedFromHost();
  }
}

void NetMigration::OnClientDisconnectedFromHost() {
  engine::Debug::Log("Migration >> On Client Disconnected From Host", this);
  _hostLost = true;
  engine::Debug::LogWarning(
      engine::Format("Migration >> no new host: this network layer keeps no list of the match's peers to pick one "
                     "from (a new host would listen on port {0}); the client stays disconnected, the lost host "
                     "{1}:{2} is kept",
                     kNewHostPort, _hostAddress, _hostPort),
      this);
}
