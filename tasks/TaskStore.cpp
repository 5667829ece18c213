/*
 * Passes the task engine's reads, saves and claims on to the online player data controller, or
 * answers for offline play when there is none. These calls look the controller up again through
 * Online(), so one store object can outlive a controller. Offline, reads give null or false, saves
 * do nothing and a claim completes at once as not paid.
 */
#include "tasks/TaskStore.h"

#include <utility>

#include "backend/OnlinePlayfabController.h"
#include "platform/core/GameObject.h"
#include "seams/PlayerDataController.h"

namespace {

// Reads the online store each time: it may be replaced while the engine lives.
class OnlineTaskStore : public TaskStore {
 public:
  const backend::UserTasks* userTasks() const override {
    OnlinePlayfabController* online = Online();
    // Borrowed from the controller: ask for it again instead of keeping it, since the controller
    // behind it may be replaced.
    return online == nullptr ? nullptr : &online->userTasks();
  }
  bool IsTutorialTasksCompleted(const std::vector<std::string>& tutorialTypes) const override {
    OnlinePlayfabController* online = Online();
    return online != nullptr && online->IsTutorialTasksCompleted(tutorialTypes);
  }
  void SaveActivePlayerTasks(nlohmann::json tasks) override {
    if (OnlinePlayfabController* online = Online()) online->SaveActivePlayerTasks(std::move(tasks));
  }
  void SaveCompletedTutorialTask(const std::string& taskType) override {
    if (OnlinePlayfabController* online = Online()) online->SaveCompletedTutorialTask(taskType);
  }
  engine::Task<bool> ClaimTaskReward(std::string taskType, bool advert) override {
    OnlinePlayfabController* online = Online();
    if (online == nullptr) return engine::FromResult(false);
    return online->ClaimTaskReward(std::move(taskType), advert);
  }
  engine::Task<std::optional<std::string>> ClaimTaskRewardPayment(std::string taskType, bool advert) override {
    OnlinePlayfabController* online = Online();
    if (online == nullptr) return engine::FromResult(std::optional<std::string>());
    return online->ClaimTaskRewardPayment(std::move(taskType), advert);
  }
  engine::Task<void> AuthenticatedTask() override { return PlayerDataController::Instanse()->AuthenticatedTask(); }

 private:
  // Null both without a controller and with one of another type.
  static OnlinePlayfabController* Online() {
    return dynamic_cast<OnlinePlayfabController*>(PlayerDataController::Instanse());
  }
};

}  // namespace

std::shared_ptr<TaskStore> TaskStore::Default() { return std::make_shared<OnlineTaskStore>(); }

// For a store that overrides only ClaimTaskReward: a paid claim becomes an empty id and a refused
// one becomes none, so callers must test for a value, not for text.
engine::Task<std::optional<std::string>> TaskStore::ClaimTaskRewardPayment(std::string taskType, bool advert) {
  engine::Task<bool> claim = ClaimTaskReward(std::move(taskType), advert);
  const bool paid = co_await claim;
  co_return paid ? std::optional<std::string>(std::string()) : std::nullopt;
}
