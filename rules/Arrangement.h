#pragma once
// A level arrangement: one way of playing a level scene, with the rules of its matches.
// The level scenario replaces its per-mode sections; the scenario document merges one of them
// into the rules of a match (GameModes says which section a mode reads).

#include <climits>
#include <limits>
#include <memory>
#include <string>

#include "foundations/ResultStatistics.h"
#include "platform/core/Component.h"
#include "platform/core/Json.h"

class Arrangement : public engine::Component {
 public:
  enum class Goal { KillAll = 0, KillBoss = 1, Samples = 2, DeliveredObjects = 3 };

  struct ClearingConfig {
    int RewardCoins = 100;
    int RewardExperience = 100;
    bool WaveMobsSpawnInPool = true;
    TARNBY_JSON_FIELDS(ClearingConfig, RewardCoins, RewardExperience, WaveMobsSpawnInPool)
  };
  struct SuppliesConfig {
    int RewardCoins = 100;
    int RewardExperience = 100;
    float Duration = 60.f;  // seconds
    int DeliveredObjectsWoWin = 5;
    float SpeedDebuffWithLoad = 0.5f;
    bool WaveMobsSpawnInPool = true;
    TARNBY_JSON_FIELDS(SuppliesConfig, RewardCoins, RewardExperience, Duration, DeliveredObjectsWoWin,
                       SpeedDebuffWithLoad, WaveMobsSpawnInPool)
  };
  struct SamplesConfig {
    int OneSamplesRewardCoins = 10;
    int OneSamplesRewardExperience = 10;
    float Duration = 60.f;
    float SpeedDebuffWithLoad = 0.05f;
    bool WaveMobsSpawnInPool = true;
    TARNBY_JSON_FIELDS(SamplesConfig, OneSamplesRewardCoins, OneSamplesRewardExperience, Duration, SpeedDebuffWithLoad,
                       WaveMobsSpawnInPool)
  };
  struct BossConfig {
    int RewardCoins = 1000;
    int RewardExperience = 100;
    bool WaveMobsSpawnInPool = true;
    TARNBY_JSON_FIELDS(BossConfig, RewardCoins, RewardExperience, WaveMobsSpawnInPool)
  };

  // The rules of one match; a new one holds the defaults that apply before a level sets them.
  struct GameRulesConfig {
    int RewardCoins = 0;
    int RewardExperience = 0;
    int OneSamplesRewardCoins = 0;
    int OneSamplesRewardExperience = 0;
    float Duration = std::numeric_limits<float>::max();  // seconds
    int DeliveredObjectsWoWin = INT_MAX;
    float SpeedDebuffWithLoad = 0.05f;
    float MaxSpeedDebuff = 0.6f;
    bool AutoShoot = true;
    int MaxTakenItems = INT_MAX;
    bool WaveCanRespawn = false;
    bool PlayerCanRespawn = true;
    bool PlayerCanThrowItem = false;
    ResultStatistics::OptionsClass StatisticsOptions;
    Arrangement::Goal Goal = Arrangement::Goal::KillAll;
    bool IsVisibleWaveCompositionView = true;
    bool AutoTakeItems = false;
    int PlayerRespawnTimeGold = 5;  // seconds
    int PlayerRespawnTimeSilver = 10;
    int PlayerRespawnTime = 15;
    bool WaveMobsSpawnInPool = true;
    TARNBY_JSON_FIELDS(GameRulesConfig, RewardCoins, RewardExperience, OneSamplesRewardCoins,
                       OneSamplesRewardExperience, Duration, DeliveredObjectsWoWin, SpeedDebuffWithLoad, MaxSpeedDebuff,
                       AutoShoot, MaxTakenItems, WaveCanRespawn, PlayerCanRespawn, PlayerCanThrowItem,
                       StatisticsOptions, Goal, IsVisibleWaveCompositionView, AutoTakeItems, PlayerRespawnTimeGold,
                       PlayerRespawnTimeSilver, PlayerRespawnTime, WaveMobsSpawnInPool)
  };

  // The mode played when the match selection names none: "Boss", "Clearing", "Samples",
  // "Supplies" or "Tutorial".
  std::string GameMode;
  std::string DefaultScenario;
  // Shared with the scenario document that set them; a scenario without a section leaves it null.
  std::shared_ptr<ClearingConfig> Clearing = std::make_shared<ClearingConfig>();
  std::shared_ptr<SuppliesConfig> Supplies = std::make_shared<SuppliesConfig>();
  std::shared_ptr<SamplesConfig> Samples = std::make_shared<SamplesConfig>();
  std::shared_ptr<BossConfig> Boss = std::make_shared<BossConfig>();
};
