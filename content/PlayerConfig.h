#pragma once
// The progression rules from two remote documents: what each experience level grants
// ("PlayerLevelRewardsConfig.json", an array of level items) and the pools of player tasks
// ("PlayerTasksConfig.json"), plus the records that the task engine and the reward queue pass
// around and the auto-shoot preference. The scene places it; it loads once when it starts and
// raises onConfigLoaded when both documents are in and the player is logged in.
//
//   if (PlayerConfig* config = PlayerConfig::instanse()) opened = config->GetOpenedSceneModes();
//
// Main thread only.

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/MapsConfig.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Json.h"
#include "platform/core/Task.h"

class PlayerConfig : public engine::Component {
 public:
  static constexpr const char* LevelRewardsKey = "PlayerLevelRewardsConfig.json";
  static constexpr const char* TasksKey = "PlayerTasksConfig.json";

  struct Map {
    std::string scene;
    std::vector<std::string> gameModes;  // the modes of the scene this opens
    TARNBY_JSON_FIELDS(Map, scene, gameModes)
  };

  struct Booster {
    std::string type;  // "booster_antideath": anti-death boosters
    int count = 0;
    TARNBY_JSON_FIELDS(Booster, type, count)
  };

  struct Time {
    int days = 0;
    TARNBY_JSON_FIELDS(Time, days)
  };

  struct Status {
    std::string type;  // the premium status granted; empty: none
    PlayerConfig::Time time;
    TARNBY_JSON_FIELDS(Status, type, time)
  };

  struct Reward {
    int money = 0;
    int xp = 0;
    std::vector<PlayerConfig::Map> maps;
    std::vector<Booster> boosters;
    PlayerConfig::Status status;
    std::vector<std::string> features;
    float adMultiplier = 0.f;  // factor of a task reward claimed through an advert
    // The backend's id of a claimed task's payment, which a rewarded video may have paid once
    // more; empty for other rewards. Never stored.
    std::string paymentId;
    TARNBY_JSON_FIELDS(Reward, money, xp, maps, boosters, status, features, adMultiplier)
  };

  struct LevelItem {
    int level = 0;  // experience level
    Reward rewards;
    TARNBY_JSON_FIELDS(LevelItem, level, rewards)
  };

  struct IntRange {
    int min = 0;  // both ends included
    int max = 0;
    TARNBY_JSON_FIELDS(IntRange, min, max)
  };

  struct UnlockConditions {
    IntRange level;  // player levels
    int order = 0;
    bool IsUnlocked(int userLevel, int maxUsedOrder) const {
      return level.min <= userLevel && userLevel <= level.max && maxUsedOrder < order;
    }
    TARNBY_JSON_FIELDS(UnlockConditions, level, order)
  };

  struct ProgressRange {
    int startValue = 0;
    IntRange targetRange;
    TARNBY_JSON_FIELDS(ProgressRange, startValue, targetRange)
  };

  struct RewardRange {
    IntRange money;
    IntRange xp;
    float adMultiplier = 0.f;
    TARNBY_JSON_FIELDS(RewardRange, money, xp, adMultiplier)
  };

  struct LocalizationTags {
    std::string nameTag;  // localisation keys
    std::string descrTag;
    TARNBY_JSON_FIELDS(LocalizationTags, nameTag, descrTag)
  };

  struct PlayerTaskDataItem {
    std::string type;  // task kind
    UnlockConditions unlockConditions;
    int timerLength = 0;
    ProgressRange progressRange;
    RewardRange rewardRange;
    LocalizationTags localization;
    TARNBY_JSON_FIELDS(PlayerTaskDataItem, type, unlockConditions, timerLength, progressRange, rewardRange,
                       localization)
  };

  struct PlayerTasksSettings {
    IntRange tasksCount;  // how many tasks the player holds at once
    TARNBY_JSON_FIELDS(PlayerTasksSettings, tasksCount)
  };

