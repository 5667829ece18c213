// The progression configuration: its two documents, the opened maps and modes, the task and
// reward records, and the auto-shoot preference.

#include <gtest/gtest.h>

#include <limits>

#include "content/PlayerConfig.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/PlayerPrefs.h"
#include "tests/content/ContentFixture.h"

using engine::LogType;

namespace contenttest {
namespace {

// Levels 2 and 4 have no entry, which lets tests ask for a level between two entries:
// GetLevelReward(2) takes the fallback, and level 4 opens just what level 3 does. Tests also reach
// level 3 by position, as playerLevels[1], so adding an entry in front of it breaks them.
const char* kLevels = R"([
  {"level": 1, "rewards": {"money": 10, "maps": [{"scene": "LVL_A", "gameModes": ["Clearing"]}]}},
  {"level": 3, "rewards": {"xp": 30, "maps": [{"scene": "LVL_B", "gameModes": ["Boss", "Samples"]}],
                           "boosters": [{"type": "booster_antideath", "count": 2}],
                           "status": {"type": "gold", "time": {"days": 7}}, "features": ["shop"]}},
  {"level": 5, "rewards": {"maps": [{"scene": "LVL_C", "gameModes": ["Clearing"]}]}}
])";

// The pools stand here as daily, global, tutorial, while GetPlayerTasksAll is expected to give
// global, daily, tutorial. The different order shows that the joined list follows the method's own
// order and not the document's. The global and tutorial tasks carry only a type, so the other keys
// of a task may be missing.
const char* kTasks = R"({
  "settings": {"tasksCount": {"min": 2, "max": 4}},
  "daily": [{"type": "complete_zombie_kills", "unlockConditions": {"level": {"min": 1, "max": 9}, "order": 2},
             "progressRange": {"startValue": 0, "targetRange": {"min": 10, "max": 20}},
             "rewardRange": {"money": {"min": 5, "max": 9}, "adMultiplier": 2.0},
             "localization": {"nameTag": "Tasks.Kills", "descrTag": "Tasks.Kills.Descr"}}],
  "global": [{"type": "complete_missions"}],
  "tutorial": [{"type": "first_steps"}]
})";

class PlayerConfigTest : public ContentTest {
 protected:
  // The preferences are shared by the whole process. Reloading them on both sides of a test keeps
  // the autoshoot value that one test stores from deciding another's result, and gives the
  // auto-shoot test the defaults it begins with.
  PlayerConfigTest() { engine::PlayerPrefs::ReloadForTests(); }
  ~PlayerConfigTest() override { engine::PlayerPrefs::ReloadForTests(); }

  PlayerConfig* Place() { return engine::GameObject::Create("PlayerConfig")->AddComponent<PlayerConfig>(); }
  // A configuration holding the level rewards above, for a player of `level`.
  PlayerConfig* AtLevel(int level) {
    // The levels are assigned straight to the component, so tests built on this helper need no
    // mirror, no login and no waiting. Only the level rewards are filled in; the task document
    // stays absent, which the fallback test relies on.
    PlayerConfig* config = Place();
    config->playerLevels = nlohmann::json::parse(kLevels).get<std::vector<PlayerConfig::LevelItem>>();
    PlayerDataController::Instanse()->ExperienceData.SetValue(RPGController::ExperienceData{.level = level});
    return config;
  }
  // Only the type and the progress are set. A test that claims a reward fills in task.reward
  // itself.
  static PlayerConfig::ActiveTask Task(int start, int target, int current) {
    PlayerConfig::ActiveTask task;
    task.type = "kills";
    task.progress = {.startValue = start, .targetValue = target, .currentValue = current};
    return task;
  }
};

