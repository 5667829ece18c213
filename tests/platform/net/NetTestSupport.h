#pragma once
// Peers for networking tests: a server and clients in one process on the one engine, each
// under its own root object, talking over the loopback transport on the manual clock.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/io/NetworkWriter.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkMessages.h"
#include "tests/support/EngineFixture.h"

namespace nettest {

// The name of the root object a component lives under: the peer it belongs to.
std::string PeerOf(const engine::Component& component);

// A player's networked object: synchronised values of every kind, commands and calls. Calls
// are recorded as "<peer>:<what>" into `calls`.
class TestAvatar : public engine::NetworkBehaviour {
 public:
  struct SyncState {
    int health = 100;
    bool crouching = false;
    float speed = 0.f;
    engine::Vector3 position{0.f};
    engine::Quaternion aim{1.f, 0.f, 0.f, 0.f};
    std::string displayName;
    engine::NetworkIdentityRef target;
    int state = 0;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
      engine::Sync<&SyncState::health>(), engine::Sync<&SyncState::crouching>(), engine::Sync<&SyncState::speed>(),
      engine::Sync<&SyncState::position>(), engine::Sync<&SyncState::aim>(), engine::Sync<&SyncState::displayName>(),
      engine::Sync<&SyncState::target>(), engine::Sync<&SyncState::state, engine::SyncWire::Int32>());

  std::vector<std::string>* calls = nullptr;

  const SyncState& sync() const { return _sync; }
  void SetHealth(int value) { SetSyncVar(_sync.health, value); }
  void SetDisplayName(std::string value) { SetSyncVar(_sync.displayName, std::move(value)); }
  void SetPosition(engine::Vector3 value) { SetSyncVar(_sync.position, value); }
  void SetTarget(engine::NetworkIdentity* value) { SetSyncVar(_sync.target, engine::NetworkIdentityRef(value)); }

  void CmdSetHealth(int value) { SendCommand(kCmdSetHealth, value); }
  void CmdSetName(const std::string& name) { SendCommand(kCmdSetName, name); }
  void CmdAim(engine::NetworkIdentity* target, engine::Vector3 at) { SendCommand(kCmdAim, target, at); }
  // Only for a verified sender.
  void CmdSetSpeed(float speed) { SendCommand(kCmdSetSpeed, speed); }
  // Warns about its sender when the target is none.
  void CmdTouch(engine::NetworkIdentity* target) { SendCommand(kCmdTouch, target); }
  void RpcHit(float amount, const std::string& by) { SendRpc(kRpcHit, amount, by); }
  void TargetRespawn(engine::NetworkConnection* owner, engine::Vector3 at) { SendTargetRpc(kTargetRespawn, owner, at); }
  // A call whose id is fixed elsewhere rather than derived from its name.
  static constexpr std::uint32_t kFixedCallHash = 0x7F3A9BA3;
  void RpcCall() { SendRpc(kRpcCall); }

  void OnStartServer() override { Record("OnStartServer"); }
  void OnStartClient() override { Record("OnStartClient"); }
  void OnStartLocalPlayer() override { Record("OnStartLocalPlayer"); }
  void OnNetworkDestroy() override { Record("OnNetworkDestroy"); }

 protected:
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }
  void Record(const std::string& what) {
    if (calls != nullptr) calls->push_back(PeerOf(*this) + ":" + what);
  }

 private:
  void ServerSetHealth(int value);
  void ServerSetName(std::string name) { SetSyncVar(_sync.displayName, std::move(name)); }
  void ServerAim(engine::NetworkIdentity* target, engine::Vector3 at);
  void ServerSetSpeed(float speed);
  void ServerTouch(engine::NetworkIdentity* target);
  void ClientHit(float amount, std::string by);
  void ClientRespawn(engine::Vector3 at);
  void ClientCall() { Record("Rpc_Call"); }

  SyncState _sync;

  static inline const engine::Command<&TestAvatar::ServerSetHealth> kCmdSetHealth{"CmdSetHealth"};
  static inline const engine::Command<&TestAvatar::ServerSetName> kCmdSetName{"CmdSetName"};
  static inline const engine::Command<&TestAvatar::ServerAim> kCmdAim{"CmdAim"};
  static inline const engine::Command<&TestAvatar::ServerSetSpeed> kCmdSetSpeed{"CmdSetSpeed"};
  static inline const engine::Command<&TestAvatar::ServerTouch> kCmdTouch{"CmdTouch"};
  static inline const engine::ClientRpc<&TestAvatar::ClientHit> kRpcHit{"RpcHit"};
  static inline const engine::TargetRpc<&TestAvatar::ClientRespawn> kTargetRespawn{"TargetRespawn"};
  static inline const engine::ClientRpc<&TestAvatar::ClientCall> kRpcCall{"Rpc_Call", kFixedCallHash};
};