  struct PlayerTaskData {
    PlayerTasksSettings settings;
    std::vector<PlayerTaskDataItem> tutorial;
    std::vector<PlayerTaskDataItem> daily;
    std::vector<PlayerTaskDataItem> global;
    TARNBY_JSON_FIELDS(PlayerTaskData, settings, tutorial, daily, global)
  };

  struct Timer {
    std::string start;  // the start time as text
    int length = 0;
    TARNBY_JSON_FIELDS(Timer, start, length)
  };

  struct Progress {
    int startValue = 0;
    int targetValue = 0;
    int currentValue = 0;
    TARNBY_JSON_FIELDS(Progress, startValue, targetValue, currentValue)
  };

  class ActiveTask;
  // Raised with the task and the reward it paid.
  class TaskRewardEvent : public engine::Event<ActiveTask&, const Reward&> {};

  // A task the player holds; saved in the player's task document.
  class ActiveTask {
   public:
    std::string type;
    PlayerConfig::Timer timer;
    PlayerConfig::Progress progress;
    Reward reward;
    bool hasLootboxReward = false;
    int orderNum = 0;
    TaskRewardEvent onGetReward;

    // Counting up: reached the target; counting down (start at or above the target): at or
    // below it.
    bool IsCompleted() const;
    // Not yet marked watched in the local preference "<type>_watched".
    bool IsNewTask() const;
    void SetTaskWatched() const;
    void SetTaskNOTWatched() const;
    // Pays the reward, multiplied by its adMultiplier for an advert, marks the task new again
    // and raises onGetReward.
    void ClaimReward(bool isAdReward);

    TARNBY_JSON_FIELDS(ActiveTask, type, timer, progress, reward, hasLootboxReward, orderNum)
  };

  enum class RewardType { LevelUp = 0, TaskComplete = 1 };

  struct TypedReward {
    RewardType type = RewardType::LevelUp;
    int id = 0;
    Reward reward;
    bool showLootbox = false;
    TARNBY_JSON_FIELDS(TypedReward, type, id, reward, showLootbox)
  };

  // First in, first out.
  struct RewardQueue {
    std::deque<TypedReward> rewards;
    void AddReward(TypedReward typedReward) { rewards.push_back(std::move(typedReward)); }
    // The oldest, or none when empty.
    std::optional<TypedReward> GetReward();
  };

  engine::Event<> onConfigLoaded;
  std::vector<LevelItem> playerLevels;           // empty until loaded
  std::optional<PlayerTaskData> playerTaskData;  // none until loaded

  // The configuration the loaded scenes hold (kept across scene loads once found), or null.
  // Never makes one.
  static PlayerConfig* instanse();

  // Scene + game mode (no separator) of every mode opened up to the player's current level.
  std::set<std::string> GetOpenedSceneModes() const;
  bool MissionIsAvaliable(const MapsConfig::LevelInfo& levelInfo) const;
  // The rewards of that level; nothing (an empty reward, logged) for a level without an item.
  Reward GetLevelReward(int level) const;
  // 0 while the task document is missing.
  int GetPlayerTasksMinCount() const;
  int GetPlayerTasksMaxCount() const;
  // The pool, or null while the task document is missing.
  const std::vector<PlayerTaskDataItem>* GetPlayerTutorialTasks() const;
  const std::vector<PlayerTaskDataItem>* GetPlayerDailyTasks() const;
  const std::vector<PlayerTaskDataItem>* GetPlayerGlobalTasks() const;
  // Global, then daily, then tutorial templates; empty while the task document is missing.
  std::vector<PlayerTaskDataItem> GetPlayerTasksAll() const;

  // The preference "autoshoot" is 0 (on) and the current match rules allow auto-shoot.
  static bool IsAutoshootEnabled();
  static void EnableAutoshoot();
  static void DisableAutoshoot();

  bool Loaded() const { return _loaded; }

  void Start() override;

 private:
  engine::Task<void> Load();
  int PlayerLevel() const;

  bool _loaded = false;
  bool _loadStarted = false;
};
