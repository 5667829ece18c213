/*
 * Keeps the player's list of active tasks and brings it in line with the stored document. A loaded
 * configuration leads to Initialize, which waits for authentication and runs the first SyncData:
 * load the stored list, fill free places from the templates, sort, save, tell the listeners.
 * Progress calls change tasks in memory and clear _dataSynced, which makes Update sync again when
 * its timer has run out. A claim takes its task off the list, asks the store for the payment, and
 * then saves the shorter list or puts the task back.
 */
#include "tasks/PlayerTaskEngine.h"

#include <algorithm>
#include <utility>

#include "analytics/Metrica.h"
#include "flow/BaseLevel.h"
#include "foundations/PremiumStatus.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Json.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Random.h"
#include "seams/PlayerDataController.h"
#include "seams/RPGController.h"

using engine::Debug;
using engine::Format;

void PlayerTaskEngine::Start() {
  // A second run would add a second configuration handler, and each load would then initialize
  // twice.
  if (_started) return;
  _started = true;
  if (!store) store = TaskStore::Default();
  engine::Ref<PlayerTaskEngine> self(this);
  if (PlayerConfig* config = PlayerConfig::instanse()) {
    // Each configuration load runs Initialize again, so that new settings lead to a new sync.
    _configHandler = config->onConfigLoaded.Add([self] {
      if (self) self->Initialize();
    });
  }
  SubscribeToMissions();
}

void PlayerTaskEngine::Awake() { engine::DontDestroyOnLoad(gameObject()); }

void PlayerTaskEngine::SubscribeToMissions() {
  RPGController* rpg = RPGController::instance();
  // A handler id of 0 stands for not subscribed; this test lets Update call the method every time
  // without adding the handler twice.
  if (rpg == nullptr || _missionHandler != 0) return;
  engine::Ref<PlayerTaskEngine> self(this);
  _missionHandler = rpg->MissionCompleted.Add([self](RPGController::MissionCompleteArgs args) {
    if (self) self->OnMissionCompleted(args);
  });
}

// Tasks are shared objects and can outlive this component, for instance in a claim under way, so
// their handlers are taken off one by one.
void PlayerTaskEngine::OnDestroy() {
  if (PlayerConfig* config = PlayerConfig::instanse()) config->onConfigLoaded.Remove(_configHandler);
  if (RPGController* rpg = RPGController::instance()) rpg->MissionCompleted.Remove(_missionHandler);
  while (!_activeTasks.empty()) RemoveActiveTask(*_activeTasks.back());
}

engine::Task<void> PlayerTaskEngine::Initialize() {
  engine::Ref<PlayerTaskEngine> self(this);
  // The local pointer keeps the store alive through the wait even if the component goes; members
  // are touched again after self was tested.
  std::shared_ptr<TaskStore> kept = store;
  engine::Task<void> authenticated = kept->AuthenticatedTask();
  co_await authenticated;
  if (!self) co_return;
  self->SyncData();
  self->_isInitialized = true;
}

void PlayerTaskEngine::Update() {
  // The experience controller may come with a later scene.
  SubscribeToMissions();
  _time -= engine::Time::deltaTime();
  if (_time >= 0.f) return;
  // The timer isn't reset on this return, so once it has run out, the next change is synced
  // without a further wait. While a claim is open its task is off the list but not settled: a sync
  // now would fill its place and save the list without it.
  if (_dataSynced || _claimsInFlight > 0) return;
  _time = _updateTime;
  if (_isInitialized) {
    _dataSynced = true;
    SyncData();
  }
}

// ---- progress

void PlayerTaskEngine::AddTaskProgress(std::string_view type, int delta) {
  if (delta == 0) return;
  for (const auto& task : _activeTasks) {
    if (task->type != type) continue;
    // Not held to the target: progress may go past it, and a negative delta takes some back.
    task->progress.currentValue += delta;
    _dataSynced = false;
  }
}

void PlayerTaskEngine::SetTaskProgress(std::string_view type, int value) {
  for (const auto& task : _activeTasks) {
    // An equal value is passed over, so that setting the same number again causes no sync and no
    // save.
    if (task->type != type || task->progress.currentValue == value) continue;
    task->progress.currentValue = value;
    _dataSynced = false;
  }
}

// ---- the sync

