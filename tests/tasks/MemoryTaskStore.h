/*
 * Plays the backend for the task engine without any waiting: calls change or record plain public
 * fields and answer with tasks that are already finished. A test fills `document` before the
 * engine reads it and looks at the fields afterwards. Claims leave `document` alone, so a finished
 * tutorial type gets there through its own save.
 */
#pragma once
// The task engine's store kept in memory: the task document, the saves and the claims asked
// for; a claim is answered as `pays` says.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Task.h"
#include "tasks/TaskStore.h"

namespace testsupport {

class MemoryTaskStore : public TaskStore {
 public:
  backend::UserTasks document;
  int saves = 0;
  std::vector<std::pair<std::string, bool>> claims;
  bool pays = true;

  const backend::UserTasks* userTasks() const override { return &document; }
  // With no list recorded yet, any type asked for counts as not done, while an empty question is
  // answered with true.
  bool IsTutorialTasksCompleted(const std::vector<std::string>& types) const override {
    for (const std::string& type : types) {
      if (!document.completedTutorialTasks) return false;
      const auto& done = *document.completedTutorialTasks;
      if (std::find(done.begin(), done.end(), type) == done.end()) return false;
    }
    return true;
  }
  void SaveActivePlayerTasks(nlohmann::json tasks) override {
    ++saves;
    document.activeTasks = std::move(tasks);
  }
  void SaveCompletedTutorialTask(const std::string& type) override {
    if (!document.completedTutorialTasks) document.completedTutorialTasks.emplace();
    document.completedTutorialTasks->push_back(type);
  }
  engine::Task<bool> ClaimTaskReward(std::string type, bool advert) override {
    claims.emplace_back(type, advert);
    return engine::FromResult(pays);
  }
  // The backend names each payment.
  engine::Task<std::optional<std::string>> ClaimTaskRewardPayment(std::string type, bool advert) override {
    // Recorded before the answer is chosen, so refused claims count in the payment's number: one
    // refused and one paid give "payment-2".
    claims.emplace_back(type, advert);
    if (!pays) return engine::FromResult(std::optional<std::string>());
    return engine::FromResult(std::optional<std::string>("payment-" + std::to_string(claims.size())));
  }
  engine::Task<void> AuthenticatedTask() override { return engine::CompletedTask(); }
};

}  // namespace testsupport
