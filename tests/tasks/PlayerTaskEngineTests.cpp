/*
 * Runs the task engine frame by frame against a store in memory and checks which tasks it draws,
 * how it sorts, saves and reports them, and what a claim pays. A test first edits the templates,
 * the settings and the stored document, then calls Start, reports progress through the engine's
 * hooks and lets Sync pass 1.5 seconds of game time (6 frames of 0.25), more than the one second
 * between syncs. The store is shared with the engine, so a test can read what was saved or put
 * another task list in its place. A sync needs a change to act on, so tests that swap the list
 * also report some progress.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/PlayerConfig.h"
#include "flow/BaseLevel.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Random.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/PlayerTaskManager.h"
#include "tasks/PlayerTaskEngine.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/tasks/MemoryTaskStore.h"

namespace {

using Template = PlayerConfig::PlayerTaskDataItem;

// The defaults leave nothing to chance: minimum and maximum are equal, which gives a target of 5,
// 100 money and 10 xp, and the level window of 1 to 99 holds the fixture's player at level 3.
Template Make(std::string type, int order, int targetMin = 5, int targetMax = 5, int money = 100, int xp = 10,
              PlayerConfig::IntRange level = {.min = 1, .max = 99}) {
  Template item;
  item.type = std::move(type);
  item.unlockConditions = {.level = level, .order = order};
  item.progressRange = {.startValue = 0, .targetRange = {.min = targetMin, .max = targetMax}};
  item.rewardRange = {.money = {.min = money, .max = money}, .xp = {.min = xp, .max = xp}, .adMultiplier = 2.5f};
  return item;
}

using MemoryStore = testsupport::MemoryTaskStore;

class PlayerTaskEngineTest : public testsupport::AnalyticsTest {
 protected:
  PlayerTaskEngineTest() {
    // A fixed seed makes the draws repeatable; tests about randomness seed again themselves.
    engine::Random::Generator().seed(7);
    engine::GameObject* holder = engine::GameObject::Create("Managers");
    player = holder->AddComponent<EmptyPlayerDataConroller>();
    player->ExperienceData.SetValue(RPGController::ExperienceData{.level = 3});
    config = holder->AddComponent<PlayerConfig>();
    config->playerTaskData.emplace();
    // At most two tasks are active at a time unless a test raises the maximum, and many expected
    // lists below depend on that.
    config->playerTaskData->settings.tasksCount = {.min = 1, .max = 2};
    updates = PlayerTaskEngine::onUpdateTasks.Add([this] { ++updateCount; });
    // Rewards land in the fixture's queue, where a test can read the amounts. The hook is static
    // and captures this fixture, as does the update handler above.
    BaseLevel::AwardPlayer = [this](PlayerConfig::RewardType type, PlayerConfig::Reward reward, bool lootbox, int id) {
      queue.AddReward({.type = type, .id = id, .reward = reward, .showLootbox = lootbox});
    };
  }
  ~PlayerTaskEngineTest() override {
    // Both hooks outlive the fixture, so they are taken back here; otherwise a later test would
    // call into a destroyed object.
    PlayerTaskEngine::onUpdateTasks.Remove(updates);
    BaseLevel::AwardPlayer = nullptr;
  }

  // The engine, started and past its first sync.
  PlayerTaskEngine* Start() {
    engine = engine::GameObject::Create("Tasks")->AddComponent<PlayerTaskEngine>();
    // The store has to be in place before the first frame. The frame after it lets the new
    // component start before the configuration is announced, and the last one runs the first sync.
    engine->store = store;
    Step();
    config->onConfigLoaded.Invoke();
    Step();
    return engine;
  }
  // Keeps the engine's own order, so comparing the result checks the sorting as well as the
  // choice.
  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    for (const auto& task : engine->activeTasks()) types.push_back(task->type);
    return types;
  }
  // Throws when the type is not active, so a missing task ends the test with its name. Look the
  // task up again after a sync instead of keeping the reference, since the sync may bring in
  // another list.
  PlayerConfig::ActiveTask& Task(const std::string& type) {
    for (const auto& task : engine->activeTasks()) {
      if (task->type == type) return *task;
    }
    throw std::logic_error("no task " + type);
  }
  // Past the next sync check.
  void Sync() { StepFrames(6, 0.25f); }

  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  EmptyPlayerDataConroller* player = nullptr;
  PlayerConfig* config = nullptr;
  PlayerTaskEngine* engine = nullptr;
  PlayerConfig::RewardQueue queue;
  int updateCount = 0;
  int updates = 0;
};

TEST_F(PlayerTaskEngineTest, TutorialTasksComeInOrderAndTheNextUnlocksOnceOneIsClaimed) {
  // Listed out of order on purpose: the two places go to orders 1 and 2, and order 3 has to wait.
  config->playerTaskData->tutorial = {Make("enter_your_name", 3), Make("complete_zombie_kills", 1),
                                      Make("buy_weapon", 2)};
  Start();
  ASSERT_TRUE(engine->IsInitialized());
  EXPECT_EQ(Types(), (std::vector<std::string>{"complete_zombie_kills", "buy_weapon"}));
  EXPECT_FALSE(Task("buy_weapon").hasLootboxReward);
  EXPECT_EQ(store->document.activeTasks.size(), 2u) << "the first sync saves what it drew";

  // Five kills reach the default target of 5.
  for (int i = 0; i < 5; ++i) engine->OnZombieKilled();
  Task("complete_zombie_kills").ClaimReward(false);
  EXPECT_EQ(store->claims, (std::vector<std::pair<std::string, bool>>{{"complete_zombie_kills", false}}));
  EXPECT_EQ(store->document.completedTutorialTasks, std::vector<std::string>{"complete_zombie_kills"});
  Sync();
  // The claim freed one place and made 1 the largest finished order. Order 2 is still active, so
  // order 3 takes the free place.
  EXPECT_EQ(Types(), (std::vector<std::string>{"buy_weapon", "enter_your_name"}));

  // Every tutorial type done and nothing global: no tutorial task is drawn again.
  Task("buy_weapon").ClaimReward(false);
  Task("enter_your_name").ClaimReward(false);
  Sync();
  // The largest finished order is now 3 and no template lies above it, so both places stay empty.
  EXPECT_TRUE(Types().empty());
}

struct LockCase {
  const char* name;
  std::vector<Template> tutorial;
  std::vector<std::string> completed;  // recorded as finished
  std::vector<std::string> expected;
};

class TaskUnlockTest : public PlayerTaskEngineTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(TaskUnlockTest, OnlyOpenTemplatesAreDrawn) {
  const LockCase& c = GetParam();
  config->playerTaskData->tutorial = c.tutorial;
  store->document.completedTutorialTasks = c.completed;
  Start();
  EXPECT_EQ(Types(), c.expected);
}

// A template is open when its order is above the largest finished one and its level window holds
// the player's level, 3. Finishing "a" of order 2 therefore shuts out order 1 and leaves order 3.
// With nothing finished the bound is 0, which order 0 does not exceed. A target range of 0 to 3 is
// refused for its minimum, although its maximum could be reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskUnlockTest,
    ::testing::Values(
        LockCase{
            "LevelWindowExcludesThePlayer", {Make("a", 1, 5, 5, 1, 1, {.min = 4, .max = 9}), Make("b", 2)}, {}, {"b"}},
        LockCase{"OrderNotAboveTheLargestDone", {Make("a", 2), Make("b", 1), Make("c", 3)}, {"a"}, {"c"}},
        LockCase{"RecordedTypesWithoutTemplateCountAsZero", {Make("a", 1), Make("b", 2)}, {"gone"}, {"a", "b"}},
        LockCase{"OrderZeroIsNeverATutorialTask", {Make("a", 0), Make("b", 1)}, {}, {"b"}},
        LockCase{"TargetOfZeroOrLessIsRefused", {Make("a", 1, 0, 3), Make("b", 2, -2, -2), Make("c", 3)}, {}, {"c"}}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerTaskEngineTest, TemplateWithoutAReachableTargetIsRefusedWithOneLineAcrossSyncs) {
  config->playerTaskData->tutorial = {Make("broken", 1, 0, 0)};
  // The held task fills one of the two places, so the sync has a reason to look at the broken
  // template each time.
  store->document.activeTasks = nlohmann::json::array({PlayerConfig::ActiveTask{.type = "held0"}});
  Start();
  for (int i = 1; i <= 3; ++i) {
    // Progress on the held task is the change that makes the next check sync; seeing the replaced
    // list afterwards proves that it did.
    engine->AddTaskProgress("held" + std::to_string(i - 1), 1);
    store->document.activeTasks = nlohmann::json::array({PlayerConfig::ActiveTask{.type = "held" + std::to_string(i)}});
    Sync();
    EXPECT_EQ(Types(), std::vector<std::string>{"held" + std::to_string(i)}) << "a sync ran with a free place";
  }
  // The template was met by the first sync and three later ones, four in all, yet is reported
  // once.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "The task broken has a target of 0 or less"), 1);
}

TEST_F(PlayerTaskEngineTest, MissingSettingsGiveNoTasksAndOneErrorWhileTheSyncGoesOn) {
  config->playerTaskData.reset();
  Start();
  EXPECT_TRUE(engine->IsInitialized());
  EXPECT_TRUE(Types().empty());
  EXPECT_EQ(updateCount, 1) << "the views still hear the sync";
  EXPECT_TRUE(HasLog(engine::LogType::Log, "Loaded 0 active tasks"));
  EXPECT_EQ(logs().Count(engine::LogType::Error, "The player tasks have no settings"), 1);
}

TEST_F(PlayerTaskEngineTest, GlobalTasksAreDrawnAtRandomWithoutRepeatsOnceTheTutorialIsDone) {
  // One place is held by buy_weapon, so two are drawn from the three other types, which allows
  // three different pairs.
  config->playerTaskData->settings.tasksCount.max = 3;
  config->playerTaskData->tutorial = {Make("enter_your_name", 1)};
  config->playerTaskData->global = {Make("complete_zombie_kills", 0), Make("complete_missions", 0),
                                    Make("complete_missions_boss", 1), Make("buy_weapon", 2)};
  // With the one tutorial type recorded as finished, the global pool is used. The orders 1 and 2
  // in that pool lock nothing.
  store->document.completedTutorialTasks = std::vector<std::string>{"enter_your_name"};
  std::set<std::vector<std::string>> drawn;
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    engine::Random::Generator().seed(seed);
    store->document.activeTasks = nlohmann::json::array({PlayerConfig::ActiveTask{.type = "buy_weapon"}});
    if (engine == nullptr) {
      Start();
    } else {
      engine->AddTaskProgress("buy_weapon", 1);
      Sync();
    }
    std::vector<std::string> types = Types();
    ASSERT_EQ(types.size(), 3u);
    std::set<std::string> distinct(types.begin(), types.end());
    EXPECT_EQ(distinct.size(), 3u) << "no type twice";
    EXPECT_EQ(std::count(types.begin(), types.end(), "buy_weapon"), 1) << "an active type is not drawn";
    for (const auto& task : engine->activeTasks()) EXPECT_TRUE(task->hasLootboxReward) << task->type;
    // Sorted so that the set tells apart which types were drawn, not the order they came in.
    std::sort(types.begin(), types.end());
    drawn.insert(types);
  }
  EXPECT_GT(drawn.size(), 1u) << "the draw is random";
}

TEST_F(PlayerTaskEngineTest, TargetsAndRewardsComeFromTheirRanges) {
  config->playerTaskData->tutorial = {Make("a", 1, 5, 10), Make("b", 2, 5, 5)};
  Template& ranged = config->playerTaskData->tutorial[0];
  // Make gives a fixed amount of money; widening the range here lets the checks below test both of
  // its ends.
  ranged.rewardRange.money = {.min = 10, .max = 20};
  std::set<int> targets;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    engine::Random::Generator().seed(seed);
    store->document.activeTasks = nlohmann::json::array();  // taken as a new list
    if (engine == nullptr) {
      Start();
    } else {
      engine->AddTaskProgress("a", 0);
      // The task drawn last time stands at 0, so a value of 1 is a change, and the next sync then
      // reads the emptied list and draws again.
      engine->SetTaskProgress("a", 1);
      Sync();
    }
    const PlayerConfig::ActiveTask& a = Task("a");
    targets.insert(a.progress.targetValue);
    EXPECT_GE(a.reward.money, 10);
    EXPECT_LT(a.reward.money, 20);
    EXPECT_FLOAT_EQ(a.reward.adMultiplier, 2.5f);
    EXPECT_EQ(Task("b").progress.targetValue, 5);
  }
  // The upper end is left out: 5 to 10 gives 5 to 9. A range with equal ends, as for "b", still
  // gives that value.
  EXPECT_EQ(targets, (std::set<int>{5, 6, 7, 8, 9}));
}

TEST_F(PlayerTaskEngineTest, ProgressIsSyncedOnceASecondOfGameTimeAndOnlyWhenChanged) {
  config->playerTaskData->tutorial = {Make("complete_zombie_kills", 1, 10, 10), Make("reach_power_level_2", 2, 2, 2)};
  Start();
  // Counted from here because the first sync has already saved once and told the views.
  const int saves = store->saves;
  const int shown = updateCount;
  StepFrames(120);
  EXPECT_EQ(store->saves, saves) << "nothing changed";

  // The idle frames have used up the wait, so these kills are saved in the very next frame, both
  // in one save.
  engine->OnZombieKilled();
  engine->OnZombieKilled();
  Step();
  EXPECT_EQ(Task("complete_zombie_kills").progress.currentValue, 2);
  EXPECT_EQ(store->saves, saves + 1);
  EXPECT_EQ(updateCount, shown + 1);

  // These 30 frames stay inside the new wait and the 40 after them pass its end, so 30 kills cost
  // a single save.
  for (int frame = 0; frame < 30; ++frame) {
    engine->OnZombieKilled();
    Step();
  }
  EXPECT_EQ(store->saves, saves + 1) << "the kills within the second wait";
  StepFrames(40);
  EXPECT_EQ(store->saves, saves + 2);
  // 2 and 30 kills make 32, well past the target of 10: progress is not cut off at the target.
  EXPECT_EQ(store->document.activeTasks[0]["progress"]["currentValue"], 32);

  engine->OnReachPowerLevel(3);  // 3 of 2: completed
  // The time scale is shared by the whole process. The check before it is put back is an EXPECT,
  // so a failure there still reaches the reset.
  engine::Time::SetTimeScale(0.f);
  StepFrames(120);
  EXPECT_EQ(store->saves, saves + 2) << "game time stands still";
  engine::Time::SetTimeScale(1.f);
  StepFrames(70);
  EXPECT_EQ(store->saves, saves + 3);
  EXPECT_TRUE(Task("reach_power_level_2").IsCompleted());

  engine->SetTaskProgress("reach_power_level_2", 3);  // the value it has
  StepFrames(120);
  EXPECT_EQ(store->saves, saves + 3);
}

struct SortCase {
  const char* name;
  std::vector<int> current;  // of the tasks "t0", "t1", … with a target of 4
  std::vector<std::string> expected;
};

class TaskSortTest : public PlayerTaskEngineTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(TaskSortTest, TasksSortByWhatIsLeftAndAreNumbered) {
  const SortCase& c = GetParam();
  // As many places as stored tasks, so none is left over for a draw.
  config->playerTaskData->settings.tasksCount.max = static_cast<int>(c.current.size());
  store->document.activeTasks = nlohmann::json::array();
  for (std::size_t i = 0; i < c.current.size(); ++i) {
    PlayerConfig::ActiveTask task{.type = "t" + std::to_string(i)};
    task.progress = {.startValue = 0, .targetValue = 4, .currentValue = c.current[i]};
    store->document.activeTasks.push_back(task);
  }
  Start();
  EXPECT_EQ(Types(), c.expected);
  for (std::size_t i = 0; i < engine->activeTasks().size(); ++i) EXPECT_EQ(engine->activeTasks()[i]->orderNum, i + 1);
}

// The expected orders fit a key of what is left divided by the target in whole numbers. Of 4, a
// current value of 0 gives 4/4 = 1, values from 1 to 4 give 0, and 8 gives -4/4 = -1; lower keys
// come first and equal ones keep the stored order. So 3, 1 and 2 all have key 0 and stay as they
// were.
INSTANTIATE_TEST_SUITE_P(Cases, TaskSortTest,
                         ::testing::Values(SortCase{"UntouchedLast", {0, 1, 0}, {"t1", "t0", "t2"}},
                                           SortCase{"EqualKeysKeepTheirOrder", {3, 1, 2}, {"t0", "t1", "t2"}},
                                           SortCase{"TwiceTheTargetFirst", {0, 4, 8}, {"t2", "t1", "t0"}}),
                         [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerTaskEngineTest, StoredTaskWithATargetOfZeroSortsWithoutDividing) {
  PlayerConfig::ActiveTask broken{.type = "broken"};
  PlayerConfig::ActiveTask fresh{.type = "fresh"};
  fresh.progress = {.startValue = 0, .targetValue = 3, .currentValue = 0};
  // The broken task is stored second and expected first, so the result also shows that the sort
  // took place.
  store->document.activeTasks = nlohmann::json::array({fresh, broken});
  Start();
  EXPECT_EQ(Types(), (std::vector<std::string>{"broken", "fresh"}));
}

TEST_F(PlayerTaskEngineTest, CompletionIsReportedOnceUntilATaskOfTheTypeIsClaimed) {
  config->playerTaskData->tutorial = {Make("buy_weapon", 1, 1, 1)};
  Start();
  // Adds one for each recorded event of that name, as a true comparison counts as 1.
  auto completions = [this] {
    int count = 0;
    for (const auto& event : first->events()) count += event.name == "PlayerTask.Completed";
    return count;
  };
  engine->OnBuyWeapon();
  Sync();
  engine->OnZombieKilled();
  // 2 of 1 is a real change on a task already complete, so another sync has something to save but
  // no second completion to report.
  engine->SetTaskProgress("buy_weapon", 2);
  Sync();
  EXPECT_EQ(completions(), 1);
  // The mark of the reported completion is kept in PlayerPrefs under the task's type.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("buy_weapon"), 1);
}

struct ClaimCase {
  const char* name;
  bool gold;
  bool advert;
  int expectedCoins;
  int expectedXp;
};

class TaskClaimTest : public PlayerTaskEngineTest, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(TaskClaimTest, ClaimIsPaidByTheBackendAndQueued) {
  const ClaimCase& c = GetParam();
  config->playerTaskData->global = {Make("complete_missions", 0, 1, 1, 101, 10)};
  store->document.tutorialTasksCompleted = true;
  // An empty list, not a missing one: the tutorial counts as done with no type recorded, so the
  // last check can show that claiming a global task adds none.
  store->document.completedTutorialTasks = std::vector<std::string>{};
  if (c.gold) player->GoldStatusExpiration = std::chrono::system_clock::now() + std::chrono::hours(1);
  Start();
  // A boss mission also counts as a mission of any kind, which completes the target of 1.
  engine->OnMissionCompleted({.GameMode = "Boss"});
  Task("complete_missions").ClaimReward(c.advert);
  EXPECT_EQ(store->claims, (std::vector<std::pair<std::string, bool>>{{"complete_missions", c.advert}}));
  // Stops the test here if nothing was queued, since the lines below read the first entry.
  ASSERT_EQ(queue.rewards.size(), 1u);
  EXPECT_EQ(queue.rewards[0].type, PlayerConfig::RewardType::TaskComplete);
  EXPECT_EQ(queue.rewards[0].reward.money, c.expectedCoins);
  EXPECT_EQ(queue.rewards[0].reward.xp, c.expectedXp);
  EXPECT_TRUE(queue.rewards[0].showLootbox);
  EXPECT_EQ(queue.rewards[0].reward.paymentId, "payment-1") << "the window's video names this payment";
  EXPECT_TRUE(store->document.activeTasks.empty());
  EXPECT_FALSE(store->document.completedTutorialTasks->size()) << "a global task is no tutorial task";
}

// The advert multiplies money and xp by 2.5 and drops the fraction: 101 gives 252.5, so 252, and
// 10 xp gives 25. Gold doubles the money alone, after that cut: 252 gives 504, where doubling
// first would give 505.
INSTANTIATE_TEST_SUITE_P(Cases, TaskClaimTest,
                         ::testing::Values(ClaimCase{"Plain", false, false, 101, 10},
                                           ClaimCase{"Advert", false, true, 252, 25},
                                           ClaimCase{"GoldAdvert", true, true, 504, 25},
                                           ClaimCase{"Gold", true, false, 202, 10}),
                         [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

// The refused task comes back with its progress, not as a fresh draw of its template.
TEST_F(PlayerTaskEngineTest, UnpaidClaimBringsTheTaskBackWithItsProgress) {
  config->playerTaskData->tutorial = {Make("enter_your_name", 1, 1, 1)};
  Start();
  // Refused only from here on, after the task has been drawn.
  store->pays = false;
  engine->OnEnterName();
  Task("enter_your_name").ClaimReward(false);
  // No frame is needed in between, because the store's answer is finished when the claim gets it.
  EXPECT_EQ(Types(), std::vector<std::string>{"enter_your_name"});
  EXPECT_TRUE(queue.rewards.empty());
  // A tutorial type is recorded as finished only once its claim is paid; recorded earlier, a
  // refused task would be locked for good.
  EXPECT_FALSE(store->document.completedTutorialTasks);
  Sync();
  EXPECT_EQ(Types(), std::vector<std::string>{"enter_your_name"});
  // A fresh draw of the template would stand at 0 of 1, so being complete tells the returned task
  // from a new one.
  EXPECT_TRUE(Task("enter_your_name").IsCompleted()) << "the progress was lost";
  store->pays = true;
  Task("enter_your_name").ClaimReward(false);
  EXPECT_EQ(queue.rewards.size(), 1u) << "the task returned is claimed as before";
}

TEST_F(PlayerTaskEngineTest, HookCallersReachTheEngineThroughTheSeam) {
  // Four places for four templates, so all are active whatever the random draw picks.
  config->playerTaskData->settings.tasksCount.max = 4;
  config->playerTaskData->global = {Make("complete_missions", 0), Make("complete_missions_boss", 0),
                                    Make("complete_missions_clearing", 0), Make("reach_power_level_10", 0)};
  store->document.completedTutorialTasks = std::vector<std::string>{};
  Start();
  PlayerTaskManager* hooks = PlayerTaskManager::instance();
  ASSERT_EQ(hooks, engine);
  hooks->OnMissionCompleted({.GameMode = "Boss"});
  hooks->OnReachPowerLevel(3);
  EXPECT_EQ(Task("complete_missions").progress.currentValue, 1);
  EXPECT_EQ(Task("complete_missions_boss").progress.currentValue, 1);
  EXPECT_EQ(Task("complete_missions_clearing").progress.currentValue, 0);
  // The power level is set as the value, not added as one step; 3 is still below the default
  // target of 5.
  EXPECT_EQ(Task("reach_power_level_10").progress.currentValue, 3);
}

TEST_F(PlayerTaskEngineTest, MissionsOfTheExperienceControllerAreCounted) {
  // Made before the engine starts, so that the engine finds it and can listen to its missions.
  auto* rpg = engine::GameObject::Create("RPG")->AddComponent<RPGController>();
  config->playerTaskData->global = {Make("complete_missions", 0), Make("complete_missions_supplies", 0)};
  store->document.completedTutorialTasks = std::vector<std::string>{};
  Start();
  rpg->MissionCompleted.Invoke({.GameMode = "Supplies"});
  EXPECT_EQ(Task("complete_missions").progress.currentValue, 1);
  EXPECT_EQ(Task("complete_missions_supplies").progress.currentValue, 1);
  // Destroy takes effect with the frame that follows, hence the step before the event is raised
  // again. A handler left behind would then run on a destroyed engine.
  engine::Destroy(engine->gameObject());
  Step();
  rpg->MissionCompleted.Invoke({.GameMode = "Supplies"});  // no engine any more: nothing to reach
}

// The local mirror's task configuration: readable, with a task of every counted kind.
TEST(MirrorTaskConfiguration, HoldsEveryCountedKindWithReachableTargets) {
  std::ifstream file(std::string(TARNBY_ASSETS) + "/mirror/tarnby/1.0.0/1/PlayerTasksConfig.json");
  ASSERT_TRUE(file);
  const auto data = nlohmann::json::parse(file).get<PlayerConfig::PlayerTaskData>();
  EXPECT_GT(data.settings.tasksCount.max, 0);
  std::set<std::string> types;
  // The two pools are visited through pointers, which avoids copying them; a type may be in either
  // one.
  for (const auto* pool : {&data.tutorial, &data.global}) {
    for (const Template& item : *pool) {
      types.insert(item.type);
      // The engine refuses a template whose smallest target is 0 or less, so such an entry would
      // never become a task.
      EXPECT_GT(item.progressRange.targetRange.min, 0) << item.type;
    }
  }
  for (const char* type :
       {"complete_zombie_kills", "complete_missions", "complete_missions_boss", "complete_missions_clearing",
        "complete_missions_samples", "complete_missions_supplies", "complete_missions_tutorial",
        "complete_first_mission", "complete_second_mission", "enter_your_name", "buy_weapon", "activate_status",
        "reach_power_level_2", "reach_power_level_10"}) {
    EXPECT_TRUE(types.contains(type)) << type;
  }
  // Has to be an ASSERT, as reading the front of an empty list is undefined.
  ASSERT_FALSE(data.tutorial.empty());
  EXPECT_EQ(data.tutorial.front().type, "complete_zombie_kills") << "the road's first task is counted in a match";
}

}  // namespace
