/*
 * Leads a match through its chain of locations, from loading the scenario to showing the result.
 * The server writes location, completion, time and match state into _sync; Update on every peer
 * compares those values with its local copies and switches locations, doors and start positions to
 * match. Start-up has to run in order: role known, unit types ready, scenario applied, rules set,
 * and only then listeners, pool size and timer. The server's ways of ending the match meet in
 * ServerEndGame, which accepts the first outcome only, and clients react to the final state with a
 * delayed result.
 */
#include "match/LevelProgressManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <utility>

#include "analytics/Metrica.h"
#include "analytics/MissionsStatistics.h"
#include "analytics/PlayerStatistics.h"
#include "foundations/Localization.h"
#include "foundations/MatchSelection.h"
#include "foundations/Role.h"
#include "match/AtackWavesIndicatorController.h"
#include "match/AtackWavesManager.h"
#include "match/ClientAvatar.h"
#include "match/LevelScenario.h"
#include "match/MatchServices.h"
#include "match/MobInfo.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "player/RemotePersonConroller.h"
#include "rules/MatchRules.h"
#include "seams/AbstractUIManager.h"
#include "seams/Performance.h"
#include "seams/PlayerDataController.h"
#include "units/AbstractHitPoints.h"
#include "units/Unit.h"
#include "units/UnitType.h"
#include "units/UnitTypeManager.h"
#include "units/UnitsPool.h"

namespace {

using LevelProgress = PlayerIndicatorsController::LevelProgress;

// Seconds toward zero, held at the int range: a match without a time limit shows INT_MAX.
int WholeSeconds(float seconds) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it. The
  // upper test uses >= because 2147483647.f is really 2147483648, one past the int range. 59.9
  // gives 59.
  if (std::isnan(seconds)) return 0;
  if (seconds >= 2147483647.f) return INT_MAX;
  if (seconds <= -2147483648.f) return INT_MIN;
  return static_cast<int>(seconds);
}

std::string ActiveSceneName() {
  engine::Scene* scene = engine::SceneManager::GetActiveScene();
  return scene != nullptr ? scene->name() : std::string();
}

}  // namespace

LevelProgressManager::WaveItem::WaveItem(AtackWavesManager* manager, int waveId) : _manager(manager), _waveId(waveId) {}

bool LevelProgressManager::WaveItem::Equals(const AtackWavesManager* manager, int waveId) const {
  // Both parts are needed: wave 0 of the next location has the same number as wave 0 of this one.
  return _manager.get() == manager && _waveId == waveId;
}

LevelProgressManager* LevelProgressManager::instance() { return _instance; }

AtackWavesManager* LevelProgressManager::WavesManagerOf(int index) const {
  // Null stands for an index out of range, an item without a location and a location without a
  // manager alike, so callers test the result once.
  if (index < 0 || index >= static_cast<int>(ProgressObjects.size())) return nullptr;
  Location* location = ProgressObjects[index].AtackWavesLocation.get();
  return location != nullptr ? location->WavesManager.get() : nullptr;
}

Arrangement* LevelProgressManager::FindArrangement() const { return GetComponentInParent<Arrangement>(true); }

// ---- Start-up ----

void LevelProgressManager::Awake() {
  Arrangement* arrangement = FindArrangement();
  const std::string& selected = MatchSelection::CurrentArrangement;
  // A manager outside the selected arrangement hides its locations and returns before setting
  // Active, the flag that Start, OnStartClient and Update test. An empty selection lets any
  // manager through.
  if (!selected.empty() && (arrangement == nullptr || arrangement->gameObject()->name() != selected)) {
    DeactivateAllObects();
    return;
  }
  // When several managers pass the check above, the first to awake becomes the instance and the
  // others stay out of the match.
  if (_instance != nullptr) return;
  Active = true;
  _instance = this;
  _startPositions.clear();
  // Gathered before Update first switches locations; SetActiveSpawner later works from this list.
  for (NetworkStartPosition* position : engine::FindObjectsOfType<NetworkStartPosition>(true)) {
    _startPositions.emplace_back(position);
  }
}

