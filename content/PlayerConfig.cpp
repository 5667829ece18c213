/*
 * Loads the progression rules and answers from them what a player's level opens, what a level
 * grants and which task templates exist. Start launches Load, which fetches the level rewards,
 * then the task pools, then waits for the login, and only after all three sets the loaded flag and
 * raises onConfigLoaded. The getters read the same two fields and can be called earlier, when they
 * give empty, zero or null results. A claimed task hands its reward to the listeners of
 * onGetReward; no balance is changed here.
 */
#include "content/PlayerConfig.h"

#include <nlohmann/json.hpp>

#include "config/HTTPConfigsController.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Singleton.h"
#include "seams/PlayerDataController.h"

using engine::Debug;
using engine::Format;
using engine::Task;

namespace {

constexpr const char* kAutoshootKey = "autoshoot";

std::string WatchedKey(const std::string& type) { return Format("{0}_watched", type); }

// The document as T; none (with the reason) when it is not JSON of that shape.
template <class T>
std::optional<T> Parse(const std::string& text, std::string_view documentName, std::string& error) {
  // Two kinds of failure end as no value: text that is not JSON, reported by the parser, and JSON
  // that does not fit T, which get reports by throwing. Either way error holds the reason for the
  // caller's log line.
  std::optional<nlohmann::json> document = engine::JsonUtility::Parse(text, documentName, &error);
  if (!document) return std::nullopt;
  try {
    return document->get<T>();
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace

// ---- records

bool PlayerConfig::ActiveTask::IsCompleted() const {
  // The direction follows from start and target: from 0 to 5, a current value of 5 completes the
  // task; from 10 down to 3, a value of 3 does. Equal start and target take the second branch, so
  // 5 to 5 is complete at a current value of 5.
  if (progress.startValue < progress.targetValue) return progress.currentValue >= progress.targetValue;
  return progress.currentValue <= progress.targetValue;
}

bool PlayerConfig::ActiveTask::IsNewTask() const { return engine::PlayerPrefs::GetInt(WatchedKey(type), 0) == 0; }

void PlayerConfig::ActiveTask::SetTaskWatched() const { engine::PlayerPrefs::SetInt(WatchedKey(type), 1); }

void PlayerConfig::ActiveTask::SetTaskNOTWatched() const { engine::PlayerPrefs::SetInt(WatchedKey(type), 0); }

void PlayerConfig::ActiveTask::ClaimReward(bool isAdReward) {
  float factor = isAdReward ? reward.adMultiplier : 1.f;
  float money = factor * static_cast<float>(reward.money);
  float xp = factor * static_cast<float>(reward.xp);
  // The negated comparison also catches a NaN factor, for which factor >= 0 is false. The scaled
  // amounts are tested before the casts, because converting a float outside the range of int is
  // undefined in C++.
  if (!(factor >= 0.f) || !engine::math::FitsInt(money) || !engine::math::FitsInt(xp)) {
    engine::Debug::LogError(engine::Format(
        "The reward multiplier {0} of task {1} is out of range; the reward is paid without it", factor, type));
    money = static_cast<float>(reward.money);
    xp = static_cast<float>(reward.xp);
  }
  Reward paid;
  // The cast drops the fraction: 5 money at a factor of 1.5 is 7.5 and pays 7. The copy's
  // adMultiplier stays at its default, since the factor is already in the amounts.
  paid.money = static_cast<int>(money);
  paid.xp = static_cast<int>(xp);
  paid.maps = reward.maps;
  paid.boosters = reward.boosters;
  paid.status = reward.status;
  paid.features = reward.features;
  // The mark is stored per task type, not per task, so without this the next task of the same type
  // would already count as seen.
  SetTaskNOTWatched();
  onGetReward.Invoke(*this, paid);
}

std::optional<PlayerConfig::TypedReward> PlayerConfig::RewardQueue::GetReward() {
  if (rewards.empty()) return std::nullopt;
  TypedReward oldest = std::move(rewards.front());
  rewards.pop_front();
  return oldest;
}

// ---- the component

PlayerConfig* PlayerConfig::instanse() {
  return engine::Singleton<PlayerConfig>::Get(
      {.findOnly = true, .onAcquired = [](PlayerConfig& config) { engine::DontDestroyOnLoad(config.gameObject()); }});
}

void PlayerConfig::Start() {
  // The flag is also kept after a failed load, so calling Start again does not retry.
  if (_loadStarted) return;
  _loadStarted = true;
  // Fire and forget: a failure reaches the log when its task is dropped.
  Load();
}

Task<void> PlayerConfig::Load() {
  // The component may be destroyed while a task is awaited, so self is tested after each co_await
  // before any member is touched.
  engine::Ref<PlayerConfig> self(this);
  Task<std::optional<std::string>> levels = HTTPConfigsController::LoadConfig(LevelRewardsKey);
  std::optional<std::string> levelsText = co_await levels;
  if (!self) co_return;
  std::string error = "no document";
  std::optional<std::vector<LevelItem>> levelItems;
  if (levelsText) levelItems = Parse<std::vector<LevelItem>>(*levelsText, LevelRewardsKey, error);
  if (!levelItems) {
    Debug::LogError(Format("{0} can't be read: {1}", LevelRewardsKey, error), this);
    co_return;
  }
  // Stored at once, so the level rewards stay usable even if the task document fails below; Loaded
  // then remains false.
  playerLevels = std::move(*levelItems);

  Task<std::optional<std::string>> tasks = HTTPConfigsController::LoadConfig(TasksKey);
  std::optional<std::string> tasksText = co_await tasks;
  if (!self) co_return;
  error = "no document";
  std::optional<PlayerTaskData> taskData;
  if (tasksText) taskData = Parse<PlayerTaskData>(*tasksText, TasksKey, error);
  if (!taskData) {
    Debug::LogError(Format("{0} can't be read: {1}", TasksKey, error), this);
    co_return;
  }
  playerTaskData = std::move(*taskData);

  Task<void> authenticated = PlayerDataController::Instanse()->AuthenticatedTask();
  co_await authenticated;
  if (!self) co_return;
  _loaded = true;
  onConfigLoaded.Invoke();
}

int PlayerConfig::PlayerLevel() const {
  // Before the experience record is known the player counts as level 0: nothing is opened by level.
  const auto& experience = PlayerDataController::Instanse()->ExperienceData.Value();
  return experience ? experience->level : 0;
}

std::set<std::string> PlayerConfig::GetOpenedSceneModes() const {
  const int level = PlayerLevel();
  std::set<std::string> opened;
  for (const LevelItem& item : playerLevels) {
    // Levels add up: at level 3 the items of levels 1, 2 and 3 all contribute, and the set absorbs
    // modes listed twice.
    if (item.level > level) continue;
    for (const Map& map : item.rewards.maps) {
      for (const std::string& mode : map.gameModes) opened.insert(map.scene + mode);
    }
  }
  return opened;
}

bool PlayerConfig::MissionIsAvaliable(const MapsConfig::LevelInfo& levelInfo) const {
  // The key must be joined just as GetOpenedSceneModes joins it. That set is rebuilt on each call,
  // so a caller testing many missions does better to fetch it once.
  return GetOpenedSceneModes().count(levelInfo.Scene + levelInfo.GameMode) > 0;
}

PlayerConfig::Reward PlayerConfig::GetLevelReward(int level) const {
  for (const LevelItem& item : playerLevels) {
    if (item.level == level) return item.rewards;
  }
  Debug::LogWarning(Format("No level reward for level {0}", level), this);
  return {};
}

int PlayerConfig::GetPlayerTasksMinCount() const {
  return playerTaskData ? playerTaskData->settings.tasksCount.min : 0;
}

int PlayerConfig::GetPlayerTasksMaxCount() const {
  return playerTaskData ? playerTaskData->settings.tasksCount.max : 0;
}

const std::vector<PlayerConfig::PlayerTaskDataItem>* PlayerConfig::GetPlayerTutorialTasks() const {
  // Points into playerTaskData, so it holds only while that document is not replaced.
  return playerTaskData ? &playerTaskData->tutorial : nullptr;
}

const std::vector<PlayerConfig::PlayerTaskDataItem>* PlayerConfig::GetPlayerDailyTasks() const {
  return playerTaskData ? &playerTaskData->daily : nullptr;
}

const std::vector<PlayerConfig::PlayerTaskDataItem>* PlayerConfig::GetPlayerGlobalTasks() const {
  return playerTaskData ? &playerTaskData->global : nullptr;
}

std::vector<PlayerConfig::PlayerTaskDataItem> PlayerConfig::GetPlayerTasksAll() const {
  std::vector<PlayerTaskDataItem> all;
  if (!playerTaskData) return all;
  for (const auto* pool : {&playerTaskData->global, &playerTaskData->daily, &playerTaskData->tutorial}) {
    all.insert(all.end(), pool->begin(), pool->end());
  }
  return all;
}

bool PlayerConfig::IsAutoshootEnabled() {
  // With nothing stored the value reads as 0, so auto-shoot starts out on. The player's choice is
  // tested first: the rules can forbid auto-shoot but can't override a player who turned it off.
  if (engine::PlayerPrefs::GetInt(kAutoshootKey, 0) != 0) return false;
  const auto& rules = PlayerIndicatorsController::Instance()->GameRules.Value();
  return rules == nullptr || rules->AutoShoot;  // no rules yet: the defaults, which allow it
}

void PlayerConfig::EnableAutoshoot() { engine::PlayerPrefs::SetInt(kAutoshootKey, 0); }

void PlayerConfig::DisableAutoshoot() { engine::PlayerPrefs::SetInt(kAutoshootKey, 1); }
