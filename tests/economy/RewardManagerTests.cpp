// The reward queue on the manual clock: the manager looks every 0.5 s whether the home base is
// idle (a tutorial runner with no step in process, the base's controller, no lobby, no reward
// window) and then shows the next reward in a window of its own, one at a time; a level's reward
// is shown once a run.

#include "economy/RewardManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/BaseLevel.h"
#include "foundations/MatchSelection.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Task.h"
#include "seams/AbstractUIManager.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/TutorialManager.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/StateReset.h"

namespace {

// A frame of the manual clock that adds up exactly: a check every 5 frames (0.625 s).
constexpr float kFrame = 0.125f;
// Four frames make exactly 0.5 s, yet the next look falls on the fifth. The idle test holds this
// down: nothing is shown after four frames, and the window comes with one more.
constexpr int kFramesPerCheck = 5;

// A runner whose step in process the test sets.
class TestTutorialRunner : public Tutorial::TutorialManager {
 public:
  bool stepInProcess = false;
  bool IsAnyStepProcessingNow(const engine::Component*) const override { return stepInProcess; }
};

// Completes the window's task when it goes, however.
class GoneSignal : public engine::Component {
 public:
  // Has to be set right after the component is added, because OnDestroy uses it without a check.
  std::shared_ptr<engine::TaskCompletionSource<void>> gone;
  // Back click and destruction complete the same source, so the second of them must be a harmless
  // try and not a second completion.
  void OnDestroy() override { gone->TrySetResult(); }
};

// The window manager's reward window as a plain dialog the test closes; it keeps the reward
// each window showed.
class TestWindows : public AbstractUIManager {
 public:
  // Copies of the rewards in the order their windows opened; its size is what Shown() counts.
  std::vector<PlayerConfig::TypedReward> shown;
  engine::Ref<AbstractDialog> window;
  bool fails = false;

  // Destroying the dialog is enough to finish the window's task, because the GoneSignal on the
  // same object completes it.
  void Close() {
    if (window) engine::Destroy(window->gameObject());
  }

 protected:
  void Init() override {}
  engine::Task<OneButtonDialogRef> InstanseOneButtonDialog(std::string, std::string, std::string,
                                                           std::function<void()>) override {
    return engine::FromResult(OneButtonDialogRef());
  }
  engine::Task<void> InstanseRewardWindow() override {
    // Thrown before the current reward is taken or a window made, so whatever the test finds
    // cleared afterwards was cleared by the manager.
    if (fails) throw std::runtime_error("No window: the template UI/RewardWindow is missing");
    // The reward is copied before the reset on the next line, which marks it as taken by this
    // window.
    if (RewardManager::currentReward) shown.push_back(*RewardManager::currentReward);
    RewardManager::currentReward.reset();
    auto* dialog = engine::GameObject::Create("RewardWindow", transform())->AddComponent<AbstractDialog>();
    window = engine::Ref<AbstractDialog>(dialog);
    // The manager treats a live window here as a reason to wait, which keeps rewards to one at a
    // time.
    RewardManager::openWindow = window;
    auto closed = std::make_shared<engine::TaskCompletionSource<void>>();
    dialog->OnBackClick = [closed] { closed->TrySetResult(); };
    dialog->gameObject()->AddComponent<GoneSignal>()->gone = closed;
    // The task stays pending until the dialog is clicked back or destroyed, so whoever awaits it
    // waits for the window's whole life.
    return closed->Task();
  }
};

// The reward state and the lobby flag are static and outlive a test, so one test's lobby or shown
// levels would otherwise hold back the rewards of the next.
void ResetRewards() {
  RewardManager::ResetRun();
  MatchSelection::LobbyIsActive = false;
}

PlayerConfig::Reward Coins(int money, int xp = 0) {
  PlayerConfig::Reward reward;
  reward.money = money;
  reward.xp = xp;
  return reward;
}

class RewardManagerTest : public testsupport::EngineTest {
 protected:
  // Builds an idle base: store and window manager on one object, a tutorial runner and the base's
  // controller. The reward manager is left out, so that a test can queue rewards or make the base
  // busy before the first look.
  RewardManagerTest() {
    RewardManager::Install();
    managers = engine::GameObject::Create("Managers");
    managers->AddComponent<EmptyPlayerDataConroller>();
    windows = managers->AddComponent<TestWindows>();
    runner = engine::GameObject::Create("Tutorial")->AddComponent<TestTutorialRunner>();
    base = engine::GameObject::Create("[BaseLevel]")->AddComponent<BaseLevel>();
    // A frame of zero length runs the start of the new objects without moving the clock.
    Step(0.f);  // the base has started
  }

  // The manager, placed after the scene is set up; its first look is at its first frame.
  RewardManager* Place() { return engine::GameObject::Create("Rewards")->AddComponent<RewardManager>(); }