void LevelProgressManager::OnDestroy() {
  // The recorded listeners capture a bare this, so they must come off before the manager is gone.
  // Each entry holds a Ref to its source and does nothing if the source went first.
  for (auto& unsubscribe : _unsubscribe) unsubscribe();
  _unsubscribe.clear();
  // A manager that never became the instance must not clear the pointer of the one that did.
  if (_instance == this) _instance = nullptr;
}

void LevelProgressManager::Start() {
  if (Active) StartRoutine(RunStart());
}

engine::Routine LevelProgressManager::RunStart() {
  if (!isServer() && !isClient()) engine::Debug::LogError("not server and not client error", this);
  co_await engine::WaitWhile{[this] { return !isServer() && !isClient(); }};
  co_await engine::WaitWhile{[this] {
    // A finished client load also ends this wait, whatever the types report.
    if (_unitPoolLoaded) return false;
    for (const auto& [name, type] : UnitTypeManager::AllUnitTypes()) {
      if (type && !type->Initialized) return true;
    }
    return false;
  }};
  // Runs beside the rest of this routine, so the lobby wait below does not hold up loading.
  // BossWatchAndRulesTimer therefore does its own waiting for the rules.
  StartRoutine(ContinueStart());
  if (isServer()) {
    // Holds back the timer so that time in the lobby does not count against the match. Without the
    // service, everybody counts as ready.
    co_await engine::WaitUntil{
        [] { return !MatchServices::EveryPlayerLobbyReady || MatchServices::EveryPlayerLobbyReady(); }};
    StartRoutine(BossWatchAndRulesTimer());
  }
  if (isClient()) {
    PlayerIndicatorsController::Instance()->LocalLevelState.LevelProgress.AddListenerAndRun(
        this, [this](LevelProgress progress) { OnLevelProgress(progress); });
  }
}

// Applies the scenario and publishes the rules on every peer; clients stop there, while the server
// goes on to wire the locations and size the pool.
engine::Routine LevelProgressManager::ContinueStart() {
  engine::Task<void> loaded = LoadCurrentConfigTask();
  co_await loaded;
  if (loaded.IsFaulted()) {
    engine::Debug::LogError("The level scenario could not be applied: the level does not start", this);
    // Leaving here keeps _gameRules unset, and BossWatchAndRulesTimer waits for it, so the match
    // does not enter Playing.
    co_return;
  }

  std::shared_ptr<LevelsConfig::LevelConfig> config =
      MatchServices::CurrentConfig ? MatchServices::CurrentConfig() : nullptr;
  if (config == nullptr) {
    engine::Debug::LogWarning("No scenario document: the match plays by the game mode's default rules", this);
    config = std::make_shared<LevelsConfig::LevelConfig>();
  }
  // The game mode is read only now because loading may have filled in an empty CurrentGamemode
  // from the arrangement.
  _gameRules = std::make_shared<Arrangement::GameRulesConfig>(config->GetGameRules(MatchSelection::CurrentGamemode));
  SetPlayerRules();
  if (!isServer()) {
    PlayerDataController::PlayerAfterBattle = true;
    co_return;
  }

  const int count = static_cast<int>(ProgressObjects.size());
  int remaining = count;
  // The number counts locations, not waves. Three locations with managers send 3 here, then 2, 1
  // and 0 as they are completed in order.
  if (Role::IsServerOnly() && MatchServices::SendRemainingWaves) MatchServices::SendRemainingWaves(remaining);

  WireLocationChain();
  // The first location has no predecessor whose completion would hand over its herds, so it gets
  // them here.
  SpawnHerds(ProgressObjects.empty() ? ProgressItem{} : ProgressObjects[0]);

  for (int i = 0; i < count; ++i) {
    AtackWavesManager* waves = WavesManagerOf(i);
    if (waves == nullptr) {
      engine::Debug::LogError("AtackWavesLocation or WavesManager is null", this);
      if (Performance::DeveloperGUI) {
        engine::Task<void> closed = AbstractUIManager::OneButtonDialog(DialogLocalization("LevelProgresManagerError"));
        co_await closed;
      }
      continue;
    }
    --remaining;
    // A copy for the listener to capture: remaining keeps falling while the loop runs.
    const int left = remaining;
    engine::Ref<AtackWavesManager> ref(waves);
    int id = waves->LastWaveCompleted.Add([this, i, left] {
      NetworkCompletedLocationProgress(i);
      if (Role::IsServerOnly() && MatchServices::SendRemainingWaves) MatchServices::SendRemainingWaves(left);
    });
    _unsubscribe.emplace_back([ref, id] {
      if (ref) ref->LastWaveCompleted.Remove(id);
    });
  }

  SizeUnitPool();
  // Must follow SizeUnitPool. Clients wait in ClientLoading for this number and then for that many
  // initialized units, so a count taken earlier would end their loading too soon.
  SetSyncVar(_sync.mobsCount, UnitsPool::Instance()->Count());
}

