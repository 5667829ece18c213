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
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/net/LoopbackPeers.h"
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

using Peer = testsupport::LoopbackPeer;

class NetworkedTest : public testsupport::LoopbackPeersTest<testsupport::EngineTest> {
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

  std::vector<engine::GameObject*> PeerSpawnTemplates() const override { return {enemyTemplate}; }

  // An enemy made from the template and spawned by `server`.
  engine::GameObject* SpawnEnemy(const Peer& server, const engine::Vector3& at = engine::Vector3(0.f),
                                 engine::GameObject* from = nullptr) {
    engine::GameObject* made = engine::Instantiate(from != nullptr ? from : enemyTemplate, at, engine::math::Identity(),
                                                   server.manager->transform());
    EXPECT_TRUE(server.manager->server()->Spawn(made));
    return made;
  }

  engine::GameObject* enemyTemplate = nullptr;
};

}  // namespace zombietest
