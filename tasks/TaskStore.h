#pragma once
// Where the task engine keeps the player's task list and where a claimed task is paid: the
// online player data store, or nothing offline (then no document is read or written and
// nothing is paid).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/UserDocuments.h"
#include "platform/core/Task.h"

class TaskStore {
 public:
  virtual ~TaskStore() = default;

  // The player's task document as last loaded or written; null before login or offline.
  virtual const backend::UserTasks* userTasks() const = 0;
  // Every one of these tutorial task types is recorded as finished.
  virtual bool IsTutorialTasksCompleted(const std::vector<std::string>& tutorialTypes) const = 0;
  virtual void SaveActivePlayerTasks(nlohmann::json tasks) = 0;
  virtual void SaveCompletedTutorialTask(const std::string& taskType) = 0;
  // Asks the backend to pay the stored task of that type; true when it paid.
  virtual engine::Task<bool> ClaimTaskReward(std::string taskType, bool advert) = 0;
  // The same, answering the backend's id of the payment ("" when it named none) or none when it
  // did not pay; the reward window names the payment for a second one after a video.
  virtual engine::Task<std::optional<std::string>> ClaimTaskRewardPayment(std::string taskType, bool advert);
  // Completes once the player is logged in.
  virtual engine::Task<void> AuthenticatedTask() = 0;

  // The online store when the scenes run one, else the offline stand-in.
  static std::shared_ptr<TaskStore> Default();
};
