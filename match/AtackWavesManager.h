#pragma once
// The wave director of one location. On the server it counts each wave down, spawns the wave's
// enemies and allies from the unit pool at spawn points, decides when the wave is over, moves
// on to the next one and restarts a wave after every player died (when the rules allow it). On
// clients it mirrors its counters into the match HUD and books the waves in the statistics.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/LevelsConfig.h"
#include "match/MobSpawnInfo.h"
#include "match/WaveSpawnDecision.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkCalls.h"
#include "platform/net/SyncVars.h"

class Herd;
class SpawnerPosition;
class Unit;
class UnitType;

class AtackWavesManager : public engine::NetworkBehaviour {
 public:
  // One wave: spawn records as texts ("type[:minPlayers[:samples]]"), the most enemies of the
  // wave at once and its countdown; the same record the level scenario carries.
  using AtackWave = LevelsConfig::LevelConfig::Wave;

  // One entry of the remaining enemy composition, keyed by the kind's icon name.
  struct ZombiMetaTypeCount {
    std::string ZombieIcon;
    int Count = 0;
    bool operator==(const ZombiMetaTypeCount&) const = default;
  };

  int WaveOffset = 1;  // added to the wave index for what players see
  std::vector<AtackWave> Waves;
  // Server: each time a wave at or past the last one ends.
  engine::Event<> LastWaveCompleted;
  bool RepeatLastWave = true;
  float MaxSpawnInterval = 1.f;  // seconds between spawn passes, drawn in [Min, Max]
  float MinSpawnInterval = 0.2f;
  float AlliesSpawnInterval = 15.f;  // least game time between two ally fill-ups

  // When false, waves spawn no allies.
  static inline bool AlliesEnabled = true;

  // Synchronised values (the server's travel to every client).
  int CurrentWave() const { return _sync.currentWave; }  // zero-based; grows past the last wave
  void NetworkCurrentWave(int value) { SetSyncVar(_sync.currentWave, value); }
  // Counted enemies of the running wave not yet dead (waiting and alive, herds included).
  int RemainedEnemies() const { return _sync.remainedEnemies; }
  void NetworkRemainedEnemies(int value) { SetSyncVar(_sync.remainedEnemies, value); }
  // Counted records of the running wave; 0 during the countdown.
  int EnemiesCount() const { return _sync.enemiesCount; }
  void NetworkEnemiesCount(int value) { SetSyncVar(_sync.enemiesCount, value); }
  int StartTimer() const { return _sync.startTimer; }  // seconds left in the countdown
  void NetworkStartTimer(int value) { SetSyncVar(_sync.startTimer, value); }
  // The director runs its waves and feeds the HUD only while this is on.
  bool NetworkActive() const { return _sync.active; }
  void SetNetworkActive(bool value) { SetSyncVar(_sync.active, value); }

  // The location's herds; spawns them at once.
  void SetHerds(std::vector<engine::Ref<Herd>> herds);
  void SpawnHerds();
  const std::vector<engine::Ref<Herd>>& Herds() const { return _herds; }
  // The next spawn pass sends the composition to clients even when nothing changed.
  void SendCountIndicator() { _sendFlag = true; }
  // Spawns the director's own object on the network.
  void Spawn();

  // Respawns every enabled, active player avatar that is dead.
  void RespawnAllPlayers();
  // True when every player avatar is dead, and when there is none.
  static bool AllPlayerDead();

  // The wave loop of the running wave (server); started only by the wave starter.
  void StartWaveTask();
  // A unit of the record's type at a spawn point that takes its kind; null when none could be had.
  engine::Task<Unit*> SpawnNewZombie(MobSpawnInfo info);
  // The next spawn point in turn for a kind (a ZombieMetaType name); null when none takes it.
  SpawnerPosition* GetSpawnerPosition(const std::string& zombieType);
  // Drops gone units from the list; counts them off RemainedEnemies when asked, and returns the
  // dead bodies to the pool 10 s later.
  void RemoveOldActiveEnemy(std::vector<engine::Ref<Unit>>& activeEnemy, bool remainedEnemiesChanged);
  // Takes the unit off every list at once and returns it to the pool `seconds` later.
  void RemoveUnit(float seconds, Unit* unit);
  // Returns the counted and filler enemies to the pool at once; allies and herds stay.
  void RemoveAllEnemy();
  // Sends the composition of what is left of the wave to every client.
  void ZombieChanged(const std::vector<engine::Ref<Unit>>& activeEnemy, const std::deque<MobSpawnInfo>& spawnQueue,
                     const std::deque<MobSpawnInfo>& infiniteQueue);

  // Remote calls to every client.
  void RpcZombieCompositionHasChanged(const std::vector<ZombiMetaTypeCount>& list) {
    SendRpc(kRpcZombieCompositionHasChanged, list);
  }
  void RpcStartWave() { SendRpc(kRpcStartWave); }
  void RpcEndWave() { SendRpc(kRpcEndWave); }

