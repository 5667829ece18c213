#pragma once
// The player's task list. Game code reports progress through its hooks; callers skip the hook
// when the scene has no task manager.
//
//   if (auto* tasks = PlayerTaskManager::instance()) tasks->OnZombieKilled();

#include <cctype>
#include <string>
#include <string_view>

#include "platform/core/GameObject.h"
#include "seams/RPGController.h"

class PlayerTaskManager : public engine::Component {
 public:
  // The manager found in the loaded scenes, kept across scene loads once found; null when
  // there is none.
  static PlayerTaskManager* instance() {
    if (PlayerTaskManager* live = Cached().get()) return live;
    PlayerTaskManager* found = engine::FindObjectOfType<PlayerTaskManager>();
    if (found == nullptr) return nullptr;
    engine::DontDestroyOnLoad(found->gameObject());
    Cached() = engine::Ref<PlayerTaskManager>(found);
    return found;
  }

  void OnZombieKilled() { AddTaskProgress("complete_zombie_kills", 1); }
  virtual void OnActivateStatus() { AddTaskProgress("activate_status", 1); }
  virtual void OnEnterName() { AddTaskProgress("enter_your_name", 1); }
  // A weapon was bought for coins in the weapon shop.
  virtual void OnBuyWeapon() { SetTaskProgress("buy_weapon", 1); }
  // The number of missions the player completed, as the progress of the first-missions tasks.
  virtual void OnCompleteMission(int completedMissionsCount) {
    SetTaskProgress("complete_first_mission", completedMissionsCount);
    SetTaskProgress("complete_second_mission", completedMissionsCount);
  }
  // The level the badge shows, as the progress of the level-reached tasks.
  virtual void OnReachPowerLevel(int level) {
    SetTaskProgress("reach_power_level_2", level);
    SetTaskProgress("reach_power_level_10", level);
  }

  // One more mission, of any mode and of its own mode ("complete_missions_boss" and so on).
  void OnMissionCompleted(const RPGController::MissionCompleteArgs& args) {
    std::string mode = args.GameMode;
    for (char& c : mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    AddTaskProgress("complete_missions", 1);
    AddTaskProgress("complete_missions_" + mode, 1);
  }

  // Adds to (sets) the progress of every active task of the type. The task engine holds the
  // tasks; without it there is nothing to count into.
  virtual void AddTaskProgress(std::string_view /*type*/, int /*delta*/) {}
  virtual void SetTaskProgress(std::string_view /*type*/, int /*value*/) {}

 private:
  static engine::Ref<PlayerTaskManager>& Cached() {
    static engine::Ref<PlayerTaskManager> manager;
    return manager;
  }
};
