// The networked state's per-frame synchronisation on assembled units: the server publishes its
// agent, target and variety values; clients hand them to their AI, movement skills and
// animation controller.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkIdentity.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "tests/units/framework/UnitStateFixture.h"
#include "tests/units/framework/UnitStateSyncFixture.h"
#include "units/Damageable.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitState.h"

namespace {

using unitframeworktest::CountingUnit;
using unitframeworktest::Peer;
using unitstatesynctest::TestAnimation;
using unitstatesynctest::UnitStateSyncTest;
using unitstatetest::TestAI;
using unitstatetest::TestMove;
using UniUnit::UnitState;

TEST_F(UnitStateSyncTest, ClientFollowsTheServersAgentTargetAimAndJump) {
  auto [server, client, onServer, onClient] = StartPair();
  ASSERT_TRUE(onClient != nullptr && onClient->Initialized());
  ASSERT_NE(AIOf(*onClient), nullptr);
  ASSERT_TRUE(AIOf(*onClient)->isInitialized());

  engine::GameObject* enemy = engine::GameObject::Create("enemy");
  enemy->transform()->SetPosition({5.f, 0.f, 7.f});
  AIOf(*onServer)->SetTargetEnemy(enemy->transform());
  onServer->agent->transform()->SetPositionAndRotation({1.f, 2.f, 3.f}, engine::math::Euler(0.f, 90.f, 0.f));
  UnitState* state = onServer->unitState();
  state->SetAim(true);
  state->SetJump(true);
  StepFrames(4);

  EXPECT_EQ(state->targetPosition(), engine::Vector3(5.f, 0.f, 7.f));
  EXPECT_EQ(state->agentPosition(), onServer->agent->transform()->position());
  TestAI* clientAI = AIOf(*onClient);
  EXPECT_EQ(clientAI->targetPos, engine::Vector3(5.f, 0.f, 7.f));
  EXPECT_TRUE(clientAI->aimSeen);
  for (const char* name : {"Walk", "Run"}) {
    TestMove* move = MoveOf(*onClient, name);
    ASSERT_NE(move, nullptr);
    EXPECT_TRUE(move->jump);
    EXPECT_EQ(move->agentPosition, state->agentPosition());
    EXPECT_EQ(move->agentRotation, state->agentRotation());
    EXPECT_EQ(move->agentVelocity, state->agentVelocity());
    // The server steers its own skills; the state selects none there.
    EXPECT_EQ(MoveOf(*onServer, name)->activeCalls, 0);
    EXPECT_TRUE(MoveOf(*onServer, name)->jump);
  }
  EXPECT_FALSE(AIOf(*onServer)->aimSeen);

  // The target gone: the point goes back to zero on every peer.
  AIOf(*onServer)->SetTargetEnemy(nullptr);
  StepFrames(4);
  EXPECT_EQ(clientAI->targetPos, engine::Vector3(0.f));
}

struct SelectionCase {
  const char* name;
  std::string activeMoveSkill;
  bool walk;
  bool run;
  friend void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }
};