// Decides what makes each location current: its start trigger if it has one, otherwise the last
// wave of the location before it. Location 0 without a trigger gets no listener here.
void LevelProgressManager::WireLocationChain() {
  const int count = static_cast<int>(ProgressObjects.size());
  // Removal is passed in separately because the event is only a reference: the stored closure has
  // to go through a Ref to the owner, which may be destroyed first.
  auto listen = [this](engine::Event<>& event, std::function<void()> handler, std::function<void(int)> remove) {
    int id = event.Add(std::move(handler));
    _unsubscribe.emplace_back([remove, id] { remove(id); });
  };
  for (int k = 0; k < count; ++k) {
    const ProgressItem& item = ProgressObjects[k];
    if (!item.StartTrigger && k > 0) {
      if (AtackWavesManager* previous = WavesManagerOf(k - 1)) {
        engine::Ref<AtackWavesManager> ref(previous);
        listen(
            previous->LastWaveCompleted, [this, k] { NetworkCurrentLocation(k); },
            [ref](int id) {
              if (ref) ref->LastWaveCompleted.Remove(id);
            });
      }
    } else if (item.StartTrigger) {
      engine::Ref<LocationStartTrigger> ref = item.StartTrigger;
      listen(
          item.StartTrigger->OnEnter, [this, k] { NetworkCurrentLocation(k); },
          [ref](int id) {
            if (ref) ref->OnEnter.Remove(id);
          });
    }
  }
  // The next location's herds are handed over on completion of the current one, even when that
  // next location still waits for its trigger, so they do not depend on players reaching it.
  for (int j = 0; j + 1 < count; ++j) {
    AtackWavesManager* waves = WavesManagerOf(j);
    if (waves == nullptr) continue;
    engine::Ref<AtackWavesManager> ref(waves);
    listen(
        waves->LastWaveCompleted,
        [this, j] {
          if (j + 1 < static_cast<int>(ProgressObjects.size())) SpawnHerds(ProgressObjects[j + 1]);
        },
        [ref](int id) {
          if (ref) ref->LastWaveCompleted.Remove(id);
        });
  }
}

void LevelProgressManager::SizeUnitPool() {
  const bool waveMobs = _gameRules != nullptr && _gameRules->WaveMobsSpawnInPool;
  UnitsPool* pool = UnitsPool::Instance();
  for (int i = 0; i < static_cast<int>(ProgressObjects.size()); ++i) {
    AtackWavesManager* waves = WavesManagerOf(i);
    if (waves == nullptr) continue;
    bool firstWave = true;
    for (const AtackWavesManager::AtackWave& wave : waves->Waves) {
      // Keyed by the record's type, so "Walker:2:samples" sizes Walker.
      std::map<std::string, int> table;
      if (waveMobs) {
        for (const std::string& record : wave.Zombies) {
          int& count = table[MobInfo(record).Type];
          // Capped at the wave's limit: five Walker records with MaxZombieCount 3 count 1, 2, 3,
          // 3, 3.
          count = std::min(wave.MaxZombieCount, count + 1);
        }
        for (const std::string& record : wave.InfiniteZombies) {
          int& count = table[MobInfo(record).Type];
          // Endless records reserve one less than the limit, however many records there are: a
          // limit of 10 gives 9. A higher count from the finite records stays.
          count = std::max(wave.MaxZombieCount - 1, count);
        }
        for (const std::string& record : wave.Allies) {
          int& count = table[MobInfo(record).Type];
          // Each allied type gets at least three units.
          count = std::max(3, count);
        }
      }
      // Herds share the location with its first wave, so their units are added on top, one per
      // record and without the cap: 3 Walkers of the wave and 2 of a herd make 5. They count even
      // when wave mobs are not pooled.
      if (firstWave) {
        for (const engine::Ref<Herd>& herd : ProgressObjects[i].Herds) {
          if (!herd) continue;
          for (const std::string& record : herd->Mobs) ++table[MobInfo(record).Type];
        }
      }
      firstWave = false;
      for (const auto& [name, count] : table) {
        UnitType* type = UnitTypeManager::GetUnitType(name);
        if (type == nullptr) {
          engine::Debug::LogError(engine::Format("Unit type {0} of location {1} is unknown: not pooled", name, i),
                                  this);
          // A misspelt type costs only its own entry; the remaining types are still pooled.
          continue;
        }
        pool->SetUnitCount(type, count);
      }
    }
  }
}

