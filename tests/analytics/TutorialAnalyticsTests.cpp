/*
 * Loads scenes with or without a tutorial runner, starts the analytics component in them and
 * compares the events for milestones, deaths and button clicks. Enter has to come before Start,
 * because it settles the scenario, the runner and the active scene that the component depends on.
 * A milestone goes out by itself once the component runs, whereas a death needs the death screen
 * event of the shared TutorialAPI. Scenario and completion mark live outside the scene and must be
 * cleared separately.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analytics/TutorialAnalytics.h"
#include "foundations/MatchSelection.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"
#include "seams/TutorialManager.h"
#include "tests/analytics/RecordedEvents.h"
#include "tests/support/AnalyticsFixture.h"

namespace {

using testsupport::Lines;
using Lines_t = std::vector<std::string>;

// None means a scene without any TutorialManager, which isn't the same as an unfinished tutorial:
// without a runner the tutorial counts as completed, unless the scenario is a tutorial one.
enum class Runner { None, InProgress, Completed };

class FixedStepBranch final : public Tutorial::TutorialBranch {
 public:
  int GetCurrentStepId() const override { return step; }
  // The default equals the id reported for a runner that has no main branch.
  int step = -1;
};

class TutorialAnalyticsTest : public testsupport::AnalyticsTest {
 protected:
  ~TutorialAnalyticsTest() override { MatchSelection::CurrentScenario.clear(); }

  // Makes `scene` the active scene, with a tutorial runner in the given state, and the current
  // scenario; what the runner reports is settled before the analytics start.
  void Enter(const std::string& scene, Runner runner, const std::string& scenario = "") {
    MatchSelection::CurrentScenario = scenario;
    if (runner == Runner::Completed) {
      // The mark is kept in the player data, not in the scene, so it outlasts a scene change until
      // someone clears it.
      PlayerDataController::Instanse()->TutorialMainState.MutableValue().Add("TutorialCompleted");
    }
    // The runner is captured by value, because the callback runs when the scene loads and not
    // here.
    engine::SceneManager::RegisterScene(scene, [runner](engine::Scene&) {
      if (runner != Runner::None) engine::GameObject::Create("tutorial")->AddComponent<Tutorial::TutorialManager>();
    });
    engine::SceneManager::LoadScene(scene);
    Step();
    Step();
    // A failed ASSERT leaves Enter alone; the calling test carries on with the wrong scene.
    ASSERT_EQ(engine::SceneManager::GetActiveScene()->name(), scene);
    ASSERT_EQ(Tutorial::TutorialManager::Instance() != nullptr, runner != Runner::None);
    if (runner != Runner::None) {
      ASSERT_EQ(Tutorial::TutorialManager::Instance()->IsTutorialCompleted(), runner == Runner::Completed);
    }
  }

  // The analytics of the active scene, started.
  TutorialAnalytics* Start(std::vector<std::string> scenarios = {"TUTOR_LVL_1_SU_T", "TUTOR_LVL_2_BS_T"}) {
    auto* analytics = engine::GameObject::Create("analytics")->AddComponent<TutorialAnalytics>();
    // Set before the Step below, so the component's first frame already sees this list. Clearing
    // the record here keeps the milestone, which that frame sends.
    analytics->tutorialScenarios = std::move(scenarios);
    first->Clear();
    Step();
    return analytics;
  }

  static void DeathScreen() { TutorialAPI::Instance()->Events.DeathScreenActivated.Invoke(); }
};

TEST_F(TutorialAnalyticsTest, EachTutorialSceneReportsItsMilestoneOnceAtStart) {
  struct Case {
    const char* scene;
    const char* step;  // as sent
  };
  for (const Case& c : {Case{"arena_tutorial", "0.1f"}, Case{"LVL_BASE", "5.1f"}, Case{"TUTOR_LVL_1", "11f"},
                        Case{"TUTOR_LVL_2", "12f"}}) {
    SCOPED_TRACE(c.scene);
    Enter(c.scene, Runner::InProgress);
    Start();
    // Further frames would bring a second milestone to light if it were sent per frame.
    StepFrames(3);
    EXPECT_EQ(Lines(*first),
              (Lines_t{engine::Format(R"(Tutorial.Main{{sceneName:"{0}", stepId:{1}, tutorialStepId:{1}}})", c.scene,
                                      c.step)}))
        << "no Tutorial.Time either: these steps are not among the timed ones";
  }
}

TEST_F(TutorialAnalyticsTest, OtherScenesHaveNoMilestone) {
  // The scenario is a tutorial one and the runner is unfinished, so nothing is suppressed here:
  // the silence comes from the scene's name.
  Enter("LVL_CITY", Runner::InProgress, "TUTOR_LVL_1_SU_T");
  Start();
  EXPECT_TRUE(first->events().empty()) << testing::PrintToString(Lines(*first));
}

// Whether the tutorial counts as completed: milestones and deaths are suppressed then.
TEST_F(TutorialAnalyticsTest, CompletedTutorialSuppressesMilestonesAndDeathsUnlessTheScenarioIsATutorialOne) {
  struct Case {
    const char* name;
    const char* scene;
    Runner runner;
    const char* scenario;
    std::vector<std::string> scenarios;
    bool reports;
  };
  const std::vector<std::string> defaults{"TUTOR_LVL_1_SU_T", "TUTOR_LVL_2_BS_T"};
  // A scenario on the component's own list decides first and makes the tutorial count as
  // unfinished, even with a completed runner. Otherwise the runner decides. TUTOR_LVL_1_SU_T
  // therefore reports with the default list, but is silent with {"MY_T"} and a completed runner.
  const Case cases[] = {
      {"completed runner", "LVL_BASE", Runner::Completed, "LVL_BASE_S", defaults, false},
      {"no runner", "LVL_BASE", Runner::None, "", defaults, false},
      {"runner in progress", "LVL_BASE", Runner::InProgress, "LVL_BASE_S", defaults, true},
      {"tutorial scenario, no runner", "TUTOR_LVL_1", Runner::None, "TUTOR_LVL_1_SU_T", defaults, true},
      {"tutorial scenario, completed", "TUTOR_LVL_2", Runner::Completed, "TUTOR_LVL_2_BS_T", defaults, true},
      {"scenario of another list", "TUTOR_LVL_1", Runner::Completed, "TUTOR_LVL_1_SU_T", {"MY_T"}, false},
      {"scene's own list", "TUTOR_LVL_1", Runner::Completed, "MY_T", {"MY_T"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Enter(c.scene, c.runner, c.scenario);
    TutorialAnalytics* analytics = Start(c.scenarios);
    EXPECT_EQ(analytics->TutorialCompleted(), !c.reports);
    DeathScreen();

    const Lines_t expected = c.reports ? Lines_t{"Tutorial.Main", "Tutorial.Death"} : Lines_t{};
    EXPECT_EQ(first->names(), expected);
    // Left in place, the first case's mark would still be there for "runner in progress", and
    // Enter's check of the completed state would fail.
    PlayerDataController::Instanse()->TutorialMainState.MutableValue().Clear();
  }
}

TEST_F(TutorialAnalyticsTest, DeathReportsTheSceneTheCurrentStepAndTheWave) {
  Enter("TUTOR_LVL_1", Runner::InProgress);
  Start();
  TutorialAPI::Instance()->SetCurrentWaveIndex(3);
  first->Clear();

  DeathScreen();

  EXPECT_EQ(Lines(*first), (Lines_t{R"(Tutorial.Death{sceneName:"TUTOR_LVL_1", tutorialStepId:-1, waveId:3})"}))
      << "a runner without a main branch has no current step";

  auto* branch = engine::GameObject::Create("main branch")->AddComponent<FixedStepBranch>();
  Tutorial::TutorialManager::Instance()->mainTutorialBranch = engine::Ref<Tutorial::TutorialBranch>(branch);
  // Both values must arrive unchanged: -1 isn't filtered out even when it comes from a real
  // branch.
  for (int step : {-1, 7}) {
    branch->step = step;
    first->Clear();
    DeathScreen();
    EXPECT_EQ(
        Lines(*first),
        (Lines_t{engine::Format(R"(Tutorial.Death{{sceneName:"TUTOR_LVL_1", tutorialStepId:{0}, waveId:3}})", step)}));
  }
}

TEST_F(TutorialAnalyticsTest, ButtonClicksAreReportedWithTheSceneName) {
  // With a completed runner milestones and deaths are silent, yet the click is still sent.
  Enter("LVL_BASE", Runner::Completed);
  TutorialAnalytics* analytics = Start();

  analytics->OnButtonClick("Shop");

  EXPECT_EQ(Lines(*first), (Lines_t{R"(Tutorial.ButtonClick{buttonName:"Shop", sceneName:"LVL_BASE"})"}));
}

TEST_F(TutorialAnalyticsTest, AnalyticsOfAnUnloadedSceneNoLongerHearTheDeathScreen) {
  engine::Event<>& deathScreen = TutorialAPI::Instance()->Events.DeathScreenActivated;
  // The facade outlives scenes and may already have listeners, so the checks compare with this
  // starting count and not with zero.
  std::size_t listeners = deathScreen.Count();
  Enter("TUTOR_LVL_1", Runner::InProgress);
  Start();
  EXPECT_EQ(deathScreen.Count(), listeners + 1);

  // Start isn't called for this scene, so an event after the death screen could only come from the
  // component of the scene before.
  Enter("TUTOR_LVL_2", Runner::InProgress);  // the facade stays, the analytics go
  first->Clear();
  DeathScreen();

  EXPECT_TRUE(first->events().empty()) << testing::PrintToString(Lines(*first));
  EXPECT_EQ(deathScreen.Count(), listeners);
}

}  // namespace
