#pragma once
// The end-of-match result record that match play builds and the result window shows.

#include <string>
#include <vector>

#include "foundations/PremiumStatus.h"
#include "platform/core/Json.h"

class ResultStatistics {
 public:
  // Which figures every player's line shows.
  struct OptionsClass {
    bool ShowReward = true;
    bool ShowSamples = false;
    bool ShowSupplies = false;
    bool DamageShare = false;
    bool ShowKillingCount = false;
    bool ShowExperience = false;
    bool ShowRating = false;
    TARNBY_JSON_FIELDS(OptionsClass, ShowReward, ShowSamples, ShowSupplies, DamageShare, ShowKillingCount,
                       ShowExperience, ShowRating)
  };

  // One player's result line.
  struct Player {
    std::string Name = "Player";
    std::string Skin = "Biker_White";
    int Place = 1;  // 1 is best; below 1 shows no place
    ::PremiumStatus PremiumStatus = ::PremiumStatus::NoStatus;
    int Reward = 0;
    int Samples = 0;
    int Supplies = 0;
    float DamageShare = 0.f;  // of the damage dealt to the boss, 0 to 1
    float DamageDoneToBoss = 0.f;
    int KillingCount = 0;
    bool Online = false;
    std::string Experience;
    int Rating = 0;
  };

  OptionsClass Options;
  std::vector<Player> Players;  // the local player first
  bool Victory = false;
};