engine::Task<void> LevelProgressManager::LoadCurrentConfigTask() {
  // The manager can be destroyed while the download is awaited; this reference is tested
  // afterwards, before the object is used again.
  engine::Ref<LevelProgressManager> self(this);
  if (Arrangement* arrangement = FindArrangement()) {
    // The arrangement's defaults fill only what nobody selected. They go into the shared
    // selection, so the load below and the rules lookup in ContinueStart see the same values.
    if (MatchSelection::CurrentScenario.empty()) MatchSelection::CurrentScenario = arrangement->DefaultScenario;
    if (MatchSelection::CurrentGamemode.empty()) MatchSelection::CurrentGamemode = arrangement->GameMode;
    if (MatchServices::LoadSelectedConfig) {
      engine::Task<void> fetched = MatchServices::LoadSelectedConfig();
      co_await fetched;
    }
    if (!self) co_return;
    std::shared_ptr<LevelsConfig::LevelConfig> config =
        MatchServices::CurrentConfig ? MatchServices::CurrentConfig() : nullptr;
    engine::Task<void> applied = LevelScenario::LoadScenario(std::move(config), self.get());
    co_await applied;
    co_return;
  }
  // Without an arrangement the scenario is found by scene name, with the active scene standing in
  // when none was selected.
  std::string scene = MatchSelection::CurrentScene.empty() ? ActiveSceneName() : MatchSelection::CurrentScene;
  engine::Task<void> applied = LevelScenario::OldLoad(std::move(scene), this);
  co_await applied;
}

// Starts loading without waiting; a caller that needs the outcome awaits LoadCurrentConfigTask
// instead.
void LevelProgressManager::LoadCurrentConfig() { engine::Task<void> started = LoadCurrentConfigTask(); }

void LevelProgressManager::SaveCurrentConfig() { LevelScenario::OldSaveConfig(ActiveSceneName(), this); }

void LevelProgressManager::SetPlayerRules() { MatchRules::Instance()->GameRules.SetValue(_gameRules); }

void LevelProgressManager::UpdateLocalRules() {
  auto& state = PlayerIndicatorsController::Instance()->LocalLevelState;
  state.RemainingTime.SetValue(WholeSeconds(_sync.remainingTime));
  // Setting this value is what brings a final state to OnLevelProgress.
  state.LevelProgress.SetValue(_sync.state);
}

void LevelProgressManager::SpawnHerds(const ProgressItem& location) {
  Location* place = location.AtackWavesLocation.get();
  AtackWavesManager* waves = place != nullptr ? place->WavesManager.get() : nullptr;
  // Only hands the herds to the location's manager; nothing is spawned here.
  if (waves != nullptr) waves->SetHerds(location.Herds);
}

void LevelProgressManager::SetActiveSpawner(NetworkStartPosition* position) {
  for (const engine::Ref<NetworkStartPosition>& start : _startPositions) {
    // A given position switches the others off; null switches all of them on, so players may start
    // anywhere.
    if (start && start.get() != position) start->gameObject()->SetActive(position == nullptr);
  }
  if (position != nullptr) position->gameObject()->SetActive(true);
}

void LevelProgressManager::DeactivateAllObects() {
  for (const ProgressItem& item : ProgressObjects) {
    if (item.AtackWavesLocation) item.AtackWavesLocation->gameObject()->SetActive(false);
  }
}

// ---- Client loading ----

void LevelProgressManager::OnStartClient() {
  if (Active) StartRoutine(ClientLoading());
}

