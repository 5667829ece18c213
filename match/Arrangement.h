#pragma once
// A level arrangement: one way of playing a level scene, with the rules of its matches.

#include <climits>
#include <limits>

#include "platform/core/Component.h"
#include "ui/ResultStatistics.h"

class Arrangement : public engine::Component {
 public:
  enum class Goal { KillAll = 0, KillBoss = 1, Samples = 2, DeliveredObjects = 3 };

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
  };
};
