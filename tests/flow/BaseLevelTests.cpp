// The home base: pending coins are booked on the backend before they count as standard coins,
// the tutorial hears that the player is back, the leaderboard and the completed missions
// follow, and the static checks raise the task engine's progress and queue level-up rewards.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/BaseLevel.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/PlayerTaskManager.h"
#include "seams/TutorialAPI.h"
#include "tests/support/AnalyticsFixture.h"

namespace {

// A store whose backend answers when the test says so.
class ScriptedBackend : public EmptyPlayerDataConroller {
 public:
  // The fixture points this at its own call list, and the overrides below write through it
  // unchecked, so it must be set before a frame can run the base. The store, the task engine and
  // the respawn listener share that one list, which is how the tests compare the order of calls
  // across them.
  std::vector<std::string>* calls = nullptr;
  int backendPendingCoins = 0;  // what the inventory refresh brings
  // Empty until the base asks for a booking, so has_value() also tells whether one was requested.
  // The test ends the wait with SetResult or SetException.
  std::optional<engine::TaskCompletionSource<void>> booking;
  engine::TaskCompletionSource<void> login;

  engine::Task<void> AuthenticatedTask() override { return login.Task(); }
  engine::Task<void> RefreshInventoryTask() override {
    calls->push_back("refresh inventory");
    // The amount is written before the completed task is returned, so a caller that awaits the
    // refresh reads the new value. A test therefore sets backendPendingCoins: a value put straight
    // into PendingCoins would be overwritten here.
    PendingCoins.SetValue(backendPendingCoins);
    return engine::CompletedTask();
  }
  engine::Task<void> UnfinishedLevelsReward() override {
    calls->push_back("book unfinished levels");
    // A fresh source replaces the one of an earlier call, and its task stays open, which holds the
    // base between the request and the answer.
    booking.emplace();
    return booking->Task();
  }
  engine::Task<void> UpdateLeaderboard() override {
    calls->push_back("leaderboard");
    return engine::CompletedTask();
  }
};

class RecordingTasks : public PlayerTaskManager {
 public:
  std::vector<std::string>* calls = nullptr;
  void OnActivateStatus() override { calls->push_back("activate status"); }
  void OnEnterName() override { calls->push_back("enter name"); }
  // The count becomes part of the entry, so one list comparison checks both the number and its
  // place in the order.
  void OnCompleteMission(int count) override { calls->push_back("missions " + std::to_string(count)); }
};

class BaseLevelTest : public testsupport::AnalyticsTest {
 protected:
  // Replaces a store that already exists with the scripted one. The step after Destroy lets the
  // old store go before the new one is added, so the code under test does not meet two of them.
  BaseLevelTest() {
    if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
    Step();
    engine::GameObject* keep = engine::GameObject::Create("Kept");
    player = keep->AddComponent<ScriptedBackend>();
    player->calls = &calls();
    // The tutorial event goes into the same list as the backend calls, so a test can check that it
    // follows the booking and comes before the leaderboard.
    TutorialAPI::Instance()->Events.BaseRespawn.Add([this] { calls().push_back("base respawn"); });
  }
  // The event list and the two static hooks outlive the fixture, while the functions stored in
  // them capture the fixture or locals of a test. Left in place, they would be called with
  // dangling references by a later test.
  ~BaseLevelTest() override {
    TutorialAPI::Instance()->Events.BaseRespawn.Clear();
    BaseLevel::RewardQueue = nullptr;
    BaseLevel::AwardPlayer = nullptr;
  }

  // The task engine is optional: a test that does not call this runs the base without one. It sits
  // on its own object so that a table row can destroy it separately.
  RecordingTasks* AddTasks() {
    auto* tasks = engine::GameObject::Create("Tasks")->AddComponent<RecordingTasks>();
    tasks->calls = &calls();
    return tasks;
  }

  // One step runs the base's start up to its wait for the login. The caller opens the login
  // afterwards, so it can check what happened before it.
  BaseLevel* OpenBase() {
    auto* base = engine::GameObject::Create("LVL_BASE")->AddComponent<BaseLevel>();
    Step();
    return base;
  }

  // Without this key the base skips the inventory refresh, the booking and the respawn event, and
  // goes on to the leaderboard and the mission count.
  void ArenaCompleted() { player->TutorialMainState.MutableValue().Add("TutorialArenaCompleted"); }