  void Frames(int count) { StepFrames(count, kFrame); }
  int Shown() const { return static_cast<int>(windows->shown.size()); }

  engine::GameObject* managers = nullptr;
  TestWindows* windows = nullptr;
  TestTutorialRunner* runner = nullptr;
  BaseLevel* base = nullptr;
  testsupport::StateReset<ResetRewards> reset;
};

// Every value except Nothing is a single condition that must hold the queue back on its own.
enum class Busy { Nothing, TutorialStep, Lobby, NoBaseLevel, NoRunner, WindowOpen };

struct IdleCase {
  const char* name;
  Busy busy;
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }

// Runs the same wait once per condition, with everything else idle, so a failing case names the
// condition the manager missed.
class RewardIdleTest : public RewardManagerTest, public ::testing::WithParamInterface<IdleCase> {
 protected:
  // Puts the condition in place (`on`) or takes it away.
  void SetBusy(bool on) {
    switch (GetParam().busy) {
      case Busy::Nothing:
        break;
      case Busy::TutorialStep:
        runner->stepInProcess = on;
        break;
      case Busy::Lobby:
        MatchSelection::LobbyIsActive = on;
        break;
      case Busy::NoBaseLevel:
        if (on) {
          engine::Destroy(base->gameObject());
        } else {
          // The new controller is not stored in the fixture, whose base member still refers to the
          // destroyed one, so nothing may go through that member from here on. The same holds for
          // the runner in the next case.
          engine::GameObject::Create("[BaseLevel]")->AddComponent<BaseLevel>();
        }
        break;
      case Busy::NoRunner:
        if (on) {
          engine::Destroy(runner->gameObject());
        } else {
          engine::GameObject::Create("Tutorial")->AddComponent<TestTutorialRunner>();
        }
        break;
      case Busy::WindowOpen:
        if (on) {
          // This window is made directly and not through the window manager, so it does not enter
          // the shown list and the count still starts at 0.
          RewardManager::openWindow = engine::Ref<AbstractDialog>(
              engine::GameObject::Create("Other", windows->transform())->AddComponent<AbstractDialog>());
        } else {
          engine::Destroy(RewardManager::openWindow->gameObject());
        }
        break;
    }
  }
};

TEST_P(RewardIdleTest, TheNextRewardWaitsForTheFirstLookAtAnIdleBase) {
  SetBusy(true);
  // Lets destroyed objects go and new ones start before the manager exists, so its first look
  // already meets the condition.
  Step(0.f);
  RewardManager::AwardPlayer(PlayerConfig::RewardType::TaskComplete, Coins(100, 20), true, -1);
  Place();
  Frames(1);  // the first look, at once
  // The idle case ends here: its reward is shown at the first look, and there is no condition to
  // take away.
  if (GetParam().busy == Busy::Nothing) {
    ASSERT_EQ(Shown(), 1);
    EXPECT_EQ(windows->shown[0].reward.money, 100);
    EXPECT_TRUE(RewardManager::RewardQueue.rewards.empty());
    return;
  }
  // Looks fall on frames 1, 6 and 11, so the condition is lifted right after a look. Four more
  // frames reach frame 15 with nothing shown, and frame 16 brings the window.
  Frames(2 * kFramesPerCheck);  // two more looks
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(RewardManager::RewardQueue.rewards.size(), 1u) << "the queue keeps its reward";
  SetBusy(false);
  Frames(kFramesPerCheck - 1);
  EXPECT_EQ(Shown(), 0) << "not before the next look";
  Frames(1);
  ASSERT_EQ(Shown(), 1);
  EXPECT_TRUE(RewardManager::RewardQueue.rewards.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, RewardIdleTest,
    ::testing::Values(IdleCase{"Idle", Busy::Nothing}, IdleCase{"TutorialStepInProcess", Busy::TutorialStep},
                      IdleCase{"InTheLobby", Busy::Lobby}, IdleCase{"NoBaseLevel", Busy::NoBaseLevel},
                      IdleCase{"NoTutorialRunner", Busy::NoRunner}, IdleCase{"AWindowIsOpen", Busy::WindowOpen}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RewardManagerTest, PendingLevelsAreQueuedOnceAndShownInOrderOneWindowAtATime) {
  auto* config = managers->AddComponent<PlayerConfig>();
  // The amounts repeat the level number, 300 for 3 and 400 for 4, so a reward matched to the wrong
  // level would show.
  config->playerLevels = {{.level = 3, .rewards = Coins(300)}, {.level = 4, .rewards = Coins(400)}};
  PlayerDataController::Instanse()->PendingRewardLevels.SetValue(std::vector<int>{3, 4});
  BaseLevel::CheckPendingRewards();
  BaseLevel::CheckPendingRewards();  // both are queued already
  ASSERT_EQ(RewardManager::RewardQueue.rewards.size(), 2u);
  Place();
  Frames(1);
  ASSERT_EQ(Shown(), 1);
  EXPECT_EQ(windows->shown[0].type, PlayerConfig::RewardType::LevelUp);
  EXPECT_EQ(windows->shown[0].id, 3);
  EXPECT_EQ(windows->shown[0].reward.money, 300);
  EXPECT_TRUE(windows->shown[0].showLootbox);
  // Fifteen frames hold three looks, and each of them must find the first window still open.
  Frames(3 * kFramesPerCheck);
  EXPECT_EQ(Shown(), 1) << "one window at a time";
  windows->Close();
  // Exactly one look falls into these five frames, so the second window is the work of the look
  // right after the closing.
  Frames(kFramesPerCheck);
  ASSERT_EQ(Shown(), 2) << "the next look after the first window closed";
  EXPECT_EQ(windows->shown[1].id, 4);
  EXPECT_EQ(windows->shown[1].reward.money, 400);
}

// The looks fall on frames 1, 6, 11 and 16. The first shows level 3, the second takes its repeat
// off the queue and shows nothing, and the last two show one task reward each. The two task
// rewards are identical and share the id -1, which must not make the second count as shown.
TEST_F(RewardManagerTest, ALevelAlreadyShownThisRunIsTakenAndDroppedButTaskRewardsAreNever) {
  Place();
  RewardManager::AwardPlayer(PlayerConfig::RewardType::LevelUp, Coins(300), true, 3);
  Frames(1);
  ASSERT_EQ(Shown(), 1);
  windows->Close();
  RewardManager::AwardPlayer(PlayerConfig::RewardType::LevelUp, Coins(300), true, 3);
  RewardManager::AwardPlayer(PlayerConfig::RewardType::TaskComplete, Coins(50), false, -1);
  RewardManager::AwardPlayer(PlayerConfig::RewardType::TaskComplete, Coins(50), false, -1);
  Frames(kFramesPerCheck);
  // A dropped level uses up its look: the manager does not go on to the next reward in the same
  // one, so two are left in the queue.
  EXPECT_EQ(Shown(), 1) << "the look that took the shown level showed nothing";
  EXPECT_EQ(RewardManager::RewardQueue.rewards.size(), 2u);
  for (int task = 0; task < 2; ++task) {
    Frames(kFramesPerCheck);
    // The window is closed after each look, as an open one would keep the second task reward
    // waiting.
    windows->Close();
  }
  ASSERT_EQ(Shown(), 3);
  EXPECT_EQ(windows->shown[1].type, PlayerConfig::RewardType::TaskComplete);
  EXPECT_EQ(windows->shown[2].type, PlayerConfig::RewardType::TaskComplete);
}

TEST_F(RewardManagerTest, AWindowThatCannotOpenLeavesTheLevelToBeShownWhenItIsQueuedAgain) {
  Place();
  // Makes the window manager throw, which the manager has to turn into a log line and survive.
  windows->fails = true;
  RewardManager::AwardPlayer(PlayerConfig::RewardType::LevelUp, Coins(300), true, 3);
  Frames(1);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "The reward window was not opened"));
  // The window never took the reward, so the manager must clear it itself.
  EXPECT_FALSE(RewardManager::currentReward);
  windows->fails = false;
  // The same level again: it is shown this time because a failed opening does not count as shown,
  // unlike a level whose window did open.
  RewardManager::AwardPlayer(PlayerConfig::RewardType::LevelUp, Coins(300), true, 3);
  Frames(kFramesPerCheck);
  ASSERT_EQ(Shown(), 1);
  EXPECT_EQ(windows->shown[0].id, 3);
}

TEST_F(RewardManagerTest, TheManagerOfTheScenesIsFoundAndKeptAcrossSceneLoads) {
  EXPECT_EQ(RewardManager::instance(), nullptr);
  RewardManager* placed = Place();
  EXPECT_EQ(RewardManager::instance(), placed);
  // The reference turns false once its object is destroyed, so it can tell after the load whether
  // the manager is still alive, which the raw pointer cannot.
  engine::Ref<RewardManager> kept(placed);
  // An empty scene, so a manager found after the load can only be the one placed before it.
  engine::SceneManager::RegisterScene("Elsewhere", [](engine::Scene&) {});
  engine::SceneManager::LoadScene("Elsewhere");
  // Gives the load a few frames to take effect before the checks.
  StepFrames(3);
  EXPECT_TRUE(kept) << "it outlives the scene it was found in";
  EXPECT_EQ(RewardManager::instance(), kept.get());
}

}  // namespace
