#pragma once
// Small parts for the networked state's tests: hit points, a hit sender, a movement skill and
// an AI that record what they are handed, and a bare networked body with the state on it.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "tests/support/EngineFixture.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "units/AbstractHitPoints.h"
#include "units/Damageable.h"
#include "units/IImpactSender.h"
#include "units/framework/Move.h"
#include "units/framework/UnitAI.h"
#include "units/framework/UnitState.h"

namespace unitstatetest {

using unitframeworktest::Peer;

// Hit points that take a hit as that many health points and record what reached them.
class TestHitPoints : public AbstractHitPoints {
 public:
  void SetDamage(const DamageImpact& impact) override {
    damage.push_back(impact);
    HP.Health = std::max(0, HP.Health - static_cast<int>(impact.DamageValue));
    OnHPChanged.Invoke(HP);
  }
  void Kill(const DamageImpact& impact) override {
    kills.push_back(impact);
    AbstractHitPoints::Kill(impact);
  }
  std::vector<DamageImpact> damage;
  std::vector<DamageImpact> kills;
};

// The local player's hit sender, recorded instead of sent.
class RecordingSender : public engine::Component, public IImpactSender {
 public:
  struct Hit {
    engine::NetworkIdentity* target;
    DamageImpact impact;
  };
  void SendImpactMessageFromClientToServer(engine::NetworkIdentity* id, const DamageImpact& impact) override {
    sent.push_back({id, impact});
  }
  void CalcDamageInServer(engine::NetworkIdentity* id, const DamageImpact& impact) override {
    serverSteps.push_back({id, impact});
  }
  bool IsLocalSender() const override { return true; }
  void OnEnable() override { JoinSenders(); }
  void OnDisable() override { LeaveSenders(); }
  std::vector<Hit> sent;         // damage commands to the server
  std::vector<Hit> serverSteps;  // the host's server-side damage step
};

// A movement skill that keeps what the state hands it.
class TestMove : public UniUnit::Move {
 public:
  void SetActive(bool value) override {
    active = value;
    ++activeCalls;
  }
  void SetJump(bool value) override { jump = value; }
  void SetAgentPosition(engine::Vector3 value) override { agentPosition = value; }
  void SetAgentRotation(engine::Quaternion value) override { agentRotation = value; }
  void SetAgentVelocity(engine::Vector3 value) override { agentVelocity = value; }
  bool active = false;
  int activeCalls = 0;
  bool jump = false;
  engine::Vector3 agentPosition{0.f};
  engine::Quaternion agentRotation{0.f, 0.f, 0.f, 0.f};
  engine::Vector3 agentVelocity{0.f};
};

// An AI whose movement skills and readiness the test sets.
class TestAI : public UniUnit::UnitAI {
 public:
  void Init(UniUnit::Unit* owner) override {
    UniUnit::UnitAI::Init(owner);
    ++inits;
  }
  void SetAim(bool aim) override {
    UniUnit::UnitAI::SetAim(aim);
    aimSeen = aim;
  }
  void AddMove(UniUnit::Move* move) { _moveSkills.emplace_back(move); }
  void SetTargetEnemy(engine::Transform* target) { _targetEnemy = target; }
  int inits = 0;
  bool aimSeen = false;
};

// Peers of the unit tests, with one more template: a bare networked body (hit points, damage
// receiver, state) that no unit assembles, for the state's own behaviour.
class NetworkedStateTest : public unitframeworktest::ComponentUnitTest {
 protected:
  NetworkedStateTest() {
    engine::Random::Generator().seed(20261227);
    bodyTemplate = engine::GameObject::CreateTemplate("Body");
    bodyTemplate->AddComponent<engine::NetworkIdentity>();
    bodyTemplate->AddComponent<TestHitPoints>();
    bodyTemplate->AddComponent<Damageable>();
    bodyTemplate->AddComponent<UniUnit::UnitState>();
    templates.push_back(bodyTemplate);
  }

  // A body named `unitName` made from the template and spawned by `server`.
  engine::GameObject* SpawnBody(const Peer& server, const std::string& unitName = "zombie_test") {
    engine::GameObject* made =
        engine::Instantiate(bodyTemplate, engine::Vector3(0.f), engine::math::Identity(), server.manager->transform());
    made->GetComponent<UniUnit::UnitState>()->SetUnitName(unitName);
    EXPECT_TRUE(server.manager->server()->Spawn(made));
    return made;
  }

  engine::GameObject* bodyTemplate = nullptr;
};

}  // namespace unitstatetest
