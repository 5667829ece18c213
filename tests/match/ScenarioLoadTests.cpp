/*
 * Runs scenario loads frame by frame and watches for two outcomes, a finished load or an open
 * dialog. A load given no document stays pending until the dialog's button is clicked. The older
 * kind of load takes a scene name, reads the scenario from MatchSelection::CurrentScenario, and
 * shows its result in the wave offset of the director that the level's location holds.
 */
#include <gtest/gtest.h>

#include "foundations/MatchSelection.h"
#include "match/AtackWavesManager.h"
#include "match/LevelProgressManager.h"
#include "match/LevelScenario.h"
#include "match/Location.h"
#include "platform/core/GameObject.h"
#include "seams/OneButtonDialog.h"
#include "tests/support/config/ScenarioMirror.h"
#include "tests/support/match/MatchState.h"

namespace {

// The shared download fixture, with the match selection the loads read put back for every test.
class ScenarioDownloadTest : public testsupport::ScenarioDownloadTest {
 protected:
  testsupport::MatchState _matchState;
};

TEST_F(ScenarioDownloadTest, NoDocumentShowsTheErrorAndWaitsForIt) {
  auto* level = engine::GameObject::Create("Level")->AddComponent<LevelProgressManager>();
  auto loading = LevelScenario::LoadScenario(nullptr, level);
  OneButtonDialog* box = nullptr;
  // The predicate also stores the dialog it finds, so box is set once the wait succeeds.
  ASSERT_TRUE(StepUntil([&] { return (box = engine::FindObjectOfType<OneButtonDialog>()) != nullptr; }, 10));
  StepFrames(3);
  EXPECT_FALSE(loading.IsCompleted());
  box->ClickButton();
  EXPECT_TRUE(StepUntil([&] { return loading.IsCompleted(); }, 10));
  EXPECT_TRUE(HasLog(engine::LogType::Log, "OneButtonDialog"));
}

TEST_F(ScenarioDownloadTest, OlderLevelsLoadByTheSceneAndTheCurrentScenario) {
  auto* level = engine::GameObject::Create("Level")->AddComponent<LevelProgressManager>();
  auto* location = engine::GameObject::Create("Location", level->transform())->AddComponent<Location>();
  location->WavesManager = location->gameObject()->AddComponent<AtackWavesManager>();
  // The load is handed just the level, so the director is reached through this list and the
  // location's WavesManager.
  level->ProgressObjects.push_back({location, {}});
  struct Case {
    const char* scenario;
    int waveOffset;
  };
  // Both cases share one director: the second starts from the 4 left by the first and must end at
  // 8.
  for (const Case& c : {Case{"", 4}, Case{"Hard", 8}}) {
    MatchSelection::CurrentScenario = c.scenario;
    auto loading = LevelScenario::OldLoad("Scene1", level);
    ASSERT_TRUE(StepUntilWorkersFinish([&] { return loading.IsCompleted(); }, 0.f));
    EXPECT_EQ(location->WavesManager->WaveOffset, c.waveOffset) << c.scenario;
  }
  MatchSelection::CurrentScenario = "Missing";
  auto missing = LevelScenario::OldLoad("Scene1", level);
  ASSERT_TRUE(StepUntilWorkersFinish([] { return engine::FindObjectOfType<OneButtonDialog>() != nullptr; }, 0.f));
  EXPECT_FALSE(missing.IsCompleted());
}

}  // namespace
