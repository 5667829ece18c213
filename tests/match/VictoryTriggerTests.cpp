// The victory area of a single-player run: the first entry stops the firing, pulls the character
// to the centre when asked, reports the event and opens the victory result no sooner than the
// interval and no sooner than the login; later entries change nothing.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "foundations/MatchSelection.h"
#include "foundations/ResultStatistics.h"
#include "match/MatchServices.h"
#include "match/VictoryTrigger.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "player/PlayerInputController.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/match/MatchState.h"

namespace {

using engine::GameObject;
using engine::Vector3;

// A store whose login completes when the test says so.
class SlowLoginStore : public EmptyPlayerDataConroller {
 public:
  engine::Task<void> AuthenticatedTask() override { return _login.Task(); }
  void FinishLogin() { _login.SetResult(); }

 private:
  engine::TaskCompletionSource<void> _login;
};

// Builds a trigger area at the origin with analytics recorded by the base fixture. Results land in
// a list instead of opening anything, so tests can count them.
class VictoryTriggerTest : public testsupport::AnalyticsTest {
 protected:
  VictoryTriggerTest() {
    engine::Debug::SetConsoleOutput(false);
    MatchSelection::CurrentScene = "LVL_Harbour";
    MatchServices::StartResult = [this](const ResultStatistics& result) { results.push_back(result); };
    input = GameObject::Create("Input")->AddComponent<PlayerInputController>();
    // Firing starts switched on, otherwise the trigger's switching it off could not be seen.
    input->SetCanShoot(true);
    GameObject* area = GameObject::Create("VictoryArea");
    area->transform()->SetPosition(Vector3(0.f, 1.f, 0.f));
    auto* box = area->AddComponent<engine::BoxCollider>();
    // Centred at height 1, the box covers x and z from -2 to 2 and y from 0 to 2, the same height
    // as a character standing on the ground.
    box->SetSize(Vector3(4.f, 2.f, 4.f));
    box->SetIsTrigger(true);
    trigger = area->AddComponent<VictoryTrigger>();
  }

  // A character of height 2 whose feet stand at `feet`.
  static engine::CharacterController* Character(const std::string& name, const Vector3& feet) {
    GameObject* go = GameObject::Create(name);
    // The object's position is the middle of the body, one unit above the feet.
    go->transform()->SetPosition(feet + Vector3(0.f, 1.f, 0.f));
    return go->AddComponent<engine::CharacterController>();
  }
  // Walks the character along x until the area has fired.
  void WalkIn(engine::CharacterController* character) {
    // At 0.1 per step, 200 steps cover 20 units, ample for a start at x = -6 and an edge at -2. A
    // failed ASSERT leaves just this helper, not the test that called it.
    ASSERT_TRUE(StepUntil(
        [&] {
          // The move sits inside the condition, so walking ends on the very check that sees the
          // area fire and the character stays near the edge.
          character->Move(Vector3(0.1f, 0.f, 0.f));
          return trigger->Started();
        },
        200, 0.02f));
  }
  int Events(const std::string& name) const {
    int count = 0;
    for (const auto& event : first->events()) count += event.name == name ? 1 : 0;
    return count;
  }

  PlayerInputController* input = nullptr;
  VictoryTrigger* trigger = nullptr;
  std::vector<ResultStatistics> results;
  // As a member it is constructed before the constructor's body runs, and so before the scene and
  // the result callback are changed there.
  testsupport::MatchState _matchState;
};

TEST_F(VictoryTriggerTest, TheFirstEntryStopsFiringReportsAndOpensTheVictoryAfterTheInterval) {
  engine::CharacterController* runner = Character("Runner", Vector3(-6.f, 0.f, 0.f));
  WalkIn(runner);
  EXPECT_FALSE(input->CanShoot());
  ASSERT_EQ(Events(VictoryTrigger::kEventName), 1);
  for (const auto& event : first->events()) {
    if (event.name != VictoryTrigger::kEventName) continue;
    ASSERT_EQ(event.parameters.size(), 1u);
    EXPECT_EQ(std::get<std::string>(event.parameters.at("scene")), "LVL_Harbour");
  }
  StepFrames(30, 0.02f);  // 0.6 s of the 0.75 s
  EXPECT_TRUE(results.empty()) << "the result waits for the interval";
  // Now 40 frames, 0.8 s, have passed, just beyond the interval.
  StepFrames(10, 0.02f);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].Victory);
}

