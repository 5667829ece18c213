#pragma once
// The run of one level arrangement: its chain of locations with their waves and herds, the
// match rules of the selected game mode, the number of pooled enemies clients wait for while
// the level loads, the level state and the time left. The server decides; every peer runs the
// per-frame step, so locations, doors and wave events follow the synchronised values on clients
// too. Of several arrangements in a scene only the selected one's manager becomes active.

#include <limits>
#include <string>
#include <vector>

#include "hud/PlayerIndicatorsController.h"
#include "match/Herd.h"
#include "match/Location.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkStartPosition.h"
#include "platform/net/SyncVars.h"
#include "rules/Arrangement.h"

class AtackWavesManager;

// A player start position of a level scene; the level progress lets players start only at the
// current location's one.
using NetworkStartPosition = engine::NetworkStartPosition;

// A volume that makes a location current when a player enters it. Level props derive their
// trigger from it and raise OnEnter.
class LocationStartTrigger : public engine::Component {
 public:
  engine::Event<> OnEnter;
};

class LevelProgressManager : public engine::NetworkBehaviour {
 public:
  using LevelProgress = PlayerIndicatorsController::LevelProgress;

  // One location. The location and its herds come first, so a scene may list just those.
  struct ProgressItem {
    engine::Ref<Location> AtackWavesLocation;
    std::vector<engine::Ref<Herd>> Herds;
    engine::Ref<LocationStartTrigger> StartTrigger;  // may be empty
    engine::Ref<engine::GameObject> CompleteDoor;    // shown until the location is completed; may be empty
  };

  // The last wave announced to the wave events.
  class WaveItem {
   public:
    WaveItem() = default;
    WaveItem(AtackWavesManager* manager, int waveId);
    bool Equals(const AtackWavesManager* manager, int waveId) const;

   private:
    engine::Ref<AtackWavesManager> _manager;
    int _waveId = -1;
  };

  // The active manager of the scene; null while there is none.
  static LevelProgressManager* instance();

  bool Active = false;
  std::vector<ProgressItem> ProgressObjects;  // in the order they are fought
  bool showResultWindowIfLevelCompleted = true;

  int CurrentLocation() const { return _sync.CurrentLocation; }
  void NetworkCurrentLocation(int value) { SetSyncVar(_sync.CurrentLocation, value); }
  int CompletedLocationProgress() const { return _sync.CompletedLocationProgress; }
  void NetworkCompletedLocationProgress(int value) { SetSyncVar(_sync.CompletedLocationProgress, value); }
  // The number of initialized units a client waits for; kMobsCountUnknown until the server sized the pool.
  int MobsCount() const { return _sync.mobsCount; }
  LevelProgress State() const { return _sync.state; }
  float RemainingTime() const { return _sync.remainingTime; }
  const Arrangement::GameRulesConfig* GameRules() const { return _gameRules.get(); }

  static constexpr int kMobsCountUnknown = 1000;

  // The client's level loading has finished.
  bool unitPoolLoaded() const { return _unitPoolLoaded; }
  // Loading progress of the expected units, 0 to 1.
  static float UnitPoolProgressLoading() { return _unitPoolProgressLoading; }
  // The loading screens start the next level's count from 0.
  static void SetUnitPoolProgressLoading(float progress) { _unitPoolProgressLoading = progress; }

  // For scene events.
  void SetLocation(int doorProgressIndex) { NetworkCurrentLocation(doorProgressIndex); }
  // Editor tools.
  void LoadCurrentConfig();
  engine::Task<void> LoadCurrentConfigTask();
  void SaveCurrentConfig();

  // Publishes the match rules to the HUD model.
  void SetPlayerRules();
  // Client: the HUD's time left and level state.
  void UpdateLocalRules();
  // Hands the location's herds to its wave director.
  void SpawnHerds(const ProgressItem& location);
  // Players start only at `position`; with none, at every start position.
  void SetActiveSpawner(NetworkStartPosition* position);
  void DeactivateAllObects();

  // Announces a wave that became current to the wave events.
  void CheckWave();
  // Server, each frame: the goals that end a match at any moment.
  void CheckGameEndConditions();
  // Server: the last location is completed.
  void ServerEndWaves();
  // Server: the match ends; only the first call of a match has an effect.
  void ServerEndGame(bool victory);
  // Server: the match time ran out.
  void ServerEndTimer();

  static constexpr float kEndGameDelay = 0.5f;       // seconds in PreparingToEndTheGame
  static constexpr float kEndDisplayDelay = 1.f;     // seconds before a client shows the end
  static constexpr float kLoadingFinishDelay = 1.f;  // seconds after the expected units exist
  static constexpr float kRulesTimerInterval = 1.f;  // seconds between updates of the time left

 protected:
  struct SyncState {
    int CurrentLocation = -1;
    int CompletedLocationProgress = -1;
    int mobsCount = kMobsCountUnknown;
    LevelProgress state = LevelProgress::Preparing;
    float remainingTime = std::numeric_limits<float>::max();
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
      engine::Sync<&SyncState::CurrentLocation>(), engine::Sync<&SyncState::CompletedLocationProgress>(),
      engine::Sync<&SyncState::mobsCount>(), engine::Sync<&SyncState::state, engine::SyncWire::Int32>(),
      engine::Sync<&SyncState::remainingTime>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnStartClient() override;
  void OnDestroy() override;

 private:
  engine::Routine RunStart();
  engine::Routine ContinueStart();
  engine::Routine ClientLoading();
  engine::Routine BossWatchAndRulesTimer();
  engine::Routine ServerGameRulesTimer();
  engine::Routine ServerEndGameRoutine(bool victory);
  engine::Routine DelayStartVictory(LevelProgress progress);
  void WireLocationChain();
  engine::Routine RegisterCompletions();
  void SizeUnitPool();
  void OnLevelProgress(LevelProgress progress);
  void SwitchLocation();
  void ApplyCompletion();
  Arrangement* FindArrangement() const;
  bool IsLastLocation(int index) const { return index == static_cast<int>(ProgressObjects.size()) - 1; }
  AtackWavesManager* WavesManagerOf(int index) const;

  static inline LevelProgressManager* _instance = nullptr;
  static inline float _unitPoolProgressLoading = 0.f;

  SyncState _sync;
  std::vector<engine::Ref<NetworkStartPosition>> _startPositions;
  std::shared_ptr<Arrangement::GameRulesConfig> _gameRules;
  int _curentLocation = -1;
  int _locationProgress = -1;
  bool _unitPoolLoaded = false;
  bool _endDisplayStarted = false;
  WaveItem _currentWaveItem;
  // Listeners on other objects' events, removed when this manager goes.
  std::vector<std::function<void()>> _unsubscribe;
};
