#pragma once
// Fixtures of the enemies' tests: peers on the loopback network (a server, clients, a host),
// the enemy template (hit points, receiver, unit state), a follower that keeps an AI's body on
// its agent, and a stand-in for the local player's damage command.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/nav/NavLevel.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshSettings.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "tests/support/EngineFixture.h"
#include "units/Damageable.h"
#include "units/IImpactSender.h"
#include "units/UnitHitpoints.h"
#include "zombies/UnitState.h"
#include "zombies/UniversalAI.h"

namespace zombietest {

// Keeps the body on its agent every frame, as the smooth body movers of the peers do.
class PoseFollower : public engine::Component {
 public:
  void LateUpdate() override {
    auto* ai = GetComponent<UniversalAI>();
    if (ai == nullptr || ai->agent() == nullptr) return;
    transform()->SetPositionAndRotation(ai->agent()->transform()->position(), ai->agent()->rotation());
  }
};

// The local player's damage command, recorded instead of sent.
class RecordingImpactSender : public engine::Component, public IImpactSender {
 public:
  struct Sent {
    engine::NetworkIdentity* target;
    DamageImpact impact;
  };
  void SendImpactMessageFromClientToServer(engine::NetworkIdentity* id, const DamageImpact& impact) override {
    sent.push_back({id, impact});
  }
  bool IsLocalSender() const override { return true; }
  void OnEnable() override { JoinSenders(); }
  void OnDisable() override { LeaveSenders(); }
  std::vector<Sent> sent;
};

struct Peer {
  engine::NetworkManager* manager = nullptr;
  // This peer's copy of a networked object.
  engine::NetworkIdentity* Find(std::uint32_t netId) const {
    return manager->client() != nullptr ? manager->client()->FindLocalObject(netId)
                                        : manager->server()->FindLocalObject(netId);
  }
  template <class T>
  T* Copy(const engine::GameObject& original) const {
    engine::NetworkIdentity* id = Find(original.GetComponent<engine::NetworkIdentity>()->netId());
    return id != nullptr ? id->GetComponent<T>() : nullptr;
  }
};

class NetworkedTest : public testsupport::EngineTest {
 protected:
  NetworkedTest() {
    engine::Random::Generator().seed(20261226);
    enemyTemplate = engine::GameObject::CreateTemplate("Enemy");
    enemyTemplate->AddComponent<engine::NetworkIdentity>();
    auto* hp = enemyTemplate->AddComponent<UnitHitpoints>();
    hp->MaxHealth = hp->CurrentHealth = 500.f;
    hp->MaxArmor = hp->CurrentArmor = 100.f;
    enemyTemplate->AddComponent<Damageable>();
    enemyTemplate->AddComponent<UnitState>();
    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
  }
  ~NetworkedTest() override {
    for (auto* t : {enemyTemplate, playerTemplate}) engine::DestroyImmediate(t);
  }

  Peer MakePeer(const std::string& name) {
    auto* root = engine::GameObject::Create(name);
    Peer peer{root->AddComponent<engine::NetworkManager>()};
    peer.manager->worldRoot = root->transform();
    peer.manager->playerTemplate = playerTemplate;
    peer.manager->spawnTemplates = {enemyTemplate};
    peer.manager->networkPort = 0;
    peer.manager->sendInterval = 0.f;
    peer.manager->transportFactory = [net = network] { return net->CreateTransport(); };
    return peer;
  }
  Peer StartServer() {
    Peer server = MakePeer("server");
    EXPECT_TRUE(server.manager->StartServer());
    return server;
  }
  Peer StartHost() {
    Peer host = MakePeer("host");
    EXPECT_NE(host.manager->StartHost(), nullptr);
    StepFrames(3);
    return host;
  }
  Peer StartClient(const Peer& server, const std::string& name) {
    Peer client = MakePeer(name);
    client.manager->networkPort = server.manager->server()->port();
    EXPECT_NE(client.manager->StartClient(), nullptr);
    StepFrames(5);
    return client;
  }
  // An enemy made from the template and spawned by `server`.
  engine::GameObject* SpawnEnemy(const Peer& server, const engine::Vector3& at = engine::Vector3(0.f),
                                 engine::GameObject* from = nullptr) {
    engine::GameObject* made = engine::Instantiate(from != nullptr ? from : enemyTemplate, at, engine::math::Identity(),
                                                   server.manager->transform());
    EXPECT_TRUE(server.manager->server()->Spawn(made));
    return made;
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  engine::GameObject* enemyTemplate = nullptr;
  engine::GameObject* playerTemplate = nullptr;
};

}  // namespace zombietest
