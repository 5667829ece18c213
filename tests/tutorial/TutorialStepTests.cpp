/*
 * Runs tutorial branches frame by frame and checks when a step starts, what holds it back, and
 * what its completion saves, hides and passes on. A test builds the runner, then branches and
 * steps, changes the steps' settings and then calls StartTutorial; frames and Complete move the
 * branch along from there. Results are read back from what the fixture records: window calls,
 * shown bubbles, action calls, log lines and the saved key sets. Branches share one runner, so
 * some tests also check which of them gets its turn. The last part checks the analytics events
 * sent for shown steps.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/PlayerPrefs.h"
#include "platform/core/Scene.h"
#include "platform/services/RecordingAnalyticsService.h"
#include "tests/tutorial/TutorialFixture.h"

namespace {

using tutorial::SaveMode;
using tutorial::TutorialStep;
using tutorial::TutorialType;
using tutorialtest::MissingSelector;
using tutorialtest::TestTrigger;
using tutorialtest::TutorialTest;

// Tests that need gaps in the ids or a complete key on the main branch skip StartMain and fill
// main themselves.
class StepTest : public TutorialTest {
 protected:
  // A main branch of `count` steps, started.
  std::vector<TutorialStep*> StartMain(int count) {
    // The runner comes first, then the branch, then its steps. StartTutorial is left to the test,
    // so it can still change the returned steps before the first frame sees them.
    MakeRunner();
    main = MakeBranch("Main", TutorialType::Main, true);
    std::vector<TutorialStep*> steps;
    // Ids count from 1 and the vector from 0, so steps[1] is the step with id 2, whose key is
    // Step2Completed.
    for (int id = 1; id <= count; ++id) steps.push_back(AddStep(main, id));
    return steps;
  }
  // Null until StartMain or the test itself makes the branch.
  tutorial::TutorialBranch* main = nullptr;
};

// With no trigger, no window tag and no open window nothing holds the step back, so it is active
// as soon as StartTutorial returns, without another frame.
TEST_F(StepTest, AStepWithoutTriggersStartsInItsFirstFrameWithItsWindowOnTop) {
  auto steps = StartMain(1);
  StartTutorial();
  EXPECT_TRUE(steps[0]->activated);
  EXPECT_TRUE(steps[0]->stepShowed());
  ASSERT_EQ(TutorialStep::activeSteps().size(), 1u);
  EXPECT_EQ(TutorialStep::activeSteps().front(), steps[0]);
}

// Map holds the untagged first step until it is destroyed. The second step carries the tag Shop
// and starts in the frame after that window opens.
TEST_F(StepTest, AStepWaitsWhileItsWindowIsNotOnTop) {
  auto steps = StartMain(2);
  steps[1]->targetWindowTag = "Shop";
  OpenWindow("Map");
  StartTutorial();
  EXPECT_FALSE(steps[0]->activated) << "an untagged step runs only while no window is open";
  // The loop walks a copy, so it stays valid if destroying a dialog changes the list of open ones.
  for (auto* open : std::vector<AbstractDialog*>(AbstractDialog::all())) engine::DestroyImmediate(open->gameObject());
  Step();
  ASSERT_TRUE(steps[0]->activated);
  Complete(steps[0]);
  OpenWindow("Shop");
  Step();
  EXPECT_TRUE(steps[1]->activated) << "its tagged window is on top";
}

// A trigger counts from the moment its step becomes current. The first SetTriggered comes while
// step 1 still runs and is lost; afterwards both triggers must fire, though not in the same frame,
// before step 2 starts.
TEST_F(StepTest, AStepStartsOnlyOnceEveryTriggerFiredAfterItBecameCurrent) {
  auto steps = StartMain(2);
  TestTrigger* first = AddTrigger(steps[1]);
  TestTrigger* second = AddTrigger(steps[1]);
  steps[1]->saveStepMode = SaveMode::SaveOnStart;
  StartTutorial();
  first->SetTriggered();  // before step 2 is current: ignored
  Complete(steps[0]);
  Step();
  EXPECT_FALSE(first->triggered);
  EXPECT_FALSE(steps[1]->activated);
  first->SetTriggered();
  Step();
  EXPECT_FALSE(steps[1]->activated) << "one trigger of two";
  second->SetTriggered();
  Step();
  EXPECT_TRUE(steps[1]->activated);
  // Under SaveOnStart the key is stored with the start, so it is checked here, before the step is
  // completed.
  EXPECT_TRUE(MainKeys().Contains("Step2Completed"));
  Complete(steps[1]);
  EXPECT_FALSE(first->triggered) << "completion resets the triggers";
}

// The step carries its own save block, so the key stored on completion is the block's. Completing
// step 1 moves the branch to id 2 at once, but step 2 has not started yet, which is why no step is
// active at the end.
TEST_F(StepTest, CompletionSavesHidesTheWindowAndTakesTheNextStep) {
  auto steps = StartMain(2);
  steps[0]->saveTutorialBlock = {SaveMode::SaveOnComplete, "TutorialArenaCompleted"};
  steps[0]->sendDataToServer = true;
  StartTutorial();
  // Drops the calls made by the showing, so that the list compared below holds only what the
  // completion did.
  windowCalls.clear();
  Complete(steps[0]);
  EXPECT_TRUE(MainKeys().Contains("TutorialArenaCompleted"));
  EXPECT_EQ(windowCalls, (std::vector<std::string>{"hide"}));
  EXPECT_TRUE(steps[0]->stepCompleted());
  EXPECT_FALSE(steps[0]->activated);
  EXPECT_EQ(main->GetCurrentStepId(), 2);
  EXPECT_TRUE(TutorialStep::activeSteps().empty());
}

// The countdown needs 0.5 s at 60 frames a second. The first 20 frames give 0.33 s, the 60 under
// the other window add nothing, and the last 20 bring it to 0.67 s. Had the middle second counted,
// the step would have completed at the second check.
TEST_F(StepTest, AutoCompleteCountsGameTimeWithItsWindowOnTop) {
  auto steps = StartMain(2);
  steps[0]->autoComplete = {true, 0.5f};
  StartTutorial();
  ASSERT_TRUE(steps[0]->activated);
  StepFrames(20);  // a third of a second
  EXPECT_FALSE(steps[0]->stepCompleted());
  OpenWindow("Other");  // not on top: the countdown stands still
  StepFrames(60);
  EXPECT_FALSE(steps[0]->stepCompleted());
  for (auto* open : std::vector<AbstractDialog*>(AbstractDialog::all())) engine::DestroyImmediate(open->gameObject());
  StepFrames(20);
  EXPECT_TRUE(steps[0]->stepCompleted());
  EXPECT_EQ(main->GetCurrentStepId(), 2);
}

// A delay of zero completes the step before its showing has finished. The window is therefore
// hidden right after it blocked, and the action must still run although the step is already
// complete.
TEST_F(StepTest, AutoCompleteOfZeroCompletesInsideTheShowing) {
  auto steps = StartMain(2);
  steps[0]->autoComplete = {true, 0.f};
  AddAction(steps[0], "acts");
  StartTutorial();
  EXPECT_TRUE(steps[0]->stepCompleted());
  EXPECT_TRUE(steps[0]->stepShowed());
  EXPECT_EQ(windowCalls, (std::vector<std::string>{"block", "hide"})) << "completed inside the showing";
  EXPECT_EQ(calls(), (std::vector<std::string>{"acts"})) << "its actions still run, after the completion";
}

// The 0.2 s countdown runs on game time, which the step's own pause stops, so such a step can end
// only through its listener. Completion has to put the time scale back to 1, or the game would
// stay frozen.
TEST_F(StepTest, APausingStepDoesNotCountDownAndCompletesThroughItsListener) {
  auto steps = StartMain(2);
  steps[0]->makePause = true;
  steps[0]->autoComplete = {true, 0.2f};
  StartTutorial();
  ASSERT_TRUE(steps[0]->activated);
  EXPECT_EQ(engine::Time::timeScale(), 0.f);
  StepFrames(300);  // five seconds of real time
  EXPECT_FALSE(steps[0]->stepCompleted()) << "game time stands still in the tutorial pause";
  EXPECT_EQ(window->shown.size(), 1u) << "the bubble counts real time";
  Complete(steps[0]);
  EXPECT_TRUE(steps[0]->stepCompleted());
  EXPECT_EQ(engine::Time::timeScale(), 1.f);
}

// The bubble's delay outlives its step: step 1 completes before the half second is over, and its
// bubble is still shown within 40 frames, about 0.67 s.
TEST_F(StepTest, TheBubbleShowsHalfASecondAfterTheStepAlsoWhenItCompletedBefore) {
  auto steps = StartMain(2);
  steps[0]->textCode = "tutorial_hello";
  steps[0]->hideTextBubble = true;
  // Keeps the second step from adding a bubble of its own, so the single entry counted below
  // belongs to the first.
  steps[1]->autoShowBubbleWindow = false;
  StartTutorial();
  Complete(steps[0]);
  EXPECT_TRUE(window->shown.empty());
  StepFrames(40);
  ASSERT_EQ(window->shown.size(), 1u);
  EXPECT_FALSE(window->shown[0].showBubble);
  EXPECT_EQ(window->shown[0].target, nullptr);
}

// While the main step with its action is active, the context branch's step stays idle even though
// nothing else holds it.
TEST_F(StepTest, AnActionThatDoesNotWaitHoldsEveryOtherBranch) {
  auto steps = StartMain(2);
  AddAction(steps[0], "main acts");
  auto* context = MakeBranch("Shop", TutorialType::Context, false);
  auto* other = AddStep(context, 1);
  StartTutorial();
  StepFrames(10);
  ASSERT_TRUE(steps[0]->activated);
  // The argument is the step to leave out of the question. With null the active main step counts;
  // leaving that step out, no other is being processed.
  EXPECT_TRUE(runner->IsAnyStepProcessingNow(nullptr));
  EXPECT_FALSE(runner->IsAnyStepProcessingNow(steps[0]));
  EXPECT_FALSE(other->activated);
  Complete(steps[0]);
  Step();
  // Either branch may go next, so the test does not fix their order.
  EXPECT_TRUE(other->activated || steps[1]->activated) << "one of the two takes its turn";
}

// Three actions on one step: the first acts while the trigger is still open, the second after it
// fired, and the one with skipIfPassed in neither stage.
TEST_F(StepTest, ActionsWaitingForTheTriggerActOnceItFired) {
  auto steps = StartMain(1);
  TestTrigger* trigger = AddTrigger(steps[0]);
  AddAction(steps[0], "at once");
  AddAction(steps[0], "after the trigger", /*waitForTrigger=*/true);
  AddAction(steps[0], "never", /*waitForTrigger=*/false)->skipIfPassed = true;
  StartTutorial();
  EXPECT_EQ(calls(), (std::vector<std::string>{"at once"})) << "acts while current, before the trigger";
  // Cleared so that the next comparison also shows that the first action does not act a second
  // time.
  calls().clear();
  trigger->SetTriggered();
  StepFrames(2);
  EXPECT_EQ(calls(), (std::vector<std::string>{"after the trigger"}));
}