engine::Routine LevelProgressManager::ClientLoading() {
  _unitPoolLoaded = false;
  _unitPoolProgressLoading = 0.f;
  // Until the server has published its pool size there is nothing to measure progress against.
  co_await engine::WaitWhile{[this] { return _sync.mobsCount == kMobsCountUnknown; }};
  co_await engine::WaitWhile{[this] {
    int initialized = 0;
    for (Unit* unit : Unit::All()) {
      if (unit != nullptr && unit->Initialized()) ++initialized;
    }
    const int expected = _sync.mobsCount;
    if (expected != kMobsCountUnknown) {
      _unitPoolProgressLoading =
          expected <= 0 ? 1.f : std::min(1.f, static_cast<float>(initialized) / static_cast<float>(expected));
    }
    return initialized < expected;
  }};
  co_await engine::WaitForSeconds{kLoadingFinishDelay};
  if (MatchServices::DisableMenuCamera) MatchServices::DisableMenuCamera();
  _unitPoolProgressLoading = 1.f;
  _unitPoolLoaded = true;
  if (isClient() && MatchServices::CreateBossHPBar) {
    // A copy is walked, so the loop stays valid if a call changes the list of units.
    for (Unit* unit : std::vector<Unit*>(Unit::All())) {
      UnitType* type = unit != nullptr ? unit->GetUnitType() : nullptr;
      if (type != nullptr && type->IsBoss()) MatchServices::CreateBossHPBar(unit);
    }
  }
}

// ---- Each frame ----

void LevelProgressManager::Update() {
  if (!Active) return;
  // The order matters when both values change in one frame: the switch turns the current location
  // on, then completion closes the finished ones. CheckWave comes after both because it reads
  // which managers are active.
  SwitchLocation();
  ApplyCompletion();
  CheckWave();
  if (isClient()) UpdateLocalRules();
  if (isServer()) CheckGameEndConditions();
}

void LevelProgressManager::SwitchLocation() {
  const int current = _sync.CurrentLocation;
  // Work is done only on a change, which keeps the StartLocation statistic to one report per
  // switch.
  if (current == _curentLocation) return;
  for (int i = 0; i < static_cast<int>(ProgressObjects.size()); ++i) {
    Location* location = ProgressObjects[i].AtackWavesLocation.get();
    if (location == nullptr) continue;
    AtackWavesManager* waves = location->WavesManager.get();
    if (i == current) {
      PlayerStatistics::StartLocation(location->gameObject()->name());
      location->gameObject()->SetActive(true);
      if (waves != nullptr) waves->SetNetworkActive(true);
      // A location without its own start position passes null, which opens all positions.
      SetActiveSpawner(location->GetComponentInChildren<NetworkStartPosition>(true));
    } else {
      location->gameObject()->SetActive(false);
      if (waves != nullptr) waves->SetNetworkActive(false);
    }
  }
  _curentLocation = current;
}

void LevelProgressManager::ApplyCompletion() {
  const int completed = _sync.CompletedLocationProgress;
  if (completed == _locationProgress) return;
  for (int i = 0; i < static_cast<int>(ProgressObjects.size()); ++i) {
    const ProgressItem& item = ProgressObjects[i];
    Location* location = item.AtackWavesLocation.get();
    // Covers everything up to the completed index, so a peer that sees the value jump from 0 to 2
    // also closes location 1. The statistic and the last-wave notice belong to the newest
    // completion only.
    if (i <= completed && location != nullptr) {
      location->gameObject()->SetActive(false);
      if (AtackWavesManager* waves = location->WavesManager.get()) waves->SetNetworkActive(false);
      if (i == completed) {
        PlayerStatistics::CompleteLocation(location->gameObject()->name());
        if (IsLastLocation(i)) {
          AtackWavesIndicatorController::LastWaveCompleted.Invoke();
          if (isServer()) ServerEndWaves();
        }
      }
    }
    // A completed index of 1 turns the door objects of items 0 and 1 off and leaves those of 2 and
    // later on.
    if (item.CompleteDoor) item.CompleteDoor->SetActive(i > completed);
  }
  _locationProgress = completed;
  if (IsLastLocation(completed)) SetActiveSpawner(nullptr);
}

