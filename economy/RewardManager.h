#pragma once
// The rewards earned outside a match (a new level's, a claimed task's) wait in one queue for the
// run, and the reward manager, a scene component of the home base, shows them one at a time in
// the reward window while the player stands idle there: a tutorial runner with no step in
// process, the home base's controller, no lobby and no reward window open. It looks every 0.5 s.
// A level's reward is shown at most once a run; task rewards are never filtered.
//
//   program, at start-up:  RewardManager::Install();  // the home base and the task engine queue here
//   the home base:         BaseLevel::AwardPlayer(PlayerConfig::RewardType::LevelUp, reward, true, level);
//
// The window (ui/RewardWindow.h) takes the reward set here and registers itself while it is
// open. Main thread only.

#include <optional>
#include <vector>

#include "content/PlayerConfig.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "seams/AbstractDialog.h"

class RewardManager : public engine::Component {
 public:
  // The queue; lives for the process.
  static inline PlayerConfig::RewardQueue RewardQueue;
  // The reward the window shows next: set before the window is opened, taken by the window.
  static inline std::optional<PlayerConfig::TypedReward> currentReward;
  // The reward window while it is open; the window sets it.
  static inline engine::Ref<AbstractDialog> openWindow;

  // The manager of the loaded scenes, kept across scene loads once found; null when none is.
  static RewardManager* instance();
  // Queues a reward; `id` is the level of a level's reward, -1 for a task's.
  static void AwardPlayer(PlayerConfig::RewardType rewardType, PlayerConfig::Reward reward, bool showLootbox, int id);
  // Points the home base's queue and award at this queue.
  static void Install();
  // Forgets the queue, the levels shown in this run and the window, and unhooks the home base
  // from the queue (tests start a new run).
  static void ResetRun();

  // Shows the next reward; a level's reward already shown in this run is taken and dropped.
  void ShowRewardWindow();
  // Whether the home base is idle for a reward window now.
  static bool IsIdle();

  void Update() override;

 private:
  static engine::Task<void> OpenWindow(int shownLevel);

  static inline engine::Ref<RewardManager> _instance;
  static inline std::vector<int> _sessionRewardedLevelsList;
  static inline engine::Task<void> _opening = engine::CompletedTask();
  float _time = 0.f;
  float _maxTime = 0.5f;
};