// Step 2 belongs to another scene, so the branch ends with the current id -1 instead of skipping
// ahead to step 3.
TEST_F(StepTest, AStepInAnotherSceneStopsTheBranch) {
  auto steps = StartMain(3);
  steps[1]->targetScene = "ElsewhereScene";
  StartTutorial();
  Complete(steps[0]);
  StepFrames(5);
  EXPECT_EQ(main->GetCurrentStepId(), -1);
  EXPECT_FALSE(steps[2]->activated) << "the next id finds no step: the branch stops there";
}

// The steps are added one by one because StartMain cannot leave out an id. After step 2 the branch
// looks for id 3, finds none and never reaches step 4.
TEST_F(StepTest, AGapInTheIdsStopsTheBranch) {
  MakeRunner();
  main = MakeBranch("Main", TutorialType::Main, true);
  auto* one = AddStep(main, 1);
  auto* two = AddStep(main, 2);
  auto* four = AddStep(main, 4);
  StartTutorial();
  Complete(one);
  Step();
  Complete(two);
  StepFrames(10);
  EXPECT_EQ(main->GetCurrentStepId(), -1);
  EXPECT_FALSE(four->activated);
}

// The branch must save its complete key twice before it counts as completed. The number of saves
// is kept in the preferences under the key itself: 1 after the first run, 2 after the respawn, and
// still 2 after another respawn.
TEST_F(StepTest, ABranchCompletesAfterItsCountedRuns) {
  MakeRunner();
  main = MakeBranch("Main", TutorialType::Main, true);
  AddStep(main, 1);
  auto* context = MakeBranch("Shop", TutorialType::Context, false);
  context->completeKey = "TutorialShopCompleted";
  context->repeatCount = 2;
  auto* first = AddStep(context, 1);
  first->saveTutorialBlock = {SaveMode::SaveOnComplete, "SomethingElse"};  // not the last step: no count
  auto* last = AddStep(context, 2);
  last->saveTutorialBlock = {SaveMode::SaveOnComplete, "TutorialShopCompleted"};
  StartTutorial();
  Complete(main->currentStep());  // the main branch's step goes first

  // A failed ASSERT inside a lambda returns from the lambda only, so the test goes on with the
  // checks after run().
  auto run = [&] {
    StepFrames(2);
    ASSERT_TRUE(first->activated);
    Complete(first);
    StepFrames(2);
    ASSERT_TRUE(last->activated);
    Complete(last);
  };
  run();
  EXPECT_TRUE(ContextKeys().Contains("TutorialShopCompleted"));
  EXPECT_FALSE(MainKeys().Contains("TutorialShopCompleted")) << "a context branch saves in the context set";
  EXPECT_EQ(engine::PlayerPrefs::GetInt("TutorialShopCompleted"), 1);
  EXPECT_FALSE(context->IsCompleted()) << "one counted run of two";

  // After the respawn the branch runs again; its steps completed before complete at once.
  TutorialAPI::Instance()->Events.DeathScreenClosed.Invoke();
  // Nothing calls Complete in this second run; four frames are enough for both steps to pass by
  // themselves.
  StepFrames(4);
  EXPECT_TRUE(last->stepCompleted());
  EXPECT_EQ(engine::PlayerPrefs::GetInt("TutorialShopCompleted"), 2);
  EXPECT_TRUE(context->IsCompleted());
  TutorialAPI::Instance()->Events.DeathScreenClosed.Invoke();
  StepFrames(4);
  EXPECT_FALSE(first->activated) << "a completed branch stays idle";
  EXPECT_EQ(engine::PlayerPrefs::GetInt("TutorialShopCompleted"), 2);
}