void PlayerTaskEngine::SyncData() {
  // PlayerDataController must exist before the first sync. The order of the steps matters: loading
  // decides how many places are free, drawing fills them, and the save follows the sort so that
  // the stored list has the final order.
  PlayerDataController* player = PlayerDataController::Instanse();
  const auto& experience = player->ExperienceData.Value();
  const int userLevel = experience ? experience->level : 1;
  LoadActiveTasksFromPlayfab();

  PlayerConfig* config = PlayerConfig::instanse();
  const PlayerConfig::PlayerTaskData* data =
      config != nullptr && config->playerTaskData ? &*config->playerTaskData : nullptr;
  if (data == nullptr) {
    // Without the settings there is no count to fill up to: the list stays as stored.
    if (!_settingsMissingLogged) Debug::LogError("The player tasks have no settings; no task is drawn", this);
    _settingsMissingLogged = true;
  } else {
    _settingsMissingLogged = false;
    std::vector<std::string> tutorialTypes;
    for (const Template& item : data->tutorial) tutorialTypes.push_back(item.type);
    const bool tutorialDone = store->IsTutorialTasksCompleted(tutorialTypes);
    const std::vector<Template>& pool = tutorialDone ? data->global : data->tutorial;
    const int maxUsedOrder = tutorialDone ? -1 : GetMaxOrderOfTutorialTasks();
    // With a maximum of 3 and 1 task held, 2 places are free. A stored list longer than the
    // maximum gives a negative number: nothing is drawn, and nothing is removed.
    const int free = config->GetPlayerTasksMaxCount() - static_cast<int>(_activeTasks.size());
    if (free > 0 && !pool.empty()) DrawTasks(pool, userLevel, maxUsedOrder, !tutorialDone, free);
  }
  CompleteTaskAnalytics();
  SortActiveTasks();
  Debug::Log(Format("Loaded {0} active tasks", _activeTasks.size()), this);
  SaveActiveTasksToPlayfab();
  SendUpdateTasks();
}

void PlayerTaskEngine::LoadActiveTasksFromPlayfab() {
  const backend::UserTasks* document = store->userTasks();
  // Without a document that holds a list, the tasks in memory stay as they are.
  if (document == nullptr || !document->activeTasks.is_array()) return;
  // The document holds what this list last wrote, older than the list itself: nothing to take.
  if (_saved && document->activeTasks == *_saved) return;
  while (!_activeTasks.empty()) RemoveActiveTask(*_activeTasks.back());
  // The document differs from the last save here, so it replaces the whole list, together with
  // progress that was not saved yet.
  for (const nlohmann::json& stored : document->activeTasks) {
    auto task = std::make_shared<ActiveTask>();
    try {
      from_json(stored, *task);
    } catch (const nlohmann::json::exception& e) {
      Debug::LogError(Format("A stored task can't be read and is dropped: {0}", e.what()), this);
      // One bad entry doesn't stop the rest. The save at the end of SyncData then writes the list
      // without it.
      continue;
    }
    AddActiveTask(std::move(task));
  }
}

int PlayerTaskEngine::GetMaxOrderOfTutorialTasks() const {
  const backend::UserTasks* document = store->userTasks();
  if (document == nullptr || !document->completedTutorialTasks) return 0;
  // Tasks in hand count as well as finished ones: with a finished type of order 1 and an active
  // one of order 2 the result is 2.
  std::vector<std::string> types = GetActiveTutorialTaskTypesArray();
  types.insert(types.end(), document->completedTutorialTasks->begin(), document->completedTutorialTasks->end());
  const std::vector<Template> all = PlayerConfig::instanse()->GetPlayerTasksAll();
  // Types whose template is gone count for nothing; with none found the largest order is 0.
  int largest = 0;
  for (const std::string& type : types) {
    auto found = std::find_if(all.begin(), all.end(), [&](const Template& item) { return item.type == type; });
    if (found != all.end()) largest = std::max(largest, found->unlockConditions.order);
  }
  return largest;
}

void PlayerTaskEngine::DrawTasks(const std::vector<Template>& pool, int userLevel, int maxUsedOrder, bool inOrder,
                                 int free) {
  // A copy, since the draw sorts and removes entries while the configuration must stay as loaded.
  std::vector<Template> open = pool;
  // Templates of equal order keep their configured sequence, which then decides the draw when
  // inOrder is set.
  std::stable_sort(open.begin(), open.end(), [](const Template& a, const Template& b) {
    return a.unlockConditions.order < b.unlockConditions.order;
  });
  for (const auto& task : _activeTasks) {
    auto held = std::find_if(open.begin(), open.end(), [&](const Template& item) { return item.type == task->type; });
    if (held != open.end()) open.erase(held);
  }
  // The unlock test comes first, so that Refused logs a template only when it could otherwise have
  // been given.
  std::erase_if(open, [&](const Template& item) {
    return !item.unlockConditions.IsUnlocked(userLevel, maxUsedOrder) || Refused(item);
  });
  // With 3 free places and 2 open templates, 2 are drawn and one place stays empty until a later
  // sync.
  const int draws = std::min(free, static_cast<int>(open.size()));
  for (int i = 0; i < draws; ++i) {
    // Tutorial tasks are taken from the front, lowest order first, the others from a random place.
    // Each pick leaves `open`, so the same entry can't come up twice.
    const int index = inOrder ? 0 : engine::Random::Range(0, static_cast<int>(open.size()));
    Template chosen = std::move(open[static_cast<std::size_t>(index)]);
    open.erase(open.begin() + index);
    ActivateTask(chosen);
  }
}