void LevelProgressManager::CheckWave() {
  for (int i = 0; i < static_cast<int>(ProgressObjects.size()); ++i) {
    AtackWavesManager* waves = WavesManagerOf(i);
    if (waves == nullptr || !waves->NetworkActive() || waves->Waves.empty()) continue;
    const int wave = waves->CurrentWave();
    // This wave has already been announced; without the check its event would fire every frame.
    if (_currentWaveItem.Equals(waves, wave)) return;
    // Tested before the first-wave case, so a match of one location with one wave announces the
    // last wave, not the first.
    if (IsLastLocation(i) && wave == static_cast<int>(waves->Waves.size()) - 1) {
      AtackWavesIndicatorController::LastWaveStarted.Invoke();
    } else if (i == 0 && wave == 0) {
      AtackWavesIndicatorController::FirstWaveStarted.Invoke();
    } else {
      AtackWavesIndicatorController::WaveStarted.Invoke();
    }
    _currentWaveItem = WaveItem(waves, wave);
    return;
  }
}

// ---- End of the game ----

engine::Routine LevelProgressManager::BossWatchAndRulesTimer() {
  // The rules come with the scenario, which may still be downloading; without them the level
  // stays in preparation.
  co_await engine::WaitUntil{[this] { return _gameRules != nullptr; }};
  if (_gameRules != nullptr && _gameRules->Goal == Arrangement::Goal::KillBoss) {
    for (Unit* unit : std::vector<Unit*>(Unit::All())) {
      UnitType* type = unit != nullptr ? unit->GetUnitType() : nullptr;
      if (type == nullptr || !type->IsBoss()) continue;
      // The loop below gives up control between frames, and the unit may be destroyed meanwhile; a
      // raw pointer would not show that.
      engine::Ref<Unit> boss(unit);
      AbstractHitPoints* hitPoints = nullptr;
      do {
        co_await engine::NextFrame{};
        hitPoints = boss ? boss->GetComponent<AbstractHitPoints>() : nullptr;
      } while (boss && hitPoints == nullptr);
      if (hitPoints == nullptr) continue;  // the boss went before its hit points came
      engine::Ref<AbstractHitPoints> ref(hitPoints);
      // Each boss gets its own listener, and the first death wins the match.
      int id = hitPoints->OnDead.Add([this](const DamageImpact&) { ServerEndGame(true); });
      _unsubscribe.emplace_back([ref, id] {
        if (ref) ref->OnDead.Remove(id);
      });
    }
  }
  co_await ServerGameRulesTimer();
}

engine::Routine LevelProgressManager::ServerGameRulesTimer() {
  if (_gameRules == nullptr) co_return;
  const float duration = _gameRules->Duration;
  // The state must become Playing before anything can end the match, since every end check returns
  // in other states.
  SetSyncVar(_sync.state, LevelProgress::Playing);
  SetSyncVar(_sync.remainingTime, duration);
  const double start = engine::Time::time();
  while (_sync.remainingTime > 0.f) {
    co_await engine::WaitForSeconds{kRulesTimerInterval};
    // Computed from the start time, not by subtracting the interval, so late wake-ups do not add
    // up: 12.5 seconds into 600 leaves 587.5.
    SetSyncVar(_sync.remainingTime, static_cast<float>(duration - (engine::Time::time() - start)));
  }
  // The last step usually lands below zero; clients should see exactly 0.
  SetSyncVar(_sync.remainingTime, 0.f);
  ServerEndTimer();
}

void LevelProgressManager::ServerEndTimer() {
  if (_sync.state != LevelProgress::Playing || _gameRules == nullptr) return;
  if (_gameRules->Goal == Arrangement::Goal::Samples) {
    bool carried = false;
    // Time running out wins a Samples match if at least one player has a sample; for the other
    // goals it is a loss.
    for (const ClientAvatar* record : ClientAvatar::ServerAll()) carried = carried || record->Samples() > 0;
    ServerEndGame(carried);
    return;
  }
  ServerEndGame(false);
}