TEST_F(PlayerConfigTest, BothDocumentsLoadAndTheConfigIsReadyOnlyAfterLogin) {
  EXPECT_EQ(PlayerConfig::instanse(), nullptr);  // never made by code
  AddMirror();
  WriteConfig(0, "PlayerLevelRewardsConfig.json", kLevels);
  WriteConfig(0, "PlayerTasksConfig.json", kTasks);
  // The pending login has to exist before StartConfigs so that it is the controller Instanse()
  // returns. The assertion below checks this, because with another controller the LogIn call would
  // not be the one the configuration waits for.
  auto* login = engine::GameObject::Create("PlayerDataController")->AddComponent<PendingLogin>();
  StartConfigs();
  ASSERT_EQ(PlayerDataController::Instanse(), login);
  PlayerConfig* config = Place();
  EXPECT_EQ(PlayerConfig::instanse(), config);
  int raised = 0;
  // The handler is added before any frame is stepped, so the event cannot be raised unseen.
  // Counting the calls rather than setting a flag would also show an event raised too early.
  config->onConfigLoaded.Add([&] { ++raised; });

  // A value in playerTaskData shows that the task document has been read. The five frames after it
  // give the configuration the chance to announce itself without a login, which it must not take.
  ASSERT_TRUE(WaitFor([&] { return config->playerTaskData.has_value(); }));
  StepFrames(5, 0.f);
  EXPECT_EQ(raised, 0);
  login->LogIn();
  ASSERT_TRUE(WaitFor([&] { return raised == 1; }));
  EXPECT_TRUE(config->Loaded());

  // This is an ASSERT because the next line indexes the vector, and reading past its end would be
  // undefined behaviour instead of a plain failure.
  ASSERT_EQ(config->playerLevels.size(), 3u);
  const PlayerConfig::Reward& third = config->playerLevels[1].rewards;
  EXPECT_EQ(third.xp, 30);
  EXPECT_EQ(third.money, 0);  // missing keys read as nothing
  EXPECT_EQ(third.boosters.at(0).count, 2);
  EXPECT_EQ(third.status.type, "gold");
  EXPECT_EQ(third.status.time.days, 7);
  EXPECT_EQ(third.features, std::vector<std::string>{"shop"});
  EXPECT_EQ(config->GetPlayerTasksMinCount(), 2);
  EXPECT_EQ(config->GetPlayerTasksMaxCount(), 4);
  const auto& daily = config->GetPlayerDailyTasks()->at(0);
  EXPECT_EQ(daily.unlockConditions.order, 2);
  EXPECT_EQ(daily.progressRange.targetRange.max, 20);
  EXPECT_FLOAT_EQ(daily.rewardRange.adMultiplier, 2.f);
  EXPECT_EQ(daily.localization.nameTag, "Tasks.Kills");
  std::vector<std::string> all;
  for (const auto& item : config->GetPlayerTasksAll()) all.push_back(item.type);
  EXPECT_EQ(all, (std::vector<std::string>{"complete_missions", "complete_zombie_kills", "first_steps"}));
}

TEST_F(PlayerConfigTest, ADocumentThatDoesNotParseEndsTheLoadingWithAnError) {
  struct Case {
    const char* what;
    const char* levels;
    const char* tasks;
    const char* logged;
  };
  // The first text is not JSON at all, the second is valid JSON of the wrong kind, and the third
  // pairs good levels with bad tasks, so the logged name must be that of the document at fault.
  const Case cases[] = {
      {"levels not JSON", "[{", kTasks, "PlayerLevelRewardsConfig.json can't be read"},
      {"levels not an array", R"({"level": 1})", kTasks, "PlayerLevelRewardsConfig.json can't be read"},
      {"tasks of the wrong shape", kLevels, R"({"daily": 5})", "PlayerTasksConfig.json can't be read"},
  };
  AddMirror();
  StartConfigs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConfig(0, "PlayerLevelRewardsConfig.json", c.levels);
    WriteConfig(0, "PlayerTasksConfig.json", c.tasks);
    // The first two cases expect the same message. Without clearing the log, the second would be
    // satisfied at once by the error the first one left.
    logs().Clear();
    PlayerConfig* config = Place();
    int raised = 0;
    config->onConfigLoaded.Add([&] { ++raised; });
    ASSERT_TRUE(WaitFor([&] { return HasLog(LogType::Error, c.logged); }));
    // The error alone does not prove that loading stopped. These frames would let a late
    // onConfigLoaded show itself.
    StepFrames(5, 0.f);
    EXPECT_EQ(raised, 0);
    EXPECT_FALSE(config->Loaded());
    engine::Destroy(config->gameObject());
    Step(0.f);
  }
}

