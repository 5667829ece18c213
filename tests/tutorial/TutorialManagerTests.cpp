/*
 * Checks how the tutorial runner picks its starting step from saved keys, moves its branches along
 * and writes new keys. A typical test puts keys in the main set, makes a runner, adds branches
 * with steps, starts the tutorial and then completes steps or raises game events. Saved keys link
 * the parts: steps and passed waves add them, and a start or a respawn reads them to decide where
 * the main branch goes on. Save modes, pauses and wave ids are set on the steps before the start,
 * since starting a step may already act on them. A current step id of -1 means that the branch has
 * no current step.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Scene.h"
#include "tests/tutorial/TutorialFixture.h"

namespace {

using tutorial::TutorialManager;
using tutorial::TutorialType;
using tutorialtest::TutorialTest;

struct StartingCase {
  std::string name;
  std::vector<std::string> keys;
  int starting;
};

// Derives from the plain test class: the function under test is static and works on the key set
// alone, so no engine or runner is needed.
class StartingStepTest : public ::testing::TestWithParam<StartingCase> {};

TEST_P(StartingStepTest, ResumesAfterTheLastSavedStepKey) {
  OrderedKeySet keys;
  // Added one at a time in the listed order, since the result depends on stored order.
  for (const std::string& key : GetParam().keys) keys.Add(key);
  EXPECT_EQ(TutorialManager::StartingStepIdFrom(keys), GetParam().starting);
}

// The result is the number in the last stored key that has both the word Step and digits, plus
// one; without such a key it is 1. Step3, Step5, Step4 give 4 + 1 = 5. A key with digits in two
// places joins them: 1 and 2 make 12, so the start is 13. In the long list the keys after Step32
// do not have the word, so the result is 33.
INSTANTIATE_TEST_SUITE_P(
    Keys, StartingStepTest,
    ::testing::Values(StartingCase{"NoKeys", {}, 1},
                      // The last key in stored order counts, not the largest number.
                      StartingCase{"LastKeyNotLargest", {"Step3Completed", "Step5Completed", "Step4Completed"}, 5},
                      StartingCase{"KeysWithoutStepDoNotCount", {"Wave2Completed", "TutorialMPLevel1"}, 1},
                      StartingCase{"WavesBetweenSteps", {"TutorialVersion[1]", "Step1Completed", "Wave1Completed"}, 2},
                      StartingCase{"StepWithoutDigitsIsSkipped", {"Step7Completed", "StepCompleted"}, 8},
                      StartingCase{"AllDigitsOfTheKeyInOrder", {"Step1Completed2"}, 13},
                      StartingCase{"CaseSensitive", {"step4completed"}, 1},
                      StartingCase{"WholeTutorialSkipped",
                                   {"TutorialVersion[1]",
                                    "Step1Completed",
                                    "Wave1Completed",
                                    "Step3Completed",
                                    "Wave2Completed",
                                    "Step5Completed",
                                    "Wave3Completed",
                                    "Step8Completed",
                                    "TutorialArenaCompleted",
                                    "Step13Completed",
                                    "TutorialMapsShopCompleted",
                                    "Step14Completed",
                                    "Step15Completed",
                                    "Step21Completed",
                                    "TutorialWeaponsShopCompleted",
                                    "Step22Completed",
                                    "Step26Completed",
                                    "TutorialStatusShopCompleted",
                                    "Step27Completed",
                                    "Step28Completed",
                                    "Step31Completed",
                                    "TutorialNameInputCompleted",
                                    "Step32Completed",
                                    "TutorialCompleted",
                                    "TutorialMP"},
                                   33}),
    [](const ::testing::TestParamInfo<StartingCase>& info) { return info.param.name; });

// Two saved steps give 2 + 1 = 3 for the main branch. The keys say nothing about a context branch,
// which begins at its own first step.
TEST_F(TutorialTest, ResumesTheMainBranchAtTheStartingStepAndOtherBranchesAtTheirFirst) {
  MainKeys().Add("Step1Completed");
  MainKeys().Add("Step2Completed");
  MakeRunner();
  auto* main = MakeBranch("Main", TutorialType::Main, true);
  for (int id = 1; id <= 4; ++id) AddStep(main, id);
  auto* context = MakeBranch("Shop", TutorialType::Context, false);
  AddStep(context, 1);
  StartTutorial();
  EXPECT_EQ(main->GetCurrentStepId(), 3);
  EXPECT_EQ(context->GetCurrentStepId(), 1);
  EXPECT_TRUE(runner->IsStepNow("Step3"));
}

// The last key gives 32 + 1 = 33, which is past the main branch's last step.
TEST_F(TutorialTest, MainTutorialDoneForThisSceneStartsNoBranchAndSaysSoOnce) {
  MainKeys().Add("Step31Completed");
  MainKeys().Add("Step32Completed");
  MakeRunner();
  auto* main = MakeBranch("Main", TutorialType::Main, true);
  AddStep(main, 31);
  AddStep(main, 32);
  auto* context = MakeBranch("Shop", TutorialType::Context, false);
  AddStep(context, 1);
  StartTutorial();
  // Many frames pass so that a message repeated per frame would show up in the count below.
  StepFrames(60);
  EXPECT_EQ(main->GetCurrentStepId(), -1);
  EXPECT_EQ(context->GetCurrentStepId(), -1) << "the other branches stay idle too";
  EXPECT_EQ(logs().Count(engine::LogType::Log, "ALL TUTORIAL STEPS COMPLETE FOR THIS SCENE"), 1);
}

// The digits do not fit the number they are converted to. The failure ends the start before a
// branch gets a current step, and it is logged once instead of stopping the test.
TEST_F(TutorialTest, AStepKeyTooLongForANumberEndsTheStartWithTheErrorLogged) {
  MainKeys().Add("Step99999999999999Completed");
  MakeRunner();
  auto* main = MakeBranch("Main", TutorialType::Main, true);
  AddStep(main, 1);
  StartTutorial();
  EXPECT_EQ(main->GetCurrentStepId(), -1);
  EXPECT_EQ(logs().Count(engine::LogType::Exception, ""), 1);
}

// The delay of 2 seconds must end somewhere between 60 and 130 frames, and with game time frozen
// it can only be real time that counts it down.
TEST_F(TutorialTest, BranchesStartAfterTheStartDelayInRealTime) {
  MakeRunner();
  runner->SetStartDelay(2.f);
  auto* main = MakeBranch("Main", TutorialType::Main, true);
  AddStep(main, 1);
  engine::Time::SetTimeScale(0.f);  // a frozen game does not hold the start
  StepFrames(60);
  EXPECT_EQ(main->GetCurrentStepId(), -1);
  StepFrames(70);
  EXPECT_EQ(main->GetCurrentStepId(), 1);
  // The time scale is global, so it is put back to normal for whatever runs next.
  engine::Time::SetTimeScale(1.f);
}

// Pausing the game shows that the refresh does not depend on game time. The new key is still
// unseen after 22 frames from the start and is seen by frame 67, so a caller may get an answer up
// to a second old.
TEST_F(TutorialTest, CompletedFlagIsRefreshedEverySecondOfRealTime) {
  MakeRunner();
  auto* main = MakeBranch("Main", TutorialType::Main, true);
  AddStep(main, 1)->makePause = true;  // its showing freezes game time
  StartTutorial();
  StepFrames(2);
  ASSERT_EQ(engine::Time::timeScale(), 0.f);
  EXPECT_FALSE(runner->IsTutorialCompleted());
  MainKeys().Add("TutorialCompleted");
  StepFrames(20);
  EXPECT_FALSE(runner->IsTutorialCompleted()) << "a cache until its next refresh";
  StepFrames(45);
  EXPECT_TRUE(runner->IsTutorialCompleted());
  engine::Time::SetTimeScale(1.f);
}

// Step 1 and step 3 save when they start, step 2 when it completes, so the last key at the time of
// death is that of step 3 and the restart looks for 3 + 1 = 4.
TEST_F(TutorialTest, RespawnRestartsTheMainBranchAfterTheLastSavedKey) {
  MakeRunner();
  auto* main = MakeBranch("Main", TutorialType::Main, true);
  auto* first = AddStep(main, 1);
  first->saveStepMode = tutorial::SaveMode::SaveOnStart;
  AddAction(first, "first acts");
  auto* second = AddStep(main, 2);
  second->saveStepMode = tutorial::SaveMode::SaveOnComplete;
  auto* third = AddStep(main, 3);
  third->saveStepMode = tutorial::SaveMode::SaveOnStart;
  StartTutorial();
  ASSERT_TRUE(first->activated);
  Complete(first);
  // The following step becomes active on the next frame, not inside the completion itself.
  Step();
  ASSERT_TRUE(second->activated);
  Complete(second);
  Step();
  ASSERT_TRUE(third->activated) << "saved when it started";
  EXPECT_TRUE(MainKeys().Contains("Step3Completed"));

  // Died at step 3 before completing it: the death screen closes, the tutorial goes on at 4.
  // Step 3 had saved its key when it started, so it is not repeated.
  TutorialAPI::Instance()->Events.DeathScreenClosed.Invoke();
  EXPECT_EQ(main->GetCurrentStepId(), -1) << "no step 4: the branch ends there";
  EXPECT_FALSE(third->activated);

  EXPECT_EQ(calls(), (std::vector<std::string>{"first acts"})) << "a completed action does not act again";
}

// Step 2 is showing but has saved nothing, so the last key is that of step 1 and the restart gives
// 1 + 1 = 2, the same step again.
TEST_F(TutorialTest, RespawnRepeatsAStepThatSavesOnlyWhenItCompletes) {
  MakeRunner();
  auto* main = MakeBranch("Main", TutorialType::Main, true);
  auto* first = AddStep(main, 1);
  first->saveStepMode = tutorial::SaveMode::SaveOnComplete;
  auto* second = AddStep(main, 2);
  second->saveStepMode = tutorial::SaveMode::SaveOnComplete;
  AddAction(second, "second acts", /*waitForTrigger=*/true);
  StartTutorial();
  Complete(first);
  Step();
  ASSERT_TRUE(second->activated);
  ASSERT_TRUE(second->stepShowed());
  StepFrames(60);  // its bubble is up
  const auto shownBefore = window->shown.size();
  // One bubble for each of the two steps. The fixed number makes sure that step 2 was really
  // shown, or the comparison after the respawn would prove nothing.
  ASSERT_EQ(shownBefore, 2u);

  TutorialAPI::Instance()->Events.DeathScreenClosed.Invoke();
  // The branch is back at its step as soon as the event returns, while the step's activation needs
  // one more frame.
  EXPECT_EQ(main->GetCurrentStepId(), 2);
  Step();
  EXPECT_TRUE(second->activated) << "current again and activated";
  StepFrames(60);
  EXPECT_EQ(window->shown.size(), shownBefore) << "a step shown before is not shown again";
  // The repeated step must still be able to complete and save its key, although its bubble was not
  // shown a second time.
  Complete(second);
  EXPECT_TRUE(MainKeys().Contains("Step2Completed"));
}

