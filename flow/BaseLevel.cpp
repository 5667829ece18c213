/*
 * Runs the home base's start as one coroutine and passes player state on to the task engine and
 * the reward queue. Start publishes the instance and launches the sequence: sign-in, booking of
 * pending coins, leaderboard, then a listener on completed maps. Since the scene or the store can
 * go away during an await, the coroutines hold references and test them again after each one. The
 * static checks stand apart from the sequence and do nothing when the data they need is absent.
 */
#include "flow/BaseLevel.h"

#include <algorithm>
#include <exception>
#include <map>
#include <numeric>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/PlayerPrefs.h"
#include "seams/PlayerDataController.h"
#include "seams/PlayerTaskManager.h"
#include "seams/TutorialAPI.h"

using engine::Debug;
using engine::Format;
using engine::Task;

namespace {

constexpr const char* kArenaCompleted = "TutorialArenaCompleted";
constexpr const char* kFreeStatusContainer = "tutorial_silver_status_1";
constexpr const char* kNameEditedKey = "PlayerNameEdited";

}  // namespace

void BaseLevel::Start() {
  instance = engine::Ref<BaseLevel>(this);
  _started = StartSequence();
}

Task<void> BaseLevel::StartSequence() {
  engine::Ref<BaseLevel> self(this);
  engine::Ref<PlayerDataController> player(PlayerDataController::Instanse());
  if (!player) {
    Debug::LogError("BaseLevel: no player data store", this);
    co_return;
  }
  try {
    Task<void> authenticated = player->AuthenticatedTask();
    co_await authenticated;
    if (!self || !player) co_return;
    // Booking and the respawn event are only for players past the arena. The event follows the
    // booking, so its listeners find the coins already moved.
    if (player->TutorialMainState.Value().Contains(kArenaCompleted)) {
      Task<void> booked = UnfinishedLevelsReward();
      co_await booked;
      if (!self || !player) co_return;
      TutorialAPI::Instance()->Events.BaseRespawn.Invoke();
    }
    Task<void> leaderboard = player->UpdateLeaderboard();
    co_await leaderboard;
    if (!self) co_return;
  } catch (const std::exception& error) {
    // The steps after a failed one do not run; the base stays usable.
    Debug::LogError(Format("BaseLevel: the base's start stopped: {0}", error.what()), self.get());
    co_return;
  }
  // The store is looked up afresh because only self was tested after the last await.
  if (PlayerDataController* store = PlayerDataController::Instanse()) {
    store->CompletedMaps.AddListenerAndRun(this, [](const std::map<std::string, int>& completed) {
      PlayerTaskManager* tasks = PlayerTaskManager::instance();
      if (tasks == nullptr) return;
      // Repeat completions count: {"A": 2, "B": 3} reports 5. The task engine gets the total, not
      // the increase.
      int count = std::accumulate(completed.begin(), completed.end(), 0,
                                  [](int sum, const auto& scene) { return sum + scene.second; });
      tasks->OnCompleteMission(count);
    });
  }
}

// After the awaits only the store is needed, and self merely gives the log its context, so the
// booking is finished even if the base has closed meanwhile.
Task<void> BaseLevel::UnfinishedLevelsReward() {
  engine::Ref<BaseLevel> self(this);
  engine::Ref<PlayerDataController> player(PlayerDataController::Instanse());
  if (!player) co_return;
  Task<void> refreshed = player->RefreshInventoryTask();
  co_await refreshed;
  if (!player) co_return;
  // The amount is fixed before the booking starts. With 100 standard and 30 pending coins, and 5
  // more arriving during the booking, the result is 130 standard and 5 pending.
  const int pending = player->PendingCoins.Value();
  if (pending <= 0) co_return;
  Task<void> booked = player->UnfinishedLevelsReward();
  co_await booked;
  if (!player) co_return;
  // Booked: the coins shown are the coins the backend holds. Pending coins that arrived while
  // the booking ran stay pending.
  player->StandardCoins.SetValue(player->StandardCoins.Value() + pending);
  player->PendingCoins.SetValue(std::max(0, player->PendingCoins.Value() - pending));
  Debug::Log(Format("BaseLevel: {0} pending coins booked", pending), self.get());
}

void BaseLevel::CheckFreeStatus() {
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr || player->TutorialContainers.Value().Contains(kFreeStatusContainer)) return;
  if (PlayerTaskManager* tasks = PlayerTaskManager::instance()) tasks->OnActivateStatus();
}

void BaseLevel::CheckNameEdited() {
  if (engine::PlayerPrefs::GetInt(kNameEditedKey, 0) != 1) return;
  if (PlayerTaskManager* tasks = PlayerTaskManager::instance()) tasks->OnEnterName();
}

void BaseLevel::CheckPendingRewards() {
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr) return;
  const std::optional<std::vector<int>>& levels = player->PendingRewardLevels.Value();
  // A list that is not set is treated like an empty one.
  if (!levels || levels->empty()) return;
  PlayerConfig* config = PlayerConfig::instanse();
  if (RewardQueue == nullptr || !AwardPlayer || config == nullptr) {
    Debug::LogWarning("BaseLevel: no reward queue or progression configuration; pending level rewards wait");
    return;
  }
  for (int level : *levels) {
    // Only entries still in the queue are compared. A level that was shown but is still pending is
    // queued again here, and the reward manager then drops it by its id.
    bool queued = std::any_of(RewardQueue->rewards.begin(), RewardQueue->rewards.end(),
                              [level](const PlayerConfig::TypedReward& reward) {
                                return reward.type == PlayerConfig::RewardType::LevelUp && reward.id == level;
                              });
    if (!queued) AwardPlayer(PlayerConfig::RewardType::LevelUp, config->GetLevelReward(level), true, level);
  }
}
