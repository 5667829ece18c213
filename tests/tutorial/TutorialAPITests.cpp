/*
 * Tests three parts of the tutorial: the facade that pauses play and grants containers, the
 * registry that adds step parts by name, and the timed check of AbstractState. A pause shows in
 * two places, the lock list of a PlayerInputController and the global time scale, so the facade
 * tests read both. The registry tests look at the object a part was added to. The state tests save
 * keys, start a runner where the case asks for one, and then count the checks while frames pass.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/PlayerInputController.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/tutorial/TutorialFixture.h"
#include "tutorial/TutorialAPIHooks.h"

namespace {

using tutorialtest::TutorialTest;

class FacadeTest : public TutorialTest {
 protected:
  // The facade's pause reaches the controller through the hook installed here. A test that does
  // without this helper has to install the hook itself.
  PlayerInputController* MakeInput() {
    tutorial::InstallTutorialControlLock();
    return engine::GameObject::Create("[Input]")->AddComponent<PlayerInputController>();
  }
};

TEST_F(FacadeTest, PauseLocksOncePerCallAndUnlocksOneAtATime) {
  PlayerInputController* input = MakeInput();
  TutorialAPI* facade = TutorialAPI::Instance();
  facade->SetPause(true);
  EXPECT_FALSE(input->CanControl());
  EXPECT_EQ(engine::Time::timeScale(), 0.f);
  // Locks are counted and the time scale is not. The facade's entries go from 1 to 2 here, back to
  // 1 at the first unpause and to 0 at the second, while the scale is already 1 after the first
  // unpause.
  facade->SetPause(true);
  facade->SetPause(false);
  EXPECT_FALSE(input->CanControl()) << "the facade is still in the lock list once";
  EXPECT_EQ(engine::Time::timeScale(), 1.f);
  facade->SetPause(false);
  EXPECT_TRUE(input->CanControl());
}

TEST_F(FacadeTest, UnpausingWithoutAPauseTakesNoOtherOwnersLock) {
  PlayerInputController* input = MakeInput();
  auto* window = engine::GameObject::Create("window")->AddComponent<engine::Component>();
  // The window is a second owner in the lock list. Its entry has to survive an unpause by the
  // facade, which has no entry of its own.
  input->DisableControl(window);
  // A half is neither the paused nor the normal scale, so the 1 read below shows that unpausing
  // sets the scale outright and does not depend on an earlier pause.
  engine::Time::SetTimeScale(0.5f);
  TutorialAPI::Instance()->SetPause(false);
  EXPECT_FALSE(input->CanControl());
  EXPECT_EQ(engine::Time::timeScale(), 1.f);
}

TEST_F(FacadeTest, WithoutAControllerThePauseOnlyStopsGameTime) {
  tutorial::InstallTutorialControlLock();
  TutorialAPI::Instance()->SetPause(true);
  EXPECT_EQ(engine::Time::timeScale(), 0.f);
  TutorialAPI::Instance()->SetPause(false);
  EXPECT_EQ(engine::Time::timeScale(), 1.f);
}

TEST_F(FacadeTest, ADisabledFacadeReleasesItsLockButLeavesGameTime) {
  PlayerInputController* input = MakeInput();
  TutorialAPI* facade = TutorialAPI::Instance();
  facade->SetPause(true);
  facade->SetEnabled(false);
  EXPECT_TRUE(input->CanControl());
  EXPECT_EQ(engine::Time::timeScale(), 0.f);
  // The scale is global and disabling the facade left it at 0, so the test puts it back by hand.
  engine::Time::SetTimeScale(1.f);
}

using tutorialtest::GrantingStore;

TEST_F(FacadeTest, GrantsAskTheStoreForTheirContainers) {
  auto* store = engine::GameObject::Create("store")->AddComponent<GrantingStore>();
  // The checks below read this store, so it has to be the current instance before the facade is
  // asked.
  ASSERT_EQ(PlayerDataController::Instanse(), store);
  TutorialAPI* facade = TutorialAPI::Instance();
  EXPECT_FALSE(facade->CanGetMoneyToBuyMap());
  // The map's id is left out on purpose: its query has to stay false while the other two turn
  // true.
  store->TutorialContainers.MutableValue().Add("tutorial_money_to_buy_weapon");
  store->TutorialContainers.MutableValue().Add("tutorial_silver_status_1");
  EXPECT_FALSE(facade->CanGetMoneyToBuyMap());
  EXPECT_TRUE(facade->CanGetMoneyToBuyWeapon());
  EXPECT_TRUE(facade->CanGetFreeStatus());

  engine::Task<bool> map = facade->GetMoneyToBuyMap();  // not owned: asked all the same
  engine::Task<bool> weapon = facade->GetMoneyToBuyWeapon();
  engine::Task<bool> status = facade->GetFreeStatus();
  // Ids are recorded in call order, so this also pins which id belongs to which grant.
  EXPECT_EQ(store->opened, (std::vector<std::string>{"tutorial_money_to_buy_map", "tutorial_money_to_buy_weapon",
                                                     "tutorial_silver_status_1"}));
}

TEST_F(FacadeTest, TheOfflineStoreGrantsNothing) {
  engine::Task<bool> status = TutorialAPI::Instance()->GetFreeStatus();
  // The result is read without stepping a frame, so the task has to be finished when it is
  // returned.
  ASSERT_TRUE(status.IsCompleted());
  EXPECT_FALSE(status.Result());
}

// ---------------------------------------------------------------------------------------------
// The kinds of the steps' parts, by name.

class StepPartKindsTest : public TutorialTest {
 protected:
  // Kinds are kept per base class and not per test. Without the clear, a name registered by one
  // test would still be known in the next.
  ~StepPartKindsTest() override { tutorial::StepPartKinds<tutorial::AbstractTrigger>::Clear(); }
};

TEST_F(StepPartKindsTest, AKindRegisteredByNameIsAddedByName) {
  using Triggers = tutorial::StepPartKinds<tutorial::AbstractTrigger>;
  Triggers::RegisterKind<tutorialtest::TestTrigger>("TestTrigger");
  auto* object = engine::GameObject::Create("step");
  tutorial::AbstractTrigger* made = Triggers::Add(*object, "TestTrigger");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<tutorialtest::TestTrigger*>(made), nullptr);
  EXPECT_EQ(made->gameObject(), object);
  EXPECT_TRUE(Triggers::Has("TestTrigger"));
  EXPECT_FALSE(tutorial::StepPartKinds<tutorial::AbstractEventListener>::Has("TestTrigger"))
      << "each base has its own kinds";
}

TEST_F(StepPartKindsTest, AnUnknownKindAddsNothingAndSaysWhich) {
  auto* object = engine::GameObject::Create("step");
  // An unregistered name gives null and leaves the object as it was, so callers have to check the
  // pointer. The log quotes the name that was asked for.
  EXPECT_EQ(tutorial::StepPartKinds<tutorial::AbstractTrigger>::Add(*object, "WaveStartedTrigger"), nullptr);
  EXPECT_TRUE(object->GetComponent<tutorial::AbstractTrigger>() == nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "\"WaveStartedTrigger\""));
}

// ---------------------------------------------------------------------------------------------
// The state checks of the scene's tutorial objects.

class RecordingState : public tutorial::AbstractState {
 public:
  std::vector<bool> checks;

 protected:
  void DoCheck(bool state) override { checks.push_back(state); }
};

struct StateCase {
  std::string name;
  bool runner;
  bool completed;
  std::vector<tutorial::AbstractState::CheckItem> items;
  bool expected;
};

class StateCheckTest : public TutorialTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateCheckTest, ChecksTheSavedKeysAndTheCurrentStep) {
  const StateCase& c = GetParam();
  // Saved before the runner starts, because the branch takes its starting step from the saved
  // keys.
  MainKeys().Add("Step1Completed");
  if (c.completed) MainKeys().Add("TutorialCompleted");
  if (c.runner) {
    MakeRunner();
    auto* main = MakeBranch("Main", tutorial::TutorialType::Main, true);
    AddStep(main, 1);
    AddStep(main, 2);
    StartTutorial();  // step 2 is current
  }
  auto* state = engine::GameObject::Create("object")->AddComponent<RecordingState>();
  state->checkStates = c.items;
  // With this off, a completed tutorial gives false even if an item matches, as the
  // CompletedTutorial case shows.
  state->activateTargetIfTutorialComplete = false;
  Step();
  ASSERT_FALSE(state->checks.empty());
  EXPECT_EQ(state->checks.back(), c.expected);
  const auto count = state->checks.size();
  StepFrames(15);  // a quarter of a second
  EXPECT_EQ(state->checks.size(), count) << "checked twice a second";
  // 35 frames make about 0.58 s in all, past the half second but short of a full one, hence
  // exactly one more check.
  StepFrames(20);
  EXPECT_EQ(state->checks.size(), count + 1);
}

using Item = tutorial::AbstractState::CheckItem;
using tutorial::CheckType;

// Without a runner the check passes, while with a runner an empty item list fails. One passing
// item is enough: in AnyItemPasses step 9 is not current, but the inverse of its unsaved key is
// true.
INSTANTIATE_TEST_SUITE_P(
    States, StateCheckTest,
    ::testing::Values(
        StateCase{"NoRunner", false, false, {}, true},
        StateCase{"CompletedTutorial", true, true, {{"Step1Completed"}}, false},
        StateCase{"NoItems", true, false, {}, false}, StateCase{"KeySaved", true, false, {{"Step1Completed"}}, true},
        StateCase{"KeyNotSaved", true, false, {{"Step5Completed"}}, false},
        StateCase{"InverseOfASavedKey", true, false, {{"Step1Completed", CheckType::StepCompleted, true}}, false},
        StateCase{"CurrentStep", true, false, {{"Step2", CheckType::StepEquals}}, true},
        StateCase{"AnyItemPasses",
                  true,
                  false,
                  {{"Step9", CheckType::StepEquals}, {"Step9Completed", CheckType::StepCompleted, true}},
                  true}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

}  // namespace