TEST_F(VictoryTriggerTest, ASecondBodyAfterTheFirstDoesNothing) {
  WalkIn(Character("Runner", Vector3(-6.f, 0.f, 0.f)));
  // One second is enough for the first result to arrive, so a later one could come from the second
  // body alone.
  StepFrames(50, 0.02f);
  ASSERT_EQ(results.size(), 1u);
  // Switched back on so that a second switch-off would be noticed.
  input->SetCanShoot(true);
  engine::CharacterController* second = Character("Second", Vector3(6.f, 0.f, 0.f));
  // A hundred moves of 0.1 are ten units, enough to go from x = 6 through the area, whose near
  // edge is at 2.
  for (int i = 0; i < 100; ++i) {
    second->Move(Vector3(-0.1f, 0.f, 0.f));
    Step(0.02f);
  }
  EXPECT_LT(second->transform()->position().x, 1.f) << "the second body went through the area";
  EXPECT_EQ(results.size(), 1u);
  EXPECT_EQ(Events(VictoryTrigger::kEventName), 1);
  EXPECT_TRUE(input->CanShoot()) << "firing is not switched off again";
}

TEST_F(VictoryTriggerTest, MovePullsTheCharacterToTheCentreAtOneUnitPerSecond) {
  struct Case {
    bool move;
    bool pulled;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move ? "Move on" : "Move off");
    trigger->Move = c.move;
    engine::CharacterController* runner = Character("Runner", Vector3(-6.f, 0.f, 0.f));
    WalkIn(runner);
    const float entered = runner->transform()->position().x;
    // With more than half a unit left to the centre, the pull cannot arrive and stop before the
    // half second is over.
    EXPECT_LT(entered, -0.5f) << "it fired at the edge of the area";
    StepFrames(25, 0.02f);  // 0.5 s
    const float after = runner->transform()->position().x;
    if (c.pulled) {
      // At one unit per second, 0.5 s gives 0.5 units. The tolerance of 0.05 is the distance of
      // two and a half frames.
      EXPECT_NEAR(after - entered, 0.5f, 0.05f);
    } else {
      EXPECT_FLOAT_EQ(after, entered);
    }
    // The next case needs an area that has not fired.
    engine::DestroyImmediate(runner->gameObject());
    GameObject* area = trigger->gameObject();
    // Just the component is replaced. The box collider stays on the area, and the runner is
    // removed first so that it does not stand inside the new trigger.
    engine::DestroyImmediate(trigger);
    trigger = area->AddComponent<VictoryTrigger>();
  }
}

TEST_F(VictoryTriggerTest, ASlowLoginHoldsTheResultAndThenOpensItAtOnce) {
  // The store must exist before the area fires, because the wait for the login begins with the
  // entry.
  auto* store = GameObject::Create("Store")->AddComponent<SlowLoginStore>();
  WalkIn(Character("Runner", Vector3(-6.f, 0.f, 0.f)));
  StepFrames(100, 0.02f);  // 2 s, well past the interval
  EXPECT_TRUE(results.empty()) << "not before the store has logged in";
  store->FinishLogin();
  // Two frames are 0.04 s, far less than 0.75 s. A result by then shows that the interval ran
  // alongside the login and not after it.
  Step(0.02f);
  Step(0.02f);
  ASSERT_EQ(results.size(), 1u) << "the interval is used up: no further wait";
  EXPECT_TRUE(results[0].Victory);
}

TEST_F(VictoryTriggerTest, TheResultStillOpensWhenTheAreaIsGoneMeanwhile) {
  auto* store = GameObject::Create("Store")->AddComponent<SlowLoginStore>();
  WalkIn(Character("Runner", Vector3(-6.f, 0.f, 0.f)));
  // Destroyed while the result is still waiting for the login and the interval. What runs
  // afterwards must not depend on the area, and 50 frames, 1 s, give it time to finish.
  engine::DestroyImmediate(trigger->gameObject());
  store->FinishLogin();
  StepFrames(50, 0.02f);
  EXPECT_EQ(results.size(), 1u);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

}  // namespace
