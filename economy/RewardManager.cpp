/*
 * Rewards enter one static queue, and a scene component polls from Update to show the next one.
 * When the base is idle, ShowRewardWindow takes an entry, stores it in currentReward for the
 * window and starts OpenWindow, whose task is kept in _opening. IsIdle reads that task and
 * openWindow, so a second reward cannot start while the first is loading or showing. The queue and
 * the list of shown levels are static and do not depend on a component being alive.
 */
#include "economy/RewardManager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "flow/BaseLevel.h"
#include "foundations/MatchSelection.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "seams/AbstractUIManager.h"
#include "seams/TutorialManager.h"

RewardManager* RewardManager::instance() {
  if (_instance) return _instance.get();
  auto* found = engine::FindObjectOfType<RewardManager>();
  if (found == nullptr) return nullptr;
  _instance = engine::Ref<RewardManager>(found);
  engine::DontDestroyOnLoad(found->transform()->root()->gameObject());
  return found;
}

void RewardManager::AwardPlayer(PlayerConfig::RewardType rewardType, PlayerConfig::Reward reward, bool showLootbox,
                                int id) {
  RewardQueue.AddReward({.type = rewardType, .id = id, .reward = std::move(reward), .showLootbox = showLootbox});
}

void RewardManager::Install() {
  BaseLevel::RewardQueue = &RewardQueue;
  BaseLevel::AwardPlayer = [](PlayerConfig::RewardType type, PlayerConfig::Reward reward, bool lootbox, int id) {
    AwardPlayer(type, std::move(reward), lootbox, id);
  };
}

// _opening is replaced by a completed task, otherwise an opening left over from the old run would
// keep IsIdle false.
void RewardManager::ResetRun() {
  RewardQueue.rewards.clear();
  _sessionRewardedLevelsList.clear();
  currentReward.reset();
  openWindow = {};
  _opening = engine::CompletedTask();
  BaseLevel::RewardQueue = nullptr;
  BaseLevel::AwardPlayer = nullptr;
}

bool RewardManager::IsIdle() {
  Tutorial::TutorialManager* tutorial = Tutorial::TutorialManager::Instance();
  if (tutorial == nullptr || tutorial->IsAnyStepProcessingNow(nullptr)) return false;
  if (!BaseLevel::instance) return false;
  // A window that is still loading counts as open.
  if (openWindow || !_opening.IsCompleted()) return false;
  return !MatchSelection::LobbyIsActive;
}

// The timer restarts from the full interval and drops any overshoot: with 0.2 s frames it goes
// 0.5, 0.3, 0.1, -0.1, so the check comes after 0.6 s.
void RewardManager::Update() {
  _time -= engine::Time::deltaTime();
  if (_time >= 0.f) return;
  if (IsIdle()) ShowRewardWindow();
  _time = _maxTime;
}

void RewardManager::ShowRewardWindow() {
  std::optional<PlayerConfig::TypedReward> next = RewardQueue.GetReward();
  if (!next) return;
  // Ids of 0 or below skip the filter. A repeated level uses up this check, and the entry behind
  // it waits for the next one.
  if (next->id > 0) {
    if (std::find(_sessionRewardedLevelsList.begin(), _sessionRewardedLevelsList.end(), next->id) !=
        _sessionRewardedLevelsList.end()) {
      return;
    }
    _sessionRewardedLevelsList.push_back(next->id);
  }
  const int shownLevel = next->id;
  currentReward = std::move(next);
  _opening = OpenWindow(shownLevel);
}

engine::Task<void> RewardManager::OpenWindow(int shownLevel) {
  try {
    engine::Task<void> closed = AbstractUIManager::RewardWindow();
    co_await closed;
  } catch (const std::exception& error) {
    // The level's reward is still pending with the backend; the home base queues it again.
    engine::Debug::LogError(engine::Format("The reward window was not opened: {0}", error.what()));
    // The mark is taken back so that this level passes the filter when its reward is queued again.
    auto shown = std::find(_sessionRewardedLevelsList.begin(), _sessionRewardedLevelsList.end(), shownLevel);
    if (shownLevel > 0 && shown != _sessionRewardedLevelsList.end()) _sessionRewardedLevelsList.erase(shown);
    currentReward.reset();
  }
}
