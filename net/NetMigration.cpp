#include "net/NetMigration.h"

#include <optional>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkMigration.h"
#include "seams/Performance.h"

engine::NetworkManager* NetMigration::Manager() {
  if (!manager) manager = GetComponent<engine::NetworkManager>();
  if (!manager) manager = engine::FindObjectOfType<engine::NetworkManager>();
  return manager.get();
}

void NetMigration::Awake() {
  // Before the manager's first connections, so that its first clients hear of their peers too.
  if (Performance::DeveloperGUI && Manager() != nullptr) manager->hostMigration = true;
}

void NetMigration::Update() {
  engine::NetworkManager* network = Manager();
  if (network == nullptr) return;
  if (!Performance::DeveloperGUI) {
    // Nothing migrates with the switch off: what the layer kept for it goes.
    if (network->hostLost()) network->ForgetMigration();
    return;
  }
  network->hostMigration = true;
  if (network->hostLost()) {
    OnClientDisconnectedFromHost();
    return;
  }
  engine::NetworkClient* client = network->client();
  bool failed = client == nullptr || client->connection() == nullptr || !client->connection()->isConnected();
  if (client != nullptr && !client->isLocalClient() && client->isConnected()) {
    _hostAddress = network->networkAddress;
    _hostPort = network->networkPort;
    _reconnecting = false;
  } else if (_reconnecting && failed) {
    SayUnreachable();
  }
}

void NetMigration::OnClientDisconnectedFromHost() {
  engine::Debug::Log("Migration >> On Client Disconnected From Host", this);
  _hostLost = true;
  // The layer's own handling has run by now: the manager stopped its client and kept the peers
  // the server told it of, with the copies of the server's objects.
  if (engine::NetworkManager* network = Manager()) Migrate(*network);
}

void NetMigration::Migrate(engine::NetworkManager& network) {
  std::optional<engine::PeerInfo> picked = network.PickNewHost();
  if (!picked) {
    engine::Debug::LogWarning(
        engine::Format("Migration >> no new host: the server told this peer of no peers to pick one from; the "
                       "client stays disconnected, the lost host {0}:{1} is kept",
                       _hostAddress, _hostPort),
        this);
    network.ForgetMigration();
    return;
  }
  if (picked->connectionId == network.knownPeers().yourConnectionId) {
    _newHostAddress.clear();
    engine::Debug::Log(engine::Format("Migration >> this peer is the new host, on port {0}", kNewHostPort), this);
    if (network.BecomeNewHost(kNewHostPort) == nullptr) {
      engine::Debug::LogError(
          engine::Format("Migration >> this peer cannot host on port {0}; the client stays disconnected", kNewHostPort),
          this);
    }
    return;
  }
  _newHostAddress = picked->address;
  // The old server's connection is done with: its peers and the copies of its objects go.
  network.ForgetMigration();
  network.StopClient();  // one the disconnect handling left standing
  network.networkAddress = _newHostAddress;
  // The port the new host listens on: a match on another port would send everyone nowhere.
  network.networkPort = kNewHostPort;
  engine::Debug::Log(engine::Format("Migration >> reconnecting to the new host {0}:{1}", _newHostAddress, kNewHostPort),
                     this);
  _reconnecting = true;
  if (network.StartClient() == nullptr) SayUnreachable();
}

void NetMigration::SayUnreachable() {
  _reconnecting = false;
  engine::Debug::LogWarning(
      engine::Format("Migration >> the new host {0}:{1} could not be reached; the client stays disconnected",
                     _newHostAddress, kNewHostPort),
      this);
}