// A class that adds its own block after its base's: its bits continue the base's numbering.
class TestSoldier : public TestAvatar {
 public:
  struct SoldierState {
    int ammo = 30;
    bool reloading = false;
  };
  static constexpr auto kSoldierTable = engine::MakeSyncTable<SoldierState>(engine::Sync<&SoldierState::ammo>(),
                                                                            engine::Sync<&SoldierState::reloading>());

  const SoldierState& soldier() const { return _soldier; }
  void SetAmmo(int value) { SetSyncVar(_soldier.ammo, value); }

 protected:
  void DescribeSyncVars(engine::SyncVars& vars) override {
    TestAvatar::DescribeSyncVars(vars);
    vars.Add(_soldier, kSoldierTable);
  }

 private:
  SoldierState _soldier;
};

// A networked object no client owns.
class TestCrate : public engine::NetworkBehaviour {
 public:
  struct SyncState {
    int count = 0;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::count>());

  int count() const { return _sync.count; }
  void SetCount(int value) { SetSyncVar(_sync.count, value); }

 protected:
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  SyncState _sync;
};

// One peer: a root object named after it, with the manager on it as its world root.
struct Peer {
  engine::GameObject* root = nullptr;
  engine::NetworkManager* manager = nullptr;
  engine::NetworkServer* server() const { return manager->server(); }
  engine::NetworkClient* client() const { return manager->client(); }
  // This peer's object of that net id.
  engine::NetworkIdentity* Find(std::uint32_t netId) const;
  // This peer's local player's avatar, or null.
  TestAvatar* LocalPlayer() const;
  template <class T>
  T* Get(std::uint32_t netId) const {
    engine::NetworkIdentity* identity = Find(netId);
    return identity != nullptr ? identity->GetComponent<T>() : nullptr;
  }
};

// A peer that speaks raw bytes: a loopback transport the test writes packets to directly.
struct RawPeer {
  std::unique_ptr<engine::Transport> transport;
  std::vector<engine::TransportEvent> received;
  int connection = 0;  // a server's client: the first one that connected
  void Send(const std::vector<std::uint8_t>& packet, engine::Channel channel = engine::Channel::Reliable) {
    transport->Send(connection, channel, packet);
  }
  void Poll() {
    transport->Flush();
    transport->Poll(received);
    for (const auto& event : received) {
      if (event.type == engine::TransportEvent::Type::Connected) connection = event.connection;
    }
  }
};

// One framed message.
std::vector<std::uint8_t> Message(engine::MessageType type, const engine::NetworkWriter& payload);
// A call message: hash, net id, component index, then `args`.
std::vector<std::uint8_t> CallMessage(engine::MessageType type, std::uint32_t hash, std::uint32_t netId,
                                      std::uint32_t index, const engine::NetworkWriter& args = {});

class NetTest : public testsupport::EngineTest {
 protected:
  NetTest();
  ~NetTest() override;

  // A peer whose manager knows the avatar and crate templates and uses the loopback network.
  template <class Manager = engine::NetworkManager>
  Peer MakePeer(const std::string& name) {
    Peer peer;
    peer.root = engine::GameObject::Create(name);
    peer.manager = peer.root->AddComponent<Manager>();
    Configure(*peer.manager);
    return peer;
  }
  Peer StartServer();
  Peer StartHost();
  // A client of `server` that has connected and received its player.
  Peer StartClient(const Peer& server, const std::string& name);
  // A raw client connected to `server` (it gets a player object like any client).
  RawPeer ConnectRaw(const Peer& server);
  // A raw server that `client` is made to connect to.
  RawPeer ListenRaw(Peer& client);
  // Spawns a crate on the server.
  TestCrate* SpawnCrate(const Peer& server, int count = 0);
  // Steps a few frames so that everything sent has arrived (no latency set).
  void Settle(int frames = 3) { StepFrames(frames); }

  void Configure(engine::NetworkManager& manager);

  // A spawn template of an object with these networked components, in this order, registered
  // with `peers`; the fixture destroys it.
  template <class... Components>
  engine::GameObject* MakeTemplate(const std::string& name, std::initializer_list<Peer> peers) {
    engine::GameObject* made = engine::GameObject::CreateTemplate(name);
    made->AddComponent<engine::NetworkIdentity>();
    (made->AddComponent<Components>(), ...);
    for (const Peer& peer : peers) peer.manager->spawnTemplates.push_back(made);
    _moreTemplates.push_back(made);
    return made;
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  engine::GameObject* avatarTemplate = nullptr;
  engine::GameObject* crateTemplate = nullptr;

 private:
  std::vector<engine::GameObject*> _moreTemplates;
};

}  // namespace nettest