TEST_F(PlayerConfigTest, OpenedScenesAndModesAreThoseOfEveryLevelUpToThePlayers) {
  struct Case {
    int level;
    std::set<std::string> opened;
  };
  // Level 0 lies below the first entry and opens nothing, level 4 has no entry and keeps what
  // level 3 opened, and level 9 lies past the last entry and opens everything. A key is the scene
  // followed by the mode, so LVL_B with Boss gives LVL_BBoss.
  const Case cases[] = {
      {0, {}},
      {1, {"LVL_AClearing"}},
      {3, {"LVL_AClearing", "LVL_BBoss", "LVL_BSamples"}},
      {4, {"LVL_AClearing", "LVL_BBoss", "LVL_BSamples"}},
      {9, {"LVL_AClearing", "LVL_BBoss", "LVL_BSamples", "LVL_CClearing"}},
  };
  PlayerConfig* config = AtLevel(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // One configuration serves all the cases, so the opened set has to follow the current
    // experience value and may not be fixed when the component is made.
    PlayerDataController::Instanse()->ExperienceData.SetValue(RPGController::ExperienceData{.level = c.level});
    EXPECT_EQ(config->GetOpenedSceneModes(), c.opened);
  }
  PlayerDataController::Instanse()->ExperienceData.SetValue(RPGController::ExperienceData{.level = 3});
  EXPECT_TRUE(config->MissionIsAvaliable({.Scene = "LVL_B", .GameMode = "Boss"}));
  EXPECT_FALSE(config->MissionIsAvaliable({.Scene = "LVL_C", .GameMode = "Clearing"}));
  // Keys are plain concatenations: scene A with mode BC is scene AB with mode C.
  config->playerLevels = {{.level = 1, .rewards = {.maps = {{.scene = "A", .gameModes = {"BC"}}}}}};
  // The player is still at level 3 here, so the new level 1 entry counts. Both pairs give the key
  // "ABC", which means scene names and modes must be chosen so that no two pairs join to the same
  // text.
  EXPECT_TRUE(config->MissionIsAvaliable({.Scene = "AB", .GameMode = "C"}));
  // Before the experience record is known nothing is opened by level.
  PlayerDataController::Instanse()->ExperienceData.SetValue(std::nullopt);
  EXPECT_TRUE(config->GetOpenedSceneModes().empty());
}

TEST_F(PlayerConfigTest, MissingLevelsAndPoolsHaveDefinedFallbacks) {
  PlayerConfig* config = AtLevel(1);
  EXPECT_EQ(config->GetLevelReward(3).xp, 30);
  // A level without an entry gives an empty reward and a warning, not an error, so callers can use
  // the result without checking it.
  PlayerConfig::Reward none = config->GetLevelReward(2);
  EXPECT_EQ(none.money, 0);
  EXPECT_TRUE(none.maps.empty());
  EXPECT_TRUE(HasLog(LogType::Warning, "No level reward for level 2"));
  // No task document yet.
  EXPECT_EQ(config->GetPlayerTasksMinCount(), 0);
  EXPECT_EQ(config->GetPlayerTasksMaxCount(), 0);
  // A single pool is a null pointer until the task document is there, while the joined list below
  // is merely empty. Callers of the pool getters therefore have to test for null.
  EXPECT_EQ(config->GetPlayerDailyTasks(), nullptr);
  EXPECT_EQ(config->GetPlayerTutorialTasks(), nullptr);
  EXPECT_EQ(config->GetPlayerGlobalTasks(), nullptr);
  EXPECT_TRUE(config->GetPlayerTasksAll().empty());
}

TEST_F(PlayerConfigTest, TasksCountUpOrDown) {
  struct Case {
    int start, target, current;
    bool completed;
  };
  // The direction comes from comparing start and target. From 0 to 10 the task is complete at 10
  // or more, and from 10 to 0 at 0 or less. With start and target both 5, a value of 5 completes
  // it but 6 does not, so equal ends do not follow the upward rule.
  const Case cases[] = {
      {0, 10, 9, false}, {0, 10, 10, true}, {0, 10, 12, true}, {10, 0, 1, false},
      {10, 0, 0, true},  {10, 0, -3, true}, {5, 5, 5, true},   {5, 5, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " -> " << c.target << " at " << c.current);
    EXPECT_EQ(Task(c.start, c.target, c.current).IsCompleted(), c.completed);
  }
  // Both ends of the level range are included: 2 and 5 pass, 1 and 6 do not. The second argument
  // must stay below order, so with order 3 a value of 2 passes and 3 is refused.
  PlayerConfig::UnlockConditions unlock{.level = {.min = 2, .max = 5}, .order = 3};
  EXPECT_TRUE(unlock.IsUnlocked(2, 2));
  EXPECT_TRUE(unlock.IsUnlocked(5, 0));
  EXPECT_FALSE(unlock.IsUnlocked(1, 0));
  EXPECT_FALSE(unlock.IsUnlocked(6, 0));
  EXPECT_FALSE(unlock.IsUnlocked(3, 3));
}