// The pause is held in the global time scale, which would stay at 0 after the runner is gone
// unless its destruction restores it. The active flag and the instance pointer are static as well
// and must not outlast the runner.
TEST_F(TutorialTest, DestroyingTheRunnerMidStepLiftsThePause) {
  MakeRunner();
  auto* main = MakeBranch("Main", TutorialType::Main, true);
  AddStep(main, 1)->makePause = true;
  StartTutorial();
  ASSERT_EQ(engine::Time::timeScale(), 0.f);
  ASSERT_TRUE(tutorial::TutorialManager::active);
  engine::Destroy(runner->gameObject());
  Step();
  EXPECT_EQ(engine::Time::timeScale(), 1.f);
  EXPECT_FALSE(tutorial::TutorialManager::active);
  EXPECT_EQ(TutorialManager::Instance(), nullptr);
}

// A stack of open windows and the tag asked about; the last tag in the list is the window on top.
struct WindowCase {
  std::string name;
  std::vector<std::string> open;  // tags, oldest first
  std::string asked;
  bool onTop;
};

class TargetWindowTest : public TutorialTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(TargetWindowTest, AsksTheTopWindow) {
  for (const std::string& tag : GetParam().open) OpenWindow(tag);
  EXPECT_EQ(TutorialManager::IsTargetWindowNow(GetParam().asked), GetParam().onTop);
}