// The key looks like a relative path, and it must stay plain text: stored in the key set, counted
// in the preferences, and written to no file of its own.
TEST_F(StepTest, SaveKeysAreDataWhateverTheyHold) {
  const std::string key = "../../Shop/Completed";
  MakeRunner();
  main = MakeBranch("Main", TutorialType::Main, true);
  main->completeKey = key;
  auto* only = AddStep(main, 1);
  only->saveTutorialBlock = {SaveMode::SaveOnComplete, key};
  StartTutorial();
  Complete(only);
  ASSERT_TRUE(engine::PlayerPrefs::Save());
  EXPECT_TRUE(MainKeys().Contains(key));
  EXPECT_EQ(engine::PlayerPrefs::GetInt(key), 1);
  std::vector<std::string> files;
  // Paths are made relative to the test folder, so the comparison does not depend on where that
  // folder lies.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder())) {
    files.push_back(std::filesystem::relative(entry.path(), folder()).string());
  }
  EXPECT_EQ(files, std::vector<std::string>{"prefs.json"}) << "the counter is one entry of the preferences";
  // This is where the key would lead if it were followed as a path from the test folder: two
  // levels up, then Shop.
  EXPECT_FALSE(std::filesystem::exists(folder().parent_path().parent_path() / "Shop"));
}