TEST_F(PlayerConfigTest, AClaimedRewardIsMultipliedForAnAdvertAndMarksTheTaskNewAgain) {
  PlayerConfig::ActiveTask task = Task(0, 10, 10);
  task.reward = {.money = 15, .xp = 7, .boosters = {{.type = "booster_antideath", .count = 1}}, .adMultiplier = 1.5f};
  std::vector<PlayerConfig::Reward> paid;
  task.onGetReward.Add([&](PlayerConfig::ActiveTask& from, const PlayerConfig::Reward& reward) {
    EXPECT_EQ(&from, &task);
    paid.push_back(reward);
  });
  EXPECT_TRUE(task.IsNewTask());
  task.SetTaskWatched();
  EXPECT_FALSE(task.IsNewTask());

  // Both claims pay, and the second starts from the task's own 15 and 7, not from the 22 and 10
  // the first one paid. The paid copy of the multiplied claim has its adMultiplier set to 0.
  task.ClaimReward(true);
  task.ClaimReward(false);
  ASSERT_EQ(paid.size(), 2u);
  EXPECT_EQ(paid[0].money, 22);  // 22.5 truncated
  EXPECT_EQ(paid[0].xp, 10);     // 10.5 truncated
  EXPECT_EQ(paid[0].boosters.at(0).count, 1);
  EXPECT_EQ(paid[0].adMultiplier, 0.f);
  EXPECT_EQ(paid[1].money, 15);
  EXPECT_EQ(paid[1].xp, 7);
  EXPECT_TRUE(task.IsNewTask());
  EXPECT_EQ(task.reward.money, 15);  // the task's own reward is unchanged
}

TEST_F(PlayerConfigTest, AMultiplierThatOverflowsTheRewardIsNotApplied) {
  // 15 times 1e30 does not fit an int, and converting such a float is undefined behaviour in C++,
  // so the range has to be checked before the conversion. With -2 the product, -30, would fit but
  // is refused too. NaN makes every ordered comparison false, so a check that only looks for
  // values too large or too small would let it through.
  for (float multiplier :
       {1e30f, -2.f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    PlayerConfig::ActiveTask task;
    task.type = "complete_zombie_kills";
    task.reward = {.money = 15, .xp = 7, .adMultiplier = multiplier};
    std::vector<PlayerConfig::Reward> paid;
    task.onGetReward.Add(
        [&](PlayerConfig::ActiveTask&, const PlayerConfig::Reward& reward) { paid.push_back(reward); });
    // Each multiplier must log its own error, so the one from the round before is removed first.
    logs().Clear();
    task.ClaimReward(true);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].money, 15) << multiplier;
    EXPECT_EQ(paid[0].xp, 7) << multiplier;
    EXPECT_TRUE(HasLog(engine::LogType::Error, "is out of range; the reward is paid without it")) << multiplier;
  }
}

TEST_F(PlayerConfigTest, TheRewardQueueIsFirstInFirstOut) {
  PlayerConfig::RewardQueue queue;
  EXPECT_FALSE(queue.GetReward().has_value());
  queue.AddReward({.type = PlayerConfig::RewardType::LevelUp, .id = 4});
  queue.AddReward({.type = PlayerConfig::RewardType::TaskComplete, .id = 9});
  EXPECT_EQ(queue.GetReward()->id, 4);
  // GetReward removes the entry it returns. The result is kept in a variable because a second
  // call, made just to read another field, would take the next entry.
  auto second = queue.GetReward();
  EXPECT_EQ(second->type, PlayerConfig::RewardType::TaskComplete);
  EXPECT_FALSE(queue.GetReward().has_value());
}

TEST_F(PlayerConfigTest, AutoShootNeedsThePreferenceOnAndTheMatchRulesAllowingIt) {
  struct Case {
    bool preferenceOn;
    bool rulesAllow;
    bool enabled;
  };
  const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  EXPECT_TRUE(PlayerConfig::IsAutoshootEnabled());  // defaults: preference 0, rules allow
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.preferenceOn << c.rulesAllow);
    if (c.preferenceOn)
      PlayerConfig::EnableAutoshoot();
    else
      PlayerConfig::DisableAutoshoot();
    auto rules = std::make_shared<Arrangement::GameRulesConfig>();
    rules->AutoShoot = c.rulesAllow;
    // The rules are replaced for every case while the preference is set separately, so the answer
    // has to be worked out from both current values at each call.
    PlayerIndicatorsController::Instance()->GameRules.SetValue(rules);
    EXPECT_EQ(PlayerConfig::IsAutoshootEnabled(), c.enabled);
  }
  PlayerConfig::DisableAutoshoot();
  // The stored number is inverted: 1 means switched off. A player who never chose reads as 0 and
  // so has auto-shoot on, matching the first check of this test. Swapping the meaning would flip
  // the setting of everyone with a stored value.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("autoshoot"), 1);
}

}  // namespace
}  // namespace contenttest
