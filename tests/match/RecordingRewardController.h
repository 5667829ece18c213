#pragma once
// A reward sender that keeps what it was asked to grant, per player, in order.

#include <string>
#include <utility>
#include <vector>

#include "platform/core/Task.h"
#include "seams/RewardController.h"

namespace matchtest {

class RecordingRewardController : public RewardController {
 public:
  engine::Task<void> PendingWaveAward(std::string player, int reward) override {
    awards.emplace_back(std::move(player), reward);
    return engine::CompletedTask();
  }
  void AddPlayerExperience(std::string player, int amount) override {
    experience.emplace_back(std::move(player), amount);
  }
  void AddRating(std::string player, int rating) override { ratings.emplace_back(std::move(player), rating); }
  std::vector<std::pair<std::string, int>> awards;
  std::vector<std::pair<std::string, int>> experience;
  std::vector<std::pair<std::string, int>> ratings;
};

}  // namespace matchtest