// Asking with no tag means asking whether no window is open, so it is true for an empty stack and
// false once the shop is open. A tag matches the top window only: the shop below the map does not
// count.
INSTANTIATE_TEST_SUITE_P(Windows, TargetWindowTest,
                         ::testing::Values(WindowCase{"NoTagNoWindow", {}, "", true},
                                           WindowCase{"NoTagAWindowOpen", {"Shop"}, "", false},
                                           WindowCase{"TagNoWindow", {}, "Shop", false},
                                           WindowCase{"TagOnTop", {"Map", "Shop"}, "Shop", true},
                                           WindowCase{"TagBelowTheTop", {"Shop", "Map"}, "Shop", false}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

// The tutorial is not started here, so the branch has a step but no current one.
TEST_F(TutorialTest, StepQueriesWithoutACurrentStep) {
  MakeRunner();
  auto* main = MakeBranch("Main", TutorialType::Main, true);
  AddStep(main, 1);
  EXPECT_FALSE(runner->IsAnyStepProcessingNow(nullptr));
  EXPECT_TRUE(runner->IsStepNow("")) << "no current step has the empty name";
  MainKeys().Add("Step1Completed");
  // Takes the whole saved key, unlike IsStepNow, which takes the step's name. The answer follows
  // the key set at once, with no cached value in between.
  EXPECT_TRUE(runner->IsStepCompleted("Step1Completed"));
  EXPECT_FALSE(runner->IsStepCompleted("Step2Completed"));
}

// The wave the HUD shows when a wave is passed, and the key that must then be saved.
struct WaveCase {
  std::string name;
  int currentWave;
  std::string saved;
};

class WaveSaverTest : public TutorialTest, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(WaveSaverTest, SavesTheCurrentWaveClampedToTheWaveCount) {
  MakeRunner();
  // Waves are saved only in scenes named in this list, so the scene of the test is added to it.
  runner->useWaveManagerSceneList = {engine::SceneManager::GetActiveScene()->name()};
  auto* main = MakeBranch("Main", TutorialType::Main, true);
  // The larger wave id is on the earlier step, so the count of 3 checked below must be the maximum
  // over the steps and not the last value.
  AddStep(main, 1)->waveId = 3;
  AddStep(main, 2)->waveId = 1;
  StartTutorial();
  ASSERT_EQ(runner->maxWavesCount(), 3);
  auto* hud = PlayerIndicatorsController::Instance();
  // The current wave is set first, because the change of the passed count is what triggers the
  // save, and the save reads the current wave at that moment.
  hud->CurrentWave.SetValue(GetParam().currentWave);
  // Adding one to the held value makes sure that it is a change, whatever the model held before.
  hud->LocalPlayerStatistics.PassedWavesCount.SetValue(hud->LocalPlayerStatistics.PassedWavesCount.Value() + 1);
  EXPECT_TRUE(MainKeys().Contains(GetParam().saved));
  EXPECT_TRUE(HasLog(engine::LogType::Log, "save wave "));
}

// The wave is held between 0 and the count of 3: 2 stays 2, 7 becomes 3 and -1 becomes 0.
INSTANTIATE_TEST_SUITE_P(Waves, WaveSaverTest,
                         ::testing::Values(WaveCase{"Within", 2, "Wave2Completed"},
                                           WaveCase{"PastTheCount", 7, "Wave3Completed"},
                                           WaveCase{"BelowZero", -1, "Wave0Completed"}),
                         [](const ::testing::TestParamInfo<WaveCase>& info) { return info.param.name; });

// Set up like the saving case, with wave 2 within a count of 3, except that the scene list is left
// alone. The missing key is therefore due to the scene and not to the wave number.
TEST_F(TutorialTest, WavesAreNotSavedOutsideTheNamedScenes) {
  MakeRunner();
  auto* main = MakeBranch("Main", TutorialType::Main, true);
  AddStep(main, 1)->waveId = 3;
  StartTutorial();
  auto* hud = PlayerIndicatorsController::Instance();
  hud->CurrentWave.SetValue(2);
  hud->LocalPlayerStatistics.PassedWavesCount.SetValue(5);
  EXPECT_FALSE(MainKeys().Contains("Wave2Completed"));
}

}  // namespace