// The key is saved before the runner exists, as after an earlier session. With no repeatCount set,
// the key alone completes the branch, and it has no current step.
TEST_F(StepTest, ABranchWithoutRepeatCountCompletesByItsKeyAlone) {
  ContextKeys().Add("TutorialShopCompleted");
  MakeRunner();
  main = MakeBranch("Main", TutorialType::Main, true);
  AddStep(main, 1);
  auto* context = MakeBranch("Shop", TutorialType::Context, false);
  context->completeKey = "TutorialShopCompleted";
  AddStep(context, 1);
  StartTutorial();
  EXPECT_TRUE(context->IsCompleted());
  EXPECT_EQ(context->GetCurrentStepId(), -1);
}

// The step looks for its trigger's target over 120 frames, yet the log holds one warning naming
// the step and the target.
TEST_F(StepTest, AMissingTriggerTargetIsReportedOnceAndTheStepWaits) {
  auto steps = StartMain(1);
  AddTrigger(steps[0])->missing = "ShopDoor";
  StartTutorial();
  StepFrames(120);
  EXPECT_FALSE(steps[0]->activated);
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "Step1"), 1);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "\"ShopDoor\""));
}

// A missing highlight does not hold the step back, unlike a missing trigger target: the window is
// shown with a null target. Sixty frames cover the bubble's half second.
TEST_F(StepTest, AMissingHighlightIsReportedOnceAndTheWindowShowsWithoutIt) {
  auto steps = StartMain(1);
  auto* selector = steps[0]->gameObject()->AddComponent<MissingSelector>();
  selector->objectNameId = "PlayButton";
  steps[0]->selector = selector;
  StartTutorial();
  StepFrames(60);
  ASSERT_EQ(window->shown.size(), 1u);
  EXPECT_EQ(window->shown[0].target, nullptr);
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "\"PlayButton\""), 1);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "Step1"));
}

