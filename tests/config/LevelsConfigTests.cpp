/*
 * Checks the level scenario document and the game rules derived from it. Reading fills absent keys
 * with defaults at each nesting level tested. GetGameRules then picks the goal and switches by the
 * mode's name and takes numbers such as reward and duration from that mode's section. If the
 * section is absent, the rules keep their own defaults and a warning is logged.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "config/LevelsConfig.h"
#include "tests/support/EngineFixture.h"

namespace {

using Config = LevelsConfig::LevelConfig;

class ScenarioTest : public testsupport::EngineTest {};

TEST_F(ScenarioTest, DocumentKeysMissingKeepTheirDefaults) {
  // The empty wave and the single key in Clearing show that defaults apply inside nested objects
  // too, not just at the top level.
  std::optional<Config> config = engine::JsonUtility::FromJson<Config>(
      R"({"WavesManagers": [{"Waves": [{}], "Herds": [{"Name": "H"}]}], "Boss": null, "Clearing": {"RewardCoins": 7}})");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->ConfigVersion, "1.0");
  const auto& entry = config->WavesManagers.at(0);
  EXPECT_TRUE(entry.RepeatLastWave);
  EXPECT_EQ(entry.MinSpawnInterval, 0.2f);
  EXPECT_EQ(entry.Waves.at(0).MaxZombieCount, 15);
  EXPECT_EQ(entry.Waves.at(0).StartTimer, 5);
  EXPECT_EQ(config->Clearing->RewardCoins, 7);
  EXPECT_EQ(config->Clearing->RewardExperience, 100);
  EXPECT_FALSE(engine::JsonUtility::FromJson<Config>(R"({"WavesManagers": 3})"));  // wrong type: no document
}

TEST_F(ScenarioTest, GameRulesPerMode) {
  // Only the supplies duration and the clearing reward are changed. The samples duration of 60 and
  // the boss reward of 1000 in the table are therefore the defaults of their sections.
  Config config;
  config.Supplies = std::make_shared<Arrangement::SuppliesConfig>();
  config.Supplies->Duration = 120.f;
  config.Samples = std::make_shared<Arrangement::SamplesConfig>();
  config.Clearing = std::make_shared<Arrangement::ClearingConfig>();
  config.Clearing->RewardCoins = 250;
  config.Boss = std::make_shared<Arrangement::BossConfig>();
  using G = Arrangement::Goal;
  // Rows are filled by position, so the order of these members, above all the eight flags, must
  // match the table exactly.
  struct Case {
    const char* mode;
    G goal;
    int rewardCoins;
    float duration;
    int maxTaken;
    bool autoShoot, throwItem, compositionView, autoTake;
    bool showSupplies, showSamples, showKills, damageShare;
  };
  // The largest float stands for a mode without a time limit. It is passed on unchanged, so
  // comparing for exact equality works.
  const float kNoLimit = std::numeric_limits<float>::max();
  // Tutorial shares the Clearing section and its reward of 250. Names are matched by case, so
  // "clearing" is an unknown mode: like the empty name it gets the same goal and flags, but a
  // reward of 0, since no section is read for it.
  const Case cases[] = {
      {"Supplies", G::DeliveredObjects, 100, 120.f, 1, true, true, false, true, true, false, true, false},
      {"Samples", G::Samples, 0, 60.f, INT_MAX, true, false, false, true, false, true, true, false},
      {"Boss", G::KillBoss, 1000, kNoLimit, INT_MAX, false, false, false, false, false, false, false, true},
      {"Clearing", G::KillAll, 250, kNoLimit, INT_MAX, true, false, true, false, false, false, true, false},
      {"Tutorial", G::KillAll, 250, kNoLimit, INT_MAX, true, false, true, false, false, false, true, false},
      {"clearing", G::KillAll, 0, kNoLimit, INT_MAX, true, false, true, false, false, false, true, false},
      {"", G::KillAll, 0, kNoLimit, INT_MAX, true, false, true, false, false, false, true, false},
  };
  for (const auto& c : cases) {
    Arrangement::GameRulesConfig rules = config.GetGameRules(c.mode);
    EXPECT_EQ(rules.Goal, c.goal) << c.mode;
    EXPECT_EQ(rules.RewardCoins, c.rewardCoins) << c.mode;
    EXPECT_EQ(rules.Duration, c.duration) << c.mode;
    EXPECT_EQ(rules.MaxTakenItems, c.maxTaken) << c.mode;
    EXPECT_EQ(rules.AutoShoot, c.autoShoot) << c.mode;
    EXPECT_EQ(rules.PlayerCanThrowItem, c.throwItem) << c.mode;
    EXPECT_EQ(rules.IsVisibleWaveCompositionView, c.compositionView) << c.mode;
    EXPECT_EQ(rules.AutoTakeItems, c.autoTake) << c.mode;
    EXPECT_EQ(rules.StatisticsOptions.ShowSupplies, c.showSupplies) << c.mode;
    EXPECT_EQ(rules.StatisticsOptions.ShowSamples, c.showSamples) << c.mode;
    EXPECT_EQ(rules.StatisticsOptions.ShowKillingCount, c.showKills) << c.mode;
    EXPECT_EQ(rules.StatisticsOptions.DamageShare, c.damageShare) << c.mode;
    EXPECT_TRUE(rules.StatisticsOptions.ShowReward) << c.mode;
  }
  // Supplies: the section's numbers, the rules' own defaults for the rest.
  Arrangement::GameRulesConfig supplies = config.GetGameRules("Supplies");
  EXPECT_EQ(supplies.DeliveredObjectsWoWin, 5);
  EXPECT_EQ(supplies.SpeedDebuffWithLoad, 0.5f);
  EXPECT_EQ(supplies.MaxSpeedDebuff, 0.6f);
  EXPECT_EQ(supplies.PlayerRespawnTime, 15);
  EXPECT_EQ(supplies.PlayerRespawnTimeGold, 5);
  // A document without the mode's section: default rules, said in the log.
  Arrangement::GameRulesConfig missing = Config{}.GetGameRules("Boss");
  // The goal still follows from the mode's name, but the reward is 0 and not the 1000 that a
  // default Boss section would give.
  EXPECT_EQ(missing.RewardCoins, 0);
  EXPECT_EQ(missing.Goal, G::KillBoss);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no section for the game mode Boss"));
}

}  // namespace
