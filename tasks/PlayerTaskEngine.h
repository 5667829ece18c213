#pragma once
// The task engine behind the task hooks: it draws the player's tasks from the task
// configuration (the tutorial tasks in their order, then the global pool at random), counts the
// hooks' progress into them, and once a second of game time after a change saves the list to
// the player's "UserTasks" document and tells the task views. A claimed task leaves the list,
// its reward is paid by the backend and queued for the reward window, and its place is refilled
// at the next sync.
//
//   engine::GameObject::Create("Tasks")->AddComponent<PlayerTaskEngine>();
//   if (auto* tasks = PlayerTaskManager::instance()) tasks->OnZombieKilled();
//
// Main thread only.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content/PlayerConfig.h"
#include "platform/core/Event.h"
#include "platform/core/Task.h"
#include "seams/PlayerTaskManager.h"
#include "tasks/TaskStore.h"

class PlayerTaskEngine : public PlayerTaskManager {
 public:
  using ActiveTask = PlayerConfig::ActiveTask;
  using Template = PlayerConfig::PlayerTaskDataItem;

  // Raised after every change of the list; made once for the process.
  static inline engine::Event<> onUpdateTasks;

  // The engine the scenes hold, or null.
  static PlayerTaskEngine* Engine() { return dynamic_cast<PlayerTaskEngine*>(instance()); }

  bool IsInitialized() const { return _isInitialized; }
  // In place order after each sync.
  const std::vector<std::shared_ptr<ActiveTask>>& activeTasks() const { return _activeTasks; }

  void AddTaskProgress(std::string_view type, int delta) override;
  void SetTaskProgress(std::string_view type, int value) override;

  // The claim of a task of the list, raised by its onGetReward.
  void CompleteTaskAndGetReward(ActiveTask& task, const PlayerConfig::Reward& reward);

  // The store to use instead of the online one (set before the component starts).
  std::shared_ptr<TaskStore> store;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Task<void> Initialize();
  void SubscribeToMissions();
  void SyncData();
  void LoadActiveTasksFromPlayfab();
  int GetMaxOrderOfTutorialTasks() const;
  void DrawTasks(const std::vector<Template>& pool, int userLevel, int maxUsedOrder, bool inOrder, int free);
  void ActivateTask(const Template& chosen);
  void AddActiveTask(std::shared_ptr<ActiveTask> task);
  void RemoveActiveTask(const ActiveTask& task);
  bool IsThisTutorialTask(const std::string& type) const;
  std::vector<std::string> GetActiveTutorialTaskTypesArray() const;
  void CompleteTaskAnalytics();
  void SortActiveTasks();
  void SaveActiveTasksToPlayfab();
  void SendUpdateTasks();
  // A template whose target cannot be reached in a sound way, logged once per type.
  bool Refused(const Template& candidate);
  engine::Task<void> PayAndSave(std::shared_ptr<ActiveTask> claimed, PlayerConfig::Reward shown, bool advert);

  bool _dataSynced = false;
  bool _isInitialized = false;
  bool _started = false;
  std::vector<std::shared_ptr<ActiveTask>> _activeTasks;
  std::vector<int> _handlers;  // one per active task, in list order
  float _time = 0.f;
  float _updateTime = 1.f;
  int _configHandler = 0;
  int _missionHandler = 0;
  int _claimsInFlight = 0;  // the list is not synced while the backend answers a claim
  bool _settingsMissingLogged = false;
  std::set<std::string> _refusedTypes;
  std::optional<nlohmann::json> _saved;  // the list as last written to the document
};