  // The running wave's units on the server: counted enemies, fillers and allies.
  const std::vector<engine::Ref<Unit>>& ActiveEnemy() const { return _activeEnemy; }
  const std::vector<engine::Ref<Unit>>& ActiveInfiniteEnemy() const { return _activeInfiniteEnemy; }
  const std::vector<engine::Ref<Unit>>& ActiveAllies() const { return _activeAllies; }
  // True while a wave loop of this director runs.
  bool WaveLoopRunning() const { return _loopRunning; }

 protected:
  struct SyncState {
    int currentWave = 0;
    int remainedEnemies = 0;
    int enemiesCount = 0;
    int startTimer = 0;
    bool active = false;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
      engine::Sync<&SyncState::currentWave>(), engine::Sync<&SyncState::remainedEnemies>(),
      engine::Sync<&SyncState::enemiesCount>(), engine::Sync<&SyncState::startTimer>(),
      engine::Sync<&SyncState::active>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

  void OnStartServer() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  // Counts under a key, keeping the order in which keys were first met.
  using Counter = std::vector<std::pair<std::string, int>>;
  static void Inc(Counter& dic, const std::string& key);
  // Why the last SpawnNewZombie gave no unit.
  enum class SpawnFailure { None, NoType, NoSpawnPoint, NoUnit };

  // Failed makings in a row of a type of counted record, and when the first of them was: a type
  // whose units never assemble would hold the wave for ever.
  struct FailedMakings {
    int count = 0;
    double since = 0.0;
    bool reported = false;
  };
  // The running wave's queues of records, in turn.
  struct WaveRun {
    bool endlessWave = false;
    std::deque<MobSpawnInfo> spawnQueue;
    std::deque<MobSpawnInfo> alliesQueue;
    std::deque<MobSpawnInfo> infiniteQueue;
    std::map<const UnitType*, FailedMakings> makingFailures;
  };
  // What became of the unit asked for a counted record.
  enum class CountedSpawn { Spawned, CountedOff, Retry };

  engine::Routine StartWave();
  engine::Routine RemoveUnitRoutine(float seconds, engine::Ref<Unit> unit);
  engine::Routine TutorialWaveNotice();
  engine::Task<void> WaveLoop();
  void StartWaveStarter();

  // The wave loop's stages.
  void BeginWave();  // players back up, the allies already in the level counted
  WaveRun PrepareWave(const AtackWave& wave);
  WavePassCounts PassCounts(const WaveRun& run, float cap) const;
  std::size_t People() const;  // players and allies
  float EnemyCap(const AtackWave& wave) const;
  // Retires the gone and dead units; true when that changed the remaining count.
  bool RetireGone();
  // The record at the front, moved to the back.
  static MobSpawnInfo NextInTurn(std::deque<MobSpawnInfo>& queue);
  CountedSpawn TakeCountedSpawn(WaveRun& run, const MobSpawnInfo& info, Unit* unit);
  // Counts one more failed making; true once the type is to be given up.
  static bool GiveUpMaking(FailedMakings& failed);
  void FillersBecomeLastEnemies(WaveRun& run);
  // Every player died and the rules restart the wave.
  bool RestartsAfterDefeat() const;

  void ClientZombieCompositionHasChanged(std::vector<ZombiMetaTypeCount> list);
  void ClientStartWave();
  void ClientEndWave();

  static inline const engine::ClientRpc<&AtackWavesManager::ClientZombieCompositionHasChanged>
      kRpcZombieCompositionHasChanged{"RpcZombieCompositionHasChanged"};
  static inline const engine::ClientRpc<&AtackWavesManager::ClientStartWave> kRpcStartWave{"RpcStartWave"};
  static inline const engine::ClientRpc<&AtackWavesManager::ClientEndWave> kRpcEndWave{"RpcEndWave"};

  SyncState _sync;
  std::vector<engine::Ref<Unit>> _activeEnemy;
  std::vector<engine::Ref<Unit>> _activeInfiniteEnemy;
  std::vector<engine::Ref<Unit>> _activeAllies;
  float _nextAlliesSpawnTime = 0.f;
  std::vector<engine::Ref<Herd>> _herds;
  bool _sendFlag = false;
  std::vector<engine::Ref<Unit>> _dyingUnits;  // dead bodies waiting to go back to the pool
  bool _loopRunning = false;
  bool _starterWaiting = false;  // a wave starter routine runs
  bool _starterPending = false;  // the wave starter waits for the object to be active again
  SpawnFailure _lastSpawnFailure = SpawnFailure::None;
};

// The composition's wire form: a two-byte count (a missing array is count 0), then per entry
// the icon as a string and the count packed.
template <>
struct engine::NetworkArg<std::vector<AtackWavesManager::ZombiMetaTypeCount>> {
  static constexpr std::size_t kMinSize = 2;
  static void Write(NetworkWriter& w, const std::vector<AtackWavesManager::ZombiMetaTypeCount>& list);
  static std::vector<AtackWavesManager::ZombiMetaTypeCount> Read(NetworkReader& r, const CallContext& c);
};