class UnitStateSelectionTest : public UnitStateSyncTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(UnitStateSelectionTest, ClientRunsExactlyTheMovementSkillOfTheSynchronisedName) {
  auto [server, client, onServer, onClient] = StartPair();
  ASSERT_TRUE(onClient != nullptr && onClient->Initialized());
  // Another skill ran before: the new name switches it off.
  onServer->unitState()->SetActiveMoveSkill(GetParam().activeMoveSkill == "Walk" ? "Run" : "Walk");
  StepFrames(3);
  onServer->unitState()->SetActiveMoveSkill(GetParam().activeMoveSkill);
  StepFrames(3);
  EXPECT_EQ(MoveOf(*onClient, "Walk")->active, GetParam().walk);
  EXPECT_EQ(MoveOf(*onClient, "Run")->active, GetParam().run);
  EXPECT_GT(MoveOf(*onClient, "Walk")->activeCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Names, UnitStateSelectionTest,
                         ::testing::Values(SelectionCase{"Run", "Run", false, true},
                                           SelectionCase{"Walk", "Walk", true, false},
                                           SelectionCase{"NoSkillOfThatName", "Fly", false, false},
                                           SelectionCase{"CaseMatters", "run", false, false},
                                           SelectionCase{"Empty", "", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The values of every frame on the server, and when they were chosen.
struct VarietyTrace {
  std::vector<float> moveTypes;
  std::vector<int> jumpTypes;
  std::vector<float> moveTypeChanges;  // game time of each change
};

VarietyTrace Trace(UnitState& state, int frames, float seconds, const std::function<void(float)>& step) {
  VarietyTrace trace;
  float time = 0.f;
  for (int i = 0; i < frames; ++i) {
    float before = state.moveType();
    step(seconds);
    time += seconds;
    if (state.moveType() != before) trace.moveTypeChanges.push_back(time);
    trace.moveTypes.push_back(state.moveType());
    trace.jumpTypes.push_back(state.jumpType());
  }
  return trace;
}

TEST_F(UnitStateSyncTest, ServerChoosesVarietyValuesOnTheGameClock) {
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = Spawn();
  ASSERT_TRUE(AssembleAll({unit}));
  UnitState* state = unit->unitState();
  // The countdowns start at 0: the first synchronised frame has chosen already.
  EXPECT_GE(state->moveType(), 1.f);
  EXPECT_LE(state->moveType(), 3.f);
  EXPECT_EQ(state->jumpType(), 1);  // this unit may not fall

  // With the clock standing still nothing is chosen again, however many frames pass.
  float first = state->moveType();
  for (int i = 0; i < 300; ++i) {
    Step(0.f);
    ASSERT_EQ(state->moveType(), first);
  }

  VarietyTrace trace = Trace(*state, 480, 0.25f, [this](float s) { Step(s); });
  for (float value : trace.moveTypes) {
    EXPECT_TRUE(value == 1.f || value == 2.f || value == 3.f) << value;
  }
  EXPECT_EQ(std::set<int>(trace.jumpTypes.begin(), trace.jumpTypes.end()), std::set<int>{1});
  // 120 s: a choice every 2 to 5 s, so a change at least 2 s after the one before.
  ASSERT_GE(trace.moveTypeChanges.size(), 5u);
  EXPECT_LE(trace.moveTypeChanges.size(), 60u);
  for (std::size_t i = 1; i < trace.moveTypeChanges.size(); ++i) {
    EXPECT_GE(trace.moveTypeChanges[i] - trace.moveTypeChanges[i - 1], 2.f - 1e-3f);
  }
  std::set<float> seen(trace.moveTypes.begin(), trace.moveTypes.end());
  EXPECT_EQ(seen, (std::set<float>{1.f, 2.f, 3.f}));
}

// A parked unit sends nothing: while it waits none of its values changes, so no bit is marked,
// whatever the variety countdowns would have chosen in play.
TEST_F(UnitStateSyncTest, ParkedUnitChangesNoValueWhileItWaits) {
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = Spawn();
  ASSERT_TRUE(AssembleAll({unit}));
  UnitState* state = unit->unitState();
  unit->Deactivate();
  Step(0.1f);
  struct {
    float moveType;
    int jumpType;
    engine::Vector3 agentPosition;
  } parked{state->moveType(), state->jumpType(), state->agentPosition()};
  for (int i = 0; i < 600; ++i) {
    Step(0.1f);
    ASSERT_EQ(state->moveType(), parked.moveType) << "after " << (i + 1) * 0.1f << " s parked";
    ASSERT_EQ(state->jumpType(), parked.jumpType);
    ASSERT_EQ(state->agentPosition(), parked.agentPosition);
  }
  // Back in play it chooses again: within a minute the move type changes.
  unit->Activate(engine::Vector3{1.f, 0.f, 1.f}, engine::Quaternion{1.f, 0.f, 0.f, 0.f}, true);
  bool changed = false;
  for (int i = 0; i < 600 && !changed; ++i) {
    Step(0.1f);
    changed = state->moveType() != parked.moveType;
  }
  EXPECT_TRUE(changed);
}

TEST_F(UnitStateSyncTest, UnitThatMayFallGetsEveryJumpType) {
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = Spawn();
  ASSERT_TRUE(AssembleAll({unit}));
  // Set on the unit itself, after the first choice: the countdown's next choices see it.
  AnimationOf(*unit)->SetMayFall(true);
  VarietyTrace trace = Trace(*unit->unitState(), 480, 0.25f, [this](float s) { Step(s); });
  EXPECT_EQ(std::set<int>(trace.jumpTypes.begin(), trace.jumpTypes.end()), (std::set<int>{1, 2, 3}));
}

struct AnimatorCase {
  const char* name;
  bool enabled;
  friend void PrintTo(const AnimatorCase& c, std::ostream* os) { *os << c.name; }
};

class UnitStateAnimatorTest : public UnitStateSyncTest, public ::testing::WithParamInterface<AnimatorCase> {};

TEST_P(UnitStateAnimatorTest, ClientAnimationTakesTheServersMoveTypeOnlyWhileItsAnimatorIsOn) {
  auto [server, client, onServer, onClient] = StartPair();
  ASSERT_TRUE(onClient != nullptr && onClient->Initialized());
  TestAnimation* animation = AnimationOf(*onClient);
  ASSERT_NE(animation, nullptr);
  animation->mainAnimator->SetEnabled(GetParam().enabled);
  animation->_moveType = -7.f;  // a value no choice gives

  std::set<float> serverValues, animationValues;
  for (int i = 0; i < 120; ++i) {
    Step(0.25f);
    serverValues.insert(onServer->unitState()->moveType());
    animationValues.insert(animation->_moveType);
  }
  // With the clock standing still the values settle on every peer.
  StepFrames(3, 0.f);
  EXPECT_EQ(onClient->unitState()->moveType(), onServer->unitState()->moveType());
  EXPECT_GT(serverValues.size(), 1u);  // the server kept changing it
  if (GetParam().enabled) {
    EXPECT_EQ(animation->_moveType, onServer->unitState()->moveType());
    EXPECT_EQ(animationValues, serverValues);
  } else {
    EXPECT_EQ(animationValues, std::set<float>{-7.f});
  }
}

INSTANTIATE_TEST_SUITE_P(Animators, UnitStateAnimatorTest,
                         ::testing::Values(AnimatorCase{"Enabled", true}, AnimatorCase{"Disabled", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A client only follows: what it is handed never moves the values the server publishes.
TEST_F(UnitStateSyncTest, ClientChoosesNoVarietyValuesOfItsOwn) {
  auto [server, client, onServer, onClient] = StartPair();
  ASSERT_TRUE(onClient != nullptr && onClient->Initialized());
  UnitState* clientState = onClient->unitState();
  // The server stops sending: the client's values must stay where the last update left them.
  server.manager->sendInterval = 1000.f;
  StepFrames(2, 0.25f);
  float moveType = clientState->moveType();
  int jumpType = clientState->jumpType();
  for (int i = 0; i < 200; ++i) {
    Step(0.25f);
    ASSERT_EQ(clientState->moveType(), moveType);
    ASSERT_EQ(clientState->jumpType(), jumpType);
  }
}

}  // namespace