void LevelProgressManager::CheckGameEndConditions() {
  if (_sync.state != LevelProgress::Playing || _gameRules == nullptr) return;
  switch (_gameRules->Goal) {
    case Arrangement::Goal::DeliveredObjects: {
      long long delivered = 0;
      for (const ClientAvatar* record : ClientAvatar::ServerAll()) delivered += record->UnloadedItemsCount();
      // Each player beyond the first adds one delivery; wide, so the default target never wraps.
      const long long target = static_cast<long long>(_gameRules->DeliveredObjectsWoWin) +
                               static_cast<long long>(ClientAvatar::ClientAll().size()) - 1;
      if (delivered >= target) ServerEndGame(true);
      break;
    }
    case Arrangement::Goal::KillBoss: {
      const auto& avatars = RemotePersonConroller::All();
      // all_of is true for an empty list, so without this a match with no avatars would be lost at
      // once.
      if (avatars.empty()) break;
      bool allDead = std::all_of(avatars.begin(), avatars.end(), [](const RemotePersonConroller* avatar) {
        bool alive = !MatchServices::PersonAlive || MatchServices::PersonAlive(avatar);
        bool ready = !MatchServices::PersonLobbyReady || MatchServices::PersonLobbyReady(avatar);
        // A dead player who is not lobby-ready keeps the match open. Without the PersonAlive
        // service everybody counts as alive and this loss cannot happen.
        return !alive && ready;
      });
      if (allDead) ServerEndGame(false);
      break;
    }
    case Arrangement::Goal::KillAll:
    case Arrangement::Goal::Samples:
      // Nothing to poll: the timer ends both, and KillAll also ends through ServerEndWaves.
      break;
  }
}

void LevelProgressManager::ServerEndWaves() {
  if (_sync.state != LevelProgress::Playing || _gameRules == nullptr) return;
  // Clearing the last location wins these two goals; deliveries and samples have their own
  // conditions.
  if (_gameRules->Goal == Arrangement::Goal::KillAll || _gameRules->Goal == Arrangement::Goal::KillBoss) {
    ServerEndGame(true);
  }
}

void LevelProgressManager::ServerEndGame(bool victory) {
  if (_sync.state != LevelProgress::Playing) return;
  // Changed before the delayed routine starts, so a boss death and a timeout close together
  // produce one result: the first.
  SetSyncVar(_sync.state, LevelProgress::PreparingToEndTheGame);
  StartRoutine(ServerEndGameRoutine(victory));
}

engine::Routine LevelProgressManager::ServerEndGameRoutine(bool victory) {
  co_await engine::WaitForSeconds{kEndGameDelay};
  // Rewards go out before the final state, because that state is what sets off the clients' result
  // display.
  ClientAvatar::AllSendReward(victory);
  SetSyncVar(_sync.state, victory ? LevelProgress::Victory : LevelProgress::Loss);
}

void LevelProgressManager::OnLevelProgress(LevelProgress progress) {
  // The flag keeps the result to one display even if the listener is called again with a final
  // state.
  if (_endDisplayStarted || (progress != LevelProgress::Victory && progress != LevelProgress::Loss)) return;
  _endDisplayStarted = true;
  StartRoutine(DelayStartVictory(progress));
}

engine::Routine LevelProgressManager::DelayStartVictory(LevelProgress progress) {
  const float start = engine::Time::time();
  co_await engine::WaitWhile{[start] { return engine::Time::time() - start < kEndDisplayDelay; }};
  const bool victory = progress == LevelProgress::Victory;
  // Collected only after the delay, which leaves time for the rewards to arrive, and before the
  // connection is closed below.
  ResultStatistics result = ClientAvatar::GetResult(victory);
  const char* state = victory ? "Victory" : "Loss";
  const long long seconds = static_cast<long long>(engine::Time::time() - start);
  const long long reward = result.Players.empty() ? 0 : result.Players.front().Reward;
  Metrica::ReportEvent(
      state, {{"scene", MatchSelection::CurrentScene}, {"SecondsAfterLastWave", seconds}, {"Reward", reward}});
  MissionsStatistics::MissionComplete(result, state);
  // The flag governs the connection as well: without the result window, it is not closed here.
  if (showResultWindowIfLevelCompleted) {
    if (MatchServices::StartResult) MatchServices::StartResult(result);
    if (MatchServices::CloseMatchConnection) MatchServices::CloseMatchConnection();
  }
}
