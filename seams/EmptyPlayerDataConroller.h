#pragma once
// The offline player data store: logged in at once with an empty identity; every operation
// completes at once and changes nothing.

#include <string>

#include "seams/PlayerDataController.h"

class EmptyPlayerDataConroller : public PlayerDataController {
 public:
  engine::Task<void> AuthenticatedTask() override { return engine::CompletedTask(); }
  std::string ID() const override { return {}; }
  bool Authenticated() const override { return true; }
  bool UserStateIsLoaded() const override { return true; }
  void AddExperience(int) override {}
  engine::Task<void> RefreshInventoryTask() override { return engine::CompletedTask(); }
  engine::Task<void> UnfinishedLevelsReward() override { return engine::CompletedTask(); }
  engine::Task<void> UpdateLeaderboard() override { return engine::CompletedTask(); }
};