bool PlayerTaskEngine::Refused(const Template& candidate) {
  // The low end of the range is where the draw in ActivateTask begins, so the check is made on it
  // and not on the drawn target.
  if (candidate.progressRange.targetRange.min > 0) return false;
  // insert reports true for a type not seen before, which keeps repeated syncs from logging the
  // same template again.
  if (_refusedTypes.insert(candidate.type).second) {
    Debug::LogError(Format("The task {0} has a target of {1} or less and is not given", candidate.type,
                           candidate.progressRange.targetRange.min),
                    this);
  }
  return true;
}

// Turns ranges into fixed numbers: target and rewards are drawn once, here. Progress begins at the
// template's startValue, which need not be 0.
void PlayerTaskEngine::ActivateTask(const Template& chosen) {
  auto task = std::make_shared<ActiveTask>();
  task->type = chosen.type;
  task->progress.startValue = chosen.progressRange.startValue;
  task->progress.currentValue = chosen.progressRange.startValue;
  task->progress.targetValue =
      engine::Random::Range(chosen.progressRange.targetRange.min, chosen.progressRange.targetRange.max);
  task->reward.xp = engine::Random::Range(chosen.rewardRange.xp.min, chosen.rewardRange.xp.max);
  task->reward.money = engine::Random::Range(chosen.rewardRange.money.min, chosen.rewardRange.money.max);
  task->reward.adMultiplier = chosen.rewardRange.adMultiplier;
  AddActiveTask(std::move(task));
}

void PlayerTaskEngine::AddActiveTask(std::shared_ptr<ActiveTask> task) {
  task->hasLootboxReward = !IsThisTutorialTask(task->type);
  engine::Ref<PlayerTaskEngine> self(this);
  // _handlers runs parallel to _activeTasks: entry i is the handler id of task i. Adding, removing
  // and sorting must change both alike, or Remove would be given another task's id.
  _handlers.push_back(task->onGetReward.Add([self](ActiveTask& claimed, const PlayerConfig::Reward& paid) {
    if (self) self->CompleteTaskAndGetReward(claimed, paid);
  }));
  _activeTasks.push_back(std::move(task));
}