  ScriptedBackend* player = nullptr;
};

TEST_F(BaseLevelTest, PendingCoinsCountAsStandardOnlyOnceTheBackendBookedThem) {
  ArenaCompleted();
  AddTasks();
  player->StandardCoins.SetValue(100);
  player->backendPendingCoins = 30;
  // The mission count is the sum over the scenes: 2 + 1 + 0 = 3. The scene with 0 completions adds
  // nothing.
  player->CompletedMaps.SetValue({{"LVL_CITY", 2}, {"LVL_SWAMP", 1}, {"LVL_HARBOUR", 0}});

  BaseLevel* base = OpenBase();
  EXPECT_EQ(BaseLevel::instance.get(), base);
  EXPECT_TRUE(calls().empty()) << "nothing before the login";

  player->login.SetResult();
  StepFrames(2);
  EXPECT_EQ(calls(), (std::vector<std::string>{"refresh inventory", "book unfinished levels"}));
  // While the backend has not answered, the coins shown are the ones it holds.
  EXPECT_EQ(player->StandardCoins.Value(), 100);
  EXPECT_EQ(player->PendingCoins.Value(), 30);

  // Only this answer moves the coins: 100 + 30 gives 130 standard coins and the pending ones drop
  // to 0. The respawn event, the leaderboard and the count follow in that order.
  player->booking->SetResult();
  StepFrames(2);
  EXPECT_EQ(player->StandardCoins.Value(), 130);
  EXPECT_EQ(player->PendingCoins.Value(), 0);
  // A scene completed twice counts twice.
  EXPECT_EQ(calls(), (std::vector<std::string>{"refresh inventory", "book unfinished levels", "base respawn",
                                               "leaderboard", "missions 3"}));
  EXPECT_TRUE(base->started().IsCompleted());

  // The base keeps listening after its start, so a changed map list reports the new sum, 3 + 1 =
  // 4, without the base being opened again.
  player->CompletedMaps.SetValue({{"LVL_CITY", 3}, {"LVL_SWAMP", 1}});
  EXPECT_EQ(calls().back(), "missions 4");
}

// Takes the same path as the successful booking up to the open request, then fails it. The amounts
// of 100 and 30 must stay apart, since coins moved before the answer would show up here as 130 and
// 0.
TEST_F(BaseLevelTest, AFailedBookingKeepsTheCoinsAsTheyWereAndEndsTheStart) {
  ArenaCompleted();
  AddTasks();
  player->StandardCoins.SetValue(100);
  player->backendPendingCoins = 30;
  OpenBase();
  player->login.SetResult();
  StepFrames(2);

  player->booking->SetException(std::make_exception_ptr(std::runtime_error("backend down")));
  StepFrames(2);
  EXPECT_EQ(player->StandardCoins.Value(), 100);
  EXPECT_EQ(player->PendingCoins.Value(), 30);
  // Neither the base event, the leaderboard nor the mission count follow a failed step.
  EXPECT_EQ(calls(), (std::vector<std::string>{"refresh inventory", "book unfinished levels"}));
  // The failure ends the start but is not swallowed: its message has to reach the log as an error.
  EXPECT_TRUE(HasLog(engine::LogType::Error, "backend down"));
}

// Neither row books anything, for different reasons. Before the arena the refresh itself is
// skipped, so the 30 coins never reach the store; after it the refresh runs and brings 0, which
// leaves nothing to book.
TEST_F(BaseLevelTest, TheTutorialArenaAndThePendingCoinsDecideWhatIsBooked) {
  struct Case {
    const char* name;
    bool arenaCompleted;
    int pending;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"before the tutorial arena", false, 30, {"leaderboard", "missions 0"}},
      {"no pending coins", true, 0, {"refresh inventory", "base respawn", "leaderboard", "missions 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls().clear();
    player->TutorialMainState.MutableValue() = {};
    if (c.arenaCompleted) ArenaCompleted();
    player->backendPendingCoins = c.pending;
    // The previous row completed its login source. A new one makes the next base wait again, and
    // the emptied booking keeps the has_value() check about this row alone.
    player->login = {};
    player->booking.reset();
    RecordingTasks* tasks = AddTasks();
    BaseLevel* base = OpenBase();
    player->login.SetResult();
    StepFrames(2);
    EXPECT_EQ(calls(), c.expected);
    EXPECT_FALSE(player->booking.has_value());
    // The old base still listens to the store and the old task engine still writes to the list.
    // Both are destroyed, and the step lets that take effect before the next row adds its own.
    engine::Destroy(base->gameObject());
    engine::Destroy(tasks->gameObject());
    Step();
  }
}

// The leaderboard does not depend on the task engine, so it is still updated. The name preference
// is set to 1, which would raise "enter name" if an engine were present, so the unchanged list
// shows that the check copes without one.
TEST_F(BaseLevelTest, WithoutATaskEngineTheCountIsDropped) {
  OpenBase();
  player->login.SetResult();
  StepFrames(2);
  EXPECT_EQ(calls(), (std::vector<std::string>{"leaderboard"}));
  BaseLevel::CheckFreeStatus();
  engine::PlayerPrefs::SetInt("PlayerNameEdited", 1);
  BaseLevel::CheckNameEdited();
  EXPECT_EQ(calls(), (std::vector<std::string>{"leaderboard"}));
}

// No base is opened here: the checks are static and need only the store, the preference and a task
// engine. The free status is reported while its container key is absent. The name is reported for
// the value 1, but not for 0 or 2.
TEST_F(BaseLevelTest, TheStaticChecksRaiseTaskProgress) {
  AddTasks();
  struct Case {
    const char* name;
    std::vector<std::string> containers;
    int nameEdited;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a free status not taken, the name not edited", {"other"}, 0, {"activate status"}},
      {"the free status taken, the name edited", {"tutorial_silver_status_1"}, 1, {"enter name"}},
      {"a name preference of another value", {"tutorial_silver_status_1"}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls().clear();
    player->TutorialContainers.MutableValue() = {};
    for (const std::string& key : c.containers) player->TutorialContainers.MutableValue().Add(key);
    engine::PlayerPrefs::SetInt("PlayerNameEdited", c.nameEdited);
    BaseLevel::CheckFreeStatus();
    BaseLevel::CheckNameEdited();
    EXPECT_EQ(calls(), c.expected);
  }
}

// Level 3 is already queued as a level-up, so of the pending levels 3, 4 and 4 only level 4 is
// awarded, and once. The queue grows from two entries to three, and the reward comes from the
// configured level: 4 * 100 = 400 money.
TEST_F(BaseLevelTest, OnlyLevelRewardsNotYetQueuedAreAwarded) {
  auto* config = engine::GameObject::Create("Config")->AddComponent<PlayerConfig>();
  for (int level : {3, 4}) config->playerLevels.push_back({.level = level, .rewards = {.money = level * 100}});
  PlayerConfig::RewardQueue queue;
  queue.AddReward({.type = PlayerConfig::RewardType::LevelUp, .id = 3});
  // A task reward of the same id is no level-up reward.
  queue.AddReward({.type = PlayerConfig::RewardType::TaskComplete, .id = 4});
  BaseLevel::RewardQueue = &queue;
  // The hook queues the reward at once. That is what lets the check find the first 4 already
  // queued when it reaches the second one.
  BaseLevel::AwardPlayer = [&](PlayerConfig::RewardType type, PlayerConfig::Reward reward, bool lootbox, int id) {
    queue.AddReward({.type = type, .id = id, .reward = reward, .showLootbox = lootbox});
  };

  player->PendingRewardLevels.SetValue(std::vector<int>{3, 4, 4});
  BaseLevel::CheckPendingRewards();

  ASSERT_EQ(queue.rewards.size(), 3u);
  const PlayerConfig::TypedReward& awarded = queue.rewards.back();
  EXPECT_EQ(awarded.type, PlayerConfig::RewardType::LevelUp);
  EXPECT_EQ(awarded.id, 4);
  EXPECT_EQ(awarded.reward.money, 400);
  EXPECT_TRUE(awarded.showLootbox);

  // Nothing pending, or no list at all: nothing is awarded.
  for (std::optional<std::vector<int>> levels :
       {std::optional<std::vector<int>>{}, std::optional(std::vector<int>{})}) {
    player->PendingRewardLevels.SetValue(levels);
    BaseLevel::CheckPendingRewards();
    EXPECT_EQ(queue.rewards.size(), 3u);
  }
}

}  // namespace
