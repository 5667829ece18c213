#pragma once
// A unit assembled only as far as its networked state's synchronisation needs (AI, agent,
// animation controller, two recording movement skills), on a server and a client.

#include <string>

#include "platform/anim/Animator.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkIdentity.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "tests/units/framework/UnitStateFixture.h"
#include "units/Damageable.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitState.h"

namespace unitstatesynctest {

using unitframeworktest::ComponentUnitTest;
using unitframeworktest::CountingUnit;
using unitframeworktest::Peer;
using unitstatetest::TestAI;
using unitstatetest::TestMove;
using UniUnit::UnitState;

// An animation controller whose falling switch the test sets.
class TestAnimation : public UniUnit::UnitAnimationController {
 public:
  void SetMayFall(bool value) { _mayFall = value; }
};

// A unit whose assembly goes from its AI straight to its last step, and then starts its state:
// the state's synchronisation needs only the AI, the agent and the animation controller, so
// these tests do not depend on what the other parts need.
class BareUnit : public CountingUnit {
 protected:
  void SetupSkin() override { SendUnitLoaded(); }
  void SendUnitLoaded() override {
    CountingUnit::SendUnitLoaded();
    unitState()->Init();
  }
};

class UnitStateSyncTest : public ComponentUnitTest {
 protected:
  UnitStateSyncTest() {
    engine::Random::Generator().seed(4020);
    engine::GameObject* root = engine::GameObject::CreateTemplate("SyncWalker");
    root->AddComponent<engine::NetworkIdentity>();
    auto* unit = root->AddComponent<BareUnit>();
    root->AddComponent<UnitState>();
    root->AddComponent<unitstatetest::TestHitPoints>();
    root->AddComponent<Damageable>();
    engine::GameObject* scripts = engine::GameObject::Create("Scripts", root->transform());
    auto* animation = scripts->AddComponent<TestAnimation>();
    animation->mainAnimator = scripts->AddComponent<engine::Animator>();
    auto* ai = scripts->AddComponent<TestAI>();
    for (const char* name : {"Walk", "Run"}) {
      auto* move = scripts->AddComponent<TestMove>();
      move->skillName = name;
      ai->AddMove(move);
    }
    unit->scriptRoot = scripts;
    unit->unitCommonData = commonData.get();
    engine::GameObject* agentObject = engine::GameObject::Create("Agent", root->transform());
    unit->agent = agentObject->AddComponent<engine::NavMeshAgent>();
    templates.push_back(root);
    type->unitTemplate = root;
  }

  // A server and a client, with one unit assembled on both.
  struct Pair {
    Peer server, client;
    CountingUnit* onServer = nullptr;
    CountingUnit* onClient = nullptr;
  };
  Pair StartPair() {
    Pair pair;
    pair.server = StartServer();
    pair.client = StartClient(pair.server, "client");
    pair.onServer = Spawn();
    StepFrames(3);
    if (pair.onServer != nullptr) pair.onClient = pair.client.Copy<CountingUnit>(*pair.onServer->gameObject());
    EXPECT_TRUE(AssembleAll({pair.onServer, pair.onClient}));
    return pair;
  }

  static TestAI* AIOf(UniUnit::Unit& unit) { return dynamic_cast<TestAI*>(unit.unitAI()); }
  static TestAnimation* AnimationOf(UniUnit::Unit& unit) {
    return dynamic_cast<TestAnimation*>(unit.animationController());
  }
  static TestMove* MoveOf(UniUnit::Unit& unit, const std::string& name) {
    for (TestMove* move : unit.scriptRoot->GetComponents<TestMove>()) {
      if (move->skillName == name) return move;
    }
    return nullptr;
  }
};

}  // namespace unitstatesynctest