void PlayerTaskEngine::RemoveActiveTask(const ActiveTask& task) {
  for (std::size_t i = 0; i < _activeTasks.size(); ++i) {
    if (_activeTasks[i].get() != &task) continue;
    _activeTasks[i]->onGetReward.Remove(_handlers[i]);
    // If the list held the last pointer this frees the task, so `task` must not be used afterwards
    // unless the caller keeps a pointer of its own.
    _activeTasks.erase(_activeTasks.begin() + static_cast<std::ptrdiff_t>(i));
    _handlers.erase(_handlers.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

bool PlayerTaskEngine::IsThisTutorialTask(const std::string& type) const {
  PlayerConfig* config = PlayerConfig::instanse();
  const std::vector<Template>* tutorial = config != nullptr ? config->GetPlayerTutorialTasks() : nullptr;
  if (tutorial == nullptr) return false;
  return std::any_of(tutorial->begin(), tutorial->end(), [&](const Template& item) { return item.type == type; });
}

std::vector<std::string> PlayerTaskEngine::GetActiveTutorialTaskTypesArray() const {
  std::vector<std::string> types;
  for (const auto& task : _activeTasks) {
    if (IsThisTutorialTask(task->type)) types.push_back(task->type);
  }
  return types;
}

void PlayerTaskEngine::CompleteTaskAnalytics() {
  for (const auto& task : _activeTasks) {
    // The flag in PlayerPrefs, stored under the type's name, keeps a finished task from being
    // reported again at each sync while it waits to be claimed.
    if (!task->IsCompleted() || engine::PlayerPrefs::GetInt(task->type, 0) != 0) continue;
    Metrica::ReportEvent("PlayerTask.Completed", {{"TaskType", task->type}});
    engine::PlayerPrefs::SetInt(task->type, 1);
  }
}

void PlayerTaskEngine::SortActiveTasks() {
  // A target of 0 or less (a stored task from a broken template) sorts as half done.
  auto key = [](const ActiveTask& task) {
    const PlayerConfig::Progress& p = task.progress;
    if (p.targetValue <= 0) return 0LL;
    return (static_cast<long long>(p.targetValue) - p.currentValue) / p.targetValue;
  };
  // Sorts positions and not tasks, so that the one resulting order can be applied to both parallel
  // vectors. Equal keys keep their present order.
  std::vector<std::size_t> order(_activeTasks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key(*_activeTasks[a]) < key(*_activeTasks[b]); });
  std::vector<std::shared_ptr<ActiveTask>> tasks;
  std::vector<int> handlers;
  for (std::size_t i : order) {
    tasks.push_back(_activeTasks[i]);
    handlers.push_back(_handlers[i]);
  }
  _activeTasks = std::move(tasks);
  _handlers = std::move(handlers);
  for (std::size_t i = 0; i < _activeTasks.size(); ++i) _activeTasks[i]->orderNum = static_cast<int>(i) + 1;
}

void PlayerTaskEngine::SaveActiveTasksToPlayfab() {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& task : _activeTasks) list.push_back(*task);
  // Copied before the list is moved away; LoadActiveTasksFromPlayfab compares the document with it
  // to recognize this engine's own save.
  _saved = list;
  store->SaveActivePlayerTasks(std::move(list));
}

void PlayerTaskEngine::SendUpdateTasks() {
  onUpdateTasks.Invoke();
  _dataSynced = true;
}

// ---- the claim

void PlayerTaskEngine::CompleteTaskAndGetReward(ActiveTask& task, const PlayerConfig::Reward& reward) {
  auto held = std::find_if(_activeTasks.begin(), _activeTasks.end(),
                           [&](const std::shared_ptr<ActiveTask>& item) { return item.get() == &task; });
  // A task no longer on the list has been claimed already and pays nothing a second time.
  if (held == _activeTasks.end()) return;
  // Keeps the task alive: this runs inside the task's own onGetReward event, and the removal below
  // drops the list's pointer.
  std::shared_ptr<ActiveTask> claimed = *held;
  // The advert changed the amounts exactly when its factor does; where it does not, both
  // claims pay the same.
  const bool advert = reward.money != claimed->reward.money || reward.xp != claimed->reward.xp;
  // Off the list before the payment is asked for, so that it can't be claimed again during the
  // wait.
  RemoveActiveTask(task);
  onUpdateTasks.Invoke();
  // Gold status doubles a copy, after `advert` was worked out, so the doubling isn't mistaken for
  // an advert. 100 money becomes 200 in the amounts shown; the payment request carries just the
  // type and the advert flag.
  PlayerConfig::Reward shown = reward;
  if (PlayerDataController::Instanse()->Status() == PremiumStatus::Gold) shown.money *= 2;
  PayAndSave(claimed, std::move(shown), advert);
}

engine::Task<void> PlayerTaskEngine::PayAndSave(std::shared_ptr<ActiveTask> claimed, PlayerConfig::Reward shown,
                                                bool advert) {
  engine::Ref<PlayerTaskEngine> self(this);
  std::shared_ptr<TaskStore> kept = store;
  // A count and not a flag, as several claims can be open at once; Update syncs again when it is
  // back at 0.
  ++_claimsInFlight;
  engine::Task<std::optional<std::string>> claim = kept->ClaimTaskRewardPayment(claimed->type, advert);
  const std::optional<std::string> payment = co_await claim;
  if (!self) co_return;
  --self->_claimsInFlight;
  if (!payment) {
    // Back on the list with its progress, to be claimed again; the document still holds it.
    Debug::LogError(Format("The reward of task {0} was not paid", claimed->type), self.get());
    self->AddActiveTask(claimed);
  } else {
    // Saved after the payment and not before, so that this claim takes the task out of the
    // document no earlier than it is paid.
    self->SaveActiveTasksToPlayfab();
    shown.paymentId = *payment;  // the reward window's video asks for this payment once more
    if (BaseLevel::AwardPlayer) {
      BaseLevel::AwardPlayer(PlayerConfig::RewardType::TaskComplete, shown, claimed->hasLootboxReward, -1);
    }
    if (self->IsThisTutorialTask(claimed->type)) kept->SaveCompletedTutorialTask(claimed->type);
  }
  // Asks for a sync in both cases: it fills the freed place, or tells the listeners that the task
  // is back.
  self->_dataSynced = false;
}
