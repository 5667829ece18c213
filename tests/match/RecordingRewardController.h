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
    if (!answerLater) return engine::CompletedTask();
    answers.emplace_back();
    return answers.back().Task();
  }
  void AddPlayerExperience(std::string player, int amount) override {
    experience.emplace_back(std::move(player), amount);
  }
  void AddRating(std::string player, int rating) override { ratings.emplace_back(std::move(player), rating); }
  // When set, each coin grant waits for its answer in `answers`, as a backend's would.
  bool answerLater = false;
  std::vector<engine::TaskCompletionSource<void>> answers;
  std::vector<std::pair<std::string, int>> awards;
  std::vector<std::pair<std::string, int>> experience;
  std::vector<std::pair<std::string, int>> ratings;
};

}  // namespace matchtest