// The listener only ends a step, so the step starts even though the listener's target is missing.
TEST_F(StepTest, AMissingListenerTargetIsReportedOnce) {
  auto steps = StartMain(1);
  static_cast<tutorialtest::TestListener*>(steps[0]->completeEventListener.get())->missing = "Boss";
  StartTutorial();
  StepFrames(60);
  EXPECT_TRUE(steps[0]->activated) << "it waits for its listener";
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "\"Boss\""), 1);
}

// With no listener at all the step does not start, in contrast to a listener whose target is
// missing.
TEST_F(StepTest, AStepWithoutListenerWaitsAndSaysSoOnce) {
  auto steps = StartMain(1);
  steps[0]->completeEventListener = nullptr;
  StartTutorial();
  StepFrames(60);
  EXPECT_FALSE(steps[0]->activated);
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "Step1 has no complete listener"), 1);
}

}  // namespace

namespace {

using tutorialtest::TutorialTest;

class StepAnalyticsTest : public TutorialTest {
 protected:
  // Returns copies of the recorded events whose name starts with the prefix, in the order they
  // were sent; rfind with position 0 matches at the start of the name only.
  std::vector<engine::RecordingAnalyticsService::Event> TutorialEvents() const {
    std::vector<engine::RecordingAnalyticsService::Event> found;
    for (const auto& event : first->events()) {
      if (event.name.rfind("Tutorial.", 0) == 0) found.push_back(event);
    }
    return found;
  }
};

// Of the four steps two may report: step 1 of Main and the step of Shop. The second Main step opts
// out by itself, and Silent never had analytics switched on. A context event also carries the main
// branch's step and the wave index.
TEST_F(StepAnalyticsTest, AShownStepReportsItsBranchAndPlace) {
  TutorialAPI::Instance()->SetCurrentWaveIndex(2);
  MakeRunner();
  auto* main = MakeBranch("Main", tutorial::TutorialType::Main, true);
  main->sendAnalytics = true;
  auto* mainStep = AddStep(main, 1);
  AddStep(main, 2)->ignoreAnalytics = true;
  auto* context = MakeBranch("Shop", tutorial::TutorialType::Context, false);
  context->sendAnalytics = true;
  AddStep(context, 1);
  auto* silent = MakeBranch("Silent", tutorial::TutorialType::Context, false);
  AddStep(silent, 1);
  StartTutorial();
  Complete(mainStep);
  StepFrames(3);
  // Ends the main branch, which leaves it without a current step; the Shop event sent after this
  // therefore carries -1 as MainTutorialStep.
  Complete(main->currentStep());
  StepFrames(3);

  const auto events = TutorialEvents();
  ASSERT_EQ(events.size(), 2u) << "an ignored step and a branch without analytics send nothing";
  const std::string scene = engine::SceneManager::GetActiveScene()->name();
  EXPECT_EQ(events[0].name, "Tutorial.Main");
  EXPECT_EQ(events[0].parameters,
            (engine::AnalyticsParameters{{"Step", 1.0}, {"MainTutorialCompleted", 0LL}, {"sceneName", scene}}));
  EXPECT_EQ(events[1].name, "Tutorial.Shop");
  EXPECT_EQ(events[1].parameters, (engine::AnalyticsParameters{{"Step", 1.0},
                                                               {"MainTutorialCompleted", 0LL},
                                                               {"MainTutorialStep", -1LL},
                                                               {"waveId", 2LL},
                                                               {"sceneName", scene}}))
      << "the main branch has no current step after its last";
}

}  // namespace
