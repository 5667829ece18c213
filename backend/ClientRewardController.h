#pragma once
// The client's reward sender, added to the backend client's object once the player logged in.
// Of its operations only the wave award goes out, as the logged-in player's cloud function;
// the backend takes grants from the match server only, so it refuses that one.

#include <string>

#include "platform/core/Singleton.h"
#include "platform/core/Task.h"
#include "seams/RewardController.h"

class ClientRewardController : public RewardController {
 public:
  static constexpr const char* kWaveAwardFunction = "PendingWaveAward";

  // The cached one, else the first in the loaded scenes; null when there is none.
  static ClientRewardController* Instanse() {
    return engine::Singleton<ClientRewardController>::Get({.findOnly = true});
  }

  // Runs the cloud function for the logged-in player with `reward`; `player` is not used.
  // Faulted when the function fails.
  engine::Task<void> PendingWaveAward(std::string player, int reward) override;
  void AddPlayerExperience(std::string /*player*/, int /*amount*/) override {}
  void AddRating(std::string /*player*/, int /*rating*/) override {}
};
