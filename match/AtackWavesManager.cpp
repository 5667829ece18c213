/*
 * Runs the enemy waves on the server and shows their progress on the clients. A starter routine
 * waits for the director, the network and the herds, then launches WaveLoop, which plays one wave:
 * countdown, queues, spawn passes and clean-up. The loop then asks for a new starter, so waves
 * follow one another without nesting. The loop and its helpers share the active lists, the
 * remaining count and the last spawn failure, which is why two loops must not overlap. The client
 * handlers at the end turn the remote calls into statistics, tutorial notices and HUD data.
 */
#include "match/AtackWavesManager.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>
#include <utility>

#include "analytics/Metrica.h"
#include "analytics/PlayerStatistics.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/AtackWavesIndicatorController.h"
#include "match/GlobalParameterModifier.h"
#include "match/Herd.h"
#include "match/MatchServices.h"
#include "match/PortableItem.h"
#include "match/SpawnerPosition.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkServer.h"
#include "player/RemotePersonConroller.h"
#include "rules/Arrangement.h"
#include "rules/MatchRules.h"
#include "seams/Performance.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"
#include "units/AbstractHitPoints.h"
#include "units/Damageable.h"
#include "units/Unit.h"
#include "units/UnitType.h"
#include "units/UnitTypeManager.h"
#include "units/UnitsPool.h"
#include "units/ZombieMetaType.h"

namespace {

constexpr float kDeadBodySeconds = 10.f;  // a dead enemy lies in the level this long
// Delay takes this double as seconds, like the countdown's 1.0, and the int pauses below as
// milliseconds, so changing a constant's type would change the wait.
constexpr double kRestartPause = 5.0;
constexpr int kWaveEndPauseMs = 1000;
constexpr int kHerdPollMs = 1;
// A counted record whose type failed every making for this long (game time, and at least a few
// tries) is given up: its units never assemble.
constexpr double kGiveUpMakingSeconds = 10.0;
constexpr int kLeastFailedMakings = 3;

// The avatar carries no health of its own yet: the registered health check decides, else the
// hit points on the avatar's object. An avatar without either counts as alive, so that no wave
// restarts on a guess.
AbstractHitPoints* HitPointsOf(const RemotePersonConroller& avatar) { return avatar.GetComponent<AbstractHitPoints>(); }
bool IsDead(const RemotePersonConroller& avatar) {
  // Once registered, this check decides alone and the hit points are not read.
  if (MatchServices::PersonAlive) return !MatchServices::PersonAlive(&avatar);
  const AbstractHitPoints* hitPoints = HitPointsOf(avatar);
  return hitPoints != nullptr && hitPoints->HP.Health <= 0;
}

bool Exists(const engine::Ref<Unit>& unit) { return static_cast<bool>(unit); }
// A destroyed unit and a dead one both count as gone. Exists tells them apart afterwards, because
// only the dead one leaves a body to return.
bool GoneOrDead(const engine::Ref<Unit>& unit) { return !unit || !unit->Alive(); }

// A spawn point's entry that can be a member name of ZombieMetaType: not a list, not a number.
bool IsMemberName(const std::string& text) {
  if (text.empty() || text.find(',') != std::string::npos) return false;
  // The cast is needed because isdigit and isspace are undefined for negative char values, which
  // letters outside ASCII can have.
  unsigned char first = static_cast<unsigned char>(text.front());
  return !std::isdigit(first) && first != '-' && first != '+' && !std::isspace(first);
}

// The name of a meta type as spawn points list it. The kinds' name table is the unit layer's
// own, so the name is found among the names that the enabled spawn points list: the member
// name that parses to this value. A value that no listed name has reads as its number, which
// no spawn point takes.
std::string MetaTypeName(ZombieMetaType value) {
  for (const SpawnerPosition* point : SpawnerPosition::All()) {
    for (const std::string& entry : point->Units) {
      // A value of zero matches no entry, even one that parses to it, and falls through to its
      // number.
      if (IsMemberName(entry) && ZombieTypeHelper::ParseEnum<ZombieMetaType>(entry) == value &&
          value != ZombieMetaType{}) {
        return entry;
      }
    }
  }
  return std::to_string(static_cast<std::uint64_t>(value));
}

// Turns record texts into spawn records, leaving out those without a resolved type and those that
// need more players than there are. With two players, a record with MinPlayers 3 is neither
// spawned nor counted.
std::vector<MobSpawnInfo> ParseRecords(const std::vector<std::string>& records, int playersCount) {
  std::vector<MobSpawnInfo> parsed;
  for (const std::string& record : records) {
    MobSpawnInfo info(record);
    if (info.Type != nullptr && info.MinPlayers <= playersCount) parsed.push_back(info);
  }
  return parsed;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start-up and herds

void AtackWavesManager::OnStartServer() {
  NetworkBehaviour::OnStartServer();
  if (!isServer()) return;
  // Cuts the level down to one wave holding the first counted record of the first wave. The wave
  // is built new, so its other fields have their defaults rather than the level's values.
  if (Performance::OneMobOnly && !Waves.empty()) {
    AtackWave single;
    if (!Waves.front().Zombies.empty()) single.Zombies.push_back(Waves.front().Zombies.front());
    single.MaxZombieCount = 1;
    Waves = {single};
  }
  StartWaveStarter();
}

void AtackWavesManager::Start() {
  UnitTypeManager::Init();
  if (isClient()) {
    auto& statistics = PlayerIndicatorsController::Instance()->LocalPlayerStatistics;
    // A record that is already initialized keeps its level start time.
    if (!statistics.IsInitialized) statistics.LevelStartTime.SetValue(engine::Time::time());
  }
}

void AtackWavesManager::OnEnable() {
  // Takes up a starter that was put off while the object was inactive.
  if (_starterPending) StartWaveStarter();
}

void AtackWavesManager::OnDisable() {
  // Only a deactivation of the object stops its routines while the director lives on; a
  // disabled component keeps them, and a destroyed director needs neither.
  if (gameObject()->activeInHierarchy()) return;
  // The routines that return dead bodies to the pool stopped: the bodies go now, rather than
  // lie in the level for ever.
  std::vector<engine::Ref<Unit>> dying;
  // Swapped out first, so that nothing set off by a return can change the list being walked.
  dying.swap(_dyingUnits);
  for (const engine::Ref<Unit>& unit : dying) {
    if (unit) UnitsPool::Instance()->ReturnUnitInPool(unit.get());
  }
  // Deactivation stops the waiting starter; it starts again when the object comes back.
  if (_starterWaiting) {
    _starterWaiting = false;
    // Only a starter still waiting is put off; a wave loop already under way is not restarted from
    // here.
    _starterPending = true;
  }
}

void AtackWavesManager::Update() {
  if (!NetworkActive() || !isClient()) return;
  PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
  // The offset shifts the number shown: with WaveOffset 3 and CurrentWave 1 the HUD gets 4.
  hud->CurrentWave.SetValue(WaveOffset + CurrentWave());
  hud->RemainedEnemies.SetValue(RemainedEnemies());
  hud->EnemiesCount.SetValue(EnemiesCount());
  hud->StartTimer.SetValue(StartTimer());
}

void AtackWavesManager::SetHerds(std::vector<engine::Ref<Herd>> herds) {
  // A starter that is still waiting reads _herds at each check, so it then waits for the new
  // herds.
  _herds = std::move(herds);
  SpawnHerds();
}

void AtackWavesManager::SpawnHerds() {
  for (const engine::Ref<Herd>& herd : _herds) {
    if (herd) herd->Spawn();
  }
}

void AtackWavesManager::Spawn() {
  engine::NetworkIdentity* identity = netIdentity();
  engine::NetworkServer* server = identity != nullptr ? identity->server() : nullptr;
  if (server == nullptr) {
    engine::Debug::LogWarning("The wave director cannot be spawned: no server runs it", this);
    return;
  }
  server->Spawn(gameObject());
}

// ---------------------------------------------------------------------------------------------
// Players

void AtackWavesManager::RespawnAllPlayers() {
  // A snapshot is walked because a respawn may change the live registry. Its entries can be out of
  // date by their turn, hence the null and enabled checks.
  for (RemotePersonConroller* avatar : engine::LiveRegistry<RemotePersonConroller>::Snapshot()) {
    if (avatar == nullptr || !avatar->isActiveAndEnabled() || !IsDead(*avatar)) continue;
    if (AbstractHitPoints* hitPoints = HitPointsOf(*avatar)) {
      hitPoints->Respawn();
    } else {
      engine::Debug::LogWarning(
          engine::Format("Player {0} cannot be respawned: it has no hit points", avatar->gameObject()->name()), this);
    }
  }
}

// An empty list of avatars also gives true.
bool AtackWavesManager::AllPlayerDead() {
  for (const RemotePersonConroller* avatar : RemotePersonConroller::All()) {
    if (!IsDead(*avatar)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The wave starter and the wave loop

void AtackWavesManager::StartWaveStarter() {
  if (_starterWaiting) return;  // one starter, so one loop
  // An inactive object cannot run routines: the starter waits for the object to come back.
  if (!gameObject()->activeInHierarchy()) {
    _starterPending = true;
    return;
  }
  _starterPending = false;
  // Set before the routine starts, since StartWave may run straight through and clear it within
  // this call; set afterwards, it would stay true and block later starters.
  _starterWaiting = true;
  StartRoutine(StartWave());
}

engine::Routine AtackWavesManager::StartWave() {
  // Each condition already met costs no frame.
  auto enabled = [this] { return isActiveAndEnabled(); };
  auto active = [this] { return NetworkActive(); };
  auto herdsSpawned = [this] {
    return std::all_of(_herds.begin(), _herds.end(),
                       [](const engine::Ref<Herd>& herd) { return !herd || herd->Spawned(); });
  };
  // The conditions are waited for one after another, and one that has been met is not checked
  // again.
  if (!enabled()) co_await engine::WaitUntil{enabled};
  if (!active()) co_await engine::WaitUntil{active};
  if (!herdsSpawned()) co_await engine::WaitUntil{herdsSpawned};
  // Cleared before the loop starts, so that OnDisable no longer sees a waiting starter and the
  // loop can ask for the next one when its wave ends.
  _starterWaiting = false;
  StartWaveTask();
}

void AtackWavesManager::StartWaveTask() {
  if (_loopRunning) {
    engine::Debug::LogError("A wave loop already runs on this director; the second is not started", this);
    return;
  }
  if (Waves.empty()) return;
  // Nobody awaits the loop. Its end shows only in _loopRunning and in the starter it asks for.
  engine::Task<void> loop = WaveLoop();
  (void)loop;
}

engine::Task<void> AtackWavesManager::WaveLoop() {
  // Tests false once the director is destroyed. Members may be touched after a wait only when this
  // has been checked, because the coroutine can outlive its object.
  engine::Ref<AtackWavesManager> self(this);
  _loopRunning = true;
  // Cleared however the loop ends (a thrown error included), unless the director went first.
  struct RunningFlag {
    engine::Ref<AtackWavesManager> owner;
    ~RunningFlag() {
      if (owner) owner->_loopRunning = false;
    }
  } running{self};

  BeginWave();
  // Tested again although StartWaveTask did so, because BeginWave respawns players and that may
  // run other code before the waves are indexed.
  if (Waves.empty()) co_return;
  // Copied: the scenario may replace the waves while this one runs.
  const AtackWave wave =
      Waves[static_cast<std::size_t>(std::clamp(CurrentWave(), 0, static_cast<int>(Waves.size()) - 1))];

  // The countdown.
  NetworkStartTimer(wave.StartTimer);
  // A StartTimer of 3 gives three waits of one second and the values 3, 2, 1 and 0; a timer of 0
  // skips the countdown.
  while (StartTimer() > 0) {
    co_await engine::Delay(1.0);
    if (!self) co_return;
    NetworkStartTimer(StartTimer() - 1);
  }
  // Sent after the countdown, so the wave time that clients measure leaves it out.
  RpcStartWave();

  WaveRun run = PrepareWave(wave);
  // The herds' units count with the wave's; the spawning waits for every herd that has some.
  const std::vector<engine::Ref<Herd>> herds = _herds;
  // A copy is walked because SetHerds may replace _herds during the waits below.
  for (const engine::Ref<Herd>& herd : herds) {
    if (!herd) continue;
    int units = static_cast<int>(herd->Units.size());
    // Only the remaining count takes in the herd: with 10 counted records and a herd of 4,
    // RemainedEnemies is 14 and EnemiesCount stays 10.
    NetworkRemainedEnemies(RemainedEnemies() + units);
    if (units == 0) continue;
    // A herd destroyed in the meantime ends its own wait.
    while (herd && !herd->Spawned()) {
      co_await engine::Delay(kHerdPollMs);
      if (!self) co_return;
    }
  }

  // The spawn passes, until the wave is over or every player died.
  while (true) {
    // Only waveOver is read from this decision, so the cap is given as 0.
    if (WaveSpawnDecision::Decide(PassCounts(run, 0.f)).waveOver) break;

    // Done before the spawn decisions, so that the places of the dead are free in the same pass.
    bool changed = RetireGone();
    bool spawned = false;
    const float cap = EnemyCap(wave);

    if (WaveSpawnDecision::Decide(PassCounts(run, cap)).spawnCounted) {
      MobSpawnInfo info = run.spawnQueue.front();
      // Taken off before the wait. On a retry TakeCountedSpawn puts it at the back, so a kind that
      // cannot be made now does not hold up those behind it.
      run.spawnQueue.pop_front();
      engine::Task<Unit*> spawning = SpawnNewZombie(info);
      Unit* unit = co_await spawning;
      if (!self) co_return;
      switch (TakeCountedSpawn(run, info, unit)) {
        case CountedSpawn::Spawned:
          spawned = changed = true;
          break;
        case CountedSpawn::CountedOff:
          changed = true;
          break;
        // The record is back in the queue, so the composition is the same as before the attempt.
        case CountedSpawn::Retry:
          break;
      }
    }

    // Each stage counts afresh, because a spawn above may have changed the lists, the queues and
    // the time.
    if (WaveSpawnDecision::Decide(PassCounts(run, cap)).fillAllies) {
      // Set before the attempts, so that a round in which all of them fail also waits the full
      // interval.
      _nextAlliesSpawnTime = engine::Time::time() + AlliesSpawnInterval;
      // Each ally record gets one attempt in a row of failures, so that kinds nobody can spawn
      // do not keep the pass trying.
      std::size_t failures = 0;
      while (WaveSpawnDecision::PeopleShort(People()) && failures < run.alliesQueue.size()) {
        MobSpawnInfo info = NextInTurn(run.alliesQueue);
        engine::Task<Unit*> spawning = SpawnNewZombie(info);
        Unit* unit = co_await spawning;
        if (!self) co_return;
        if (unit != nullptr) {
          _activeAllies.emplace_back(unit);
          failures = 0;
        } else {
          ++failures;
        }
      }
    }

    // Fillers get their turn only when no counted unit spawned, so one pass adds at most one
    // enemy.
    if (!spawned) {
      switch (WaveSpawnDecision::Decide(PassCounts(run, cap)).filler) {
        case WaveFillerStep::Spawn: {
          MobSpawnInfo info = NextInTurn(run.infiniteQueue);
          engine::Task<Unit*> spawning = SpawnNewZombie(info);
          Unit* unit = co_await spawning;
          if (!self) co_return;
          // The composition does not change here: it counts the filler records in the queue, which
          // only rotates, and not the active fillers.
          if (unit != nullptr) _activeInfiniteEnemy.emplace_back(unit);
          break;
        }
        case WaveFillerStep::BecomeLastEnemies:
          FillersBecomeLastEnemies(run);
          changed = true;
          break;
        case WaveFillerStep::None:
          break;
      }
    }

    if (changed || _sendFlag) {
      _sendFlag = false;
      ZombieChanged(_activeEnemy, run.spawnQueue, run.infiniteQueue);
    }

    // This pause also sets how soon deaths are noticed, since units are retired once per pass.
    co_await engine::Delay(static_cast<double>(engine::Random::Range(MinSpawnInterval, MaxSpawnInterval)));
    if (!self) co_return;

    // The same wave starts again after a defeat, because CurrentWave is not raised on this path.
    if (RestartsAfterDefeat()) {
      RemoveAllEnemy();
      co_await engine::Delay(kRestartPause);
      if (!self) co_return;
      // Called before the starter, which waits until the herds report that they have spawned.
      SpawnHerds();
      // Cleared by hand because the starter may reach StartWaveTask within the next call, before
      // RunningFlag is destroyed, and would be turned away as a second loop.
      _loopRunning = false;
      StartWaveStarter();
      co_return;
    }
  }

  // The wave is over: on to the next one.
  RemoveAllEnemy();
  RespawnAllPlayers();
  // When the last wave is being repeated, CurrentWave is already at the size of the list, so
  // neither the event nor the pause comes again.
  if (CurrentWave() < static_cast<int>(Waves.size())) {
    AtackWavesIndicatorController::WaveEnded.Invoke();
    co_await engine::Delay(kWaveEndPauseMs);
    if (!self) co_return;
  }
  // Raised before the next starter is asked for, since the new loop picks its wave by this index.
  NetworkCurrentWave(CurrentWave() + 1);
  RpcEndWave();
  _loopRunning = false;
  if (CurrentWave() < static_cast<int>(Waves.size())) {
    StartWaveStarter();
  } else {
    LastWaveCompleted.Invoke();
    // The index is now past the end, and the clamp in WaveLoop brings it back: with 3 waves, index
    // 3 plays wave 2 again. A listener may have destroyed the director, hence the check of self.
    if (self && RepeatLastWave) StartWaveStarter();
  }
}

// ---------------------------------------------------------------------------------------------
// The wave loop's stages

void AtackWavesManager::BeginWave() {
  RespawnAllPlayers();
  NetworkEnemiesCount(0);
  // Rebuilt from the level for each wave: anything damageable on the Peoples side that carries a
  // Unit counts as an ally, however it came to be there.
  _activeAllies.clear();
  for (Damageable* body : Damageable::All()) {
    if (body->Side != Damageable::UnitSide::Peoples) continue;
    if (Unit* unit = body->GetComponent<Unit>()) _activeAllies.emplace_back(unit);
  }
}

AtackWavesManager::WaveRun AtackWavesManager::PrepareWave(const AtackWave& wave) {
  // Read once per wave, so a player who joins or leaves later does not change the records of the
  // running wave.
  const int plCount = GlobalParameterModifier::ActualModifiers()->PlayersCount();
  std::vector<MobSpawnInfo> counted = ParseRecords(wave.Zombies, plCount);
  std::vector<MobSpawnInfo> fillers = ParseRecords(wave.InfiniteZombies, plCount);
  std::vector<MobSpawnInfo> allies = ParseRecords(wave.Allies, plCount);
  WaveRun run;
  // Judged after the player filter, so a wave with fillers also becomes endless when all its
  // counted records need more players.
  run.endlessWave = !fillers.empty() && counted.empty();
  if (!AlliesEnabled) allies.clear();

  // Both numbers start from the counted records alone; fillers and allies are in neither.
  NetworkEnemiesCount(static_cast<int>(counted.size()));
  NetworkRemainedEnemies(static_cast<int>(counted.size()));
  run.spawnQueue.assign(counted.begin(), counted.end());
  run.alliesQueue.assign(allies.begin(), allies.end());
  run.infiniteQueue.assign(fillers.begin(), fillers.end());
  return run;
}

// Gathers the current state into plain values for WaveSpawnDecision and changes nothing, so it can
// be called several times in a pass.
WavePassCounts AtackWavesManager::PassCounts(const WaveRun& run, float cap) const {
  WavePassCounts counts;
  counts.endlessWave = run.endlessWave;
  counts.remainedEnemies = RemainedEnemies();
  counts.activeEnemies = _activeEnemy.size();
  counts.activeFillers = _activeInfiniteEnemy.size();
  counts.cap = cap;
  counts.countedWaiting = !run.spawnQueue.empty();
  counts.fillersWaiting = !run.infiniteQueue.empty();
  counts.alliesWaiting = !run.alliesQueue.empty();
  counts.now = engine::Time::time();
  counts.nextAlliesTime = _nextAlliesSpawnTime;
  counts.people = People();
  return counts;
}

// Avatars count here whether alive or dead, while dead allies drop out once RetireGone has run.
std::size_t AtackWavesManager::People() const { return RemotePersonConroller::All().size() + _activeAllies.size(); }

// The fraction is kept: 5 enemies with a coefficient of 1.5 give a cap of 7.5.
float AtackWavesManager::EnemyCap(const AtackWave& wave) const {
  return static_cast<float>(wave.MaxZombieCount) *
         GlobalParameterModifier::ActualModifiers()->MaxActiveMobsCoefficient();
}

// Retires the dead of every list and tells whether the remaining count moved. The death of a
// filler or an ally gives false, as neither is part of the composition.
bool AtackWavesManager::RetireGone() {
  const int remainedBefore = RemainedEnemies();
  RemoveOldActiveEnemy(_activeEnemy, true);
  RemoveOldActiveEnemy(_activeInfiniteEnemy, false);
  RemoveOldActiveEnemy(_activeAllies, false);
  for (const engine::Ref<Herd>& herd : _herds) {
    if (herd) RemoveOldActiveEnemy(herd->Units, true);
  }
  return RemainedEnemies() != remainedBefore;
}

// Takes the front record and puts a copy at the back: A, B, C gives A and leaves B, C, A. The
// queue must not be empty, because front on an empty deque is undefined.
MobSpawnInfo AtackWavesManager::NextInTurn(std::deque<MobSpawnInfo>& queue) {
  MobSpawnInfo info = queue.front();
  queue.pop_front();
  queue.push_back(info);
  return info;
}

AtackWavesManager::CountedSpawn AtackWavesManager::TakeCountedSpawn(WaveRun& run, const MobSpawnInfo& info,
                                                                    Unit* unit) {
  // Failures are tallied per type and not per record, so records of the same type share one tally
  // for the length of the wave.
  FailedMakings* failed = info.Type != nullptr ? &run.makingFailures[info.Type] : nullptr;
  if (unit != nullptr) {
    _activeEnemy.emplace_back(unit);
    // One success clears the tally, and a later row of failures is timed and reported from the
    // start.
    if (failed != nullptr) *failed = {};
    return CountedSpawn::Spawned;
  }
  if (_lastSpawnFailure == SpawnFailure::NoSpawnPoint) {
    // It could never spawn, and would hold the wave for ever: counted off instead.
    engine::Debug::LogError(
        engine::Format("No spawn point takes the units of {0}; the record is skipped", info.ToString()), this);
    // Lowering the count stands in for the kill that will never come; without it the wave would
    // wait for this unit.
    NetworkRemainedEnemies(RemainedEnemies() - 1);
    return CountedSpawn::CountedOff;
  }
  if (_lastSpawnFailure == SpawnFailure::NoUnit && failed != nullptr && GiveUpMaking(*failed)) {
    // Logged once per tally. Later records of the same type are counted off at their first
    // failure, because the tally is already past both limits.
    if (!std::exchange(failed->reported, true)) {
      engine::Debug::LogError(engine::Format("No unit of {0} could be made for {1} s ({2} tries); its records "
                                             "of this wave are skipped",
                                             info.ToString(), kGiveUpMakingSeconds, failed->count),
                              this);
    }
    NetworkRemainedEnemies(RemainedEnemies() - 1);
    return CountedSpawn::CountedOff;
  }
  run.spawnQueue.push_back(info);  // the pool gave none this time: tried again later
  return CountedSpawn::Retry;
}

bool AtackWavesManager::GiveUpMaking(FailedMakings& failed) {
  // The first failure starts the clock. With failures at 100, 104 and 108 s the third is only 8 s
  // in and is retried; one at 111 s gives up. Needing both limits keeps a quick burst or a single
  // slow try from being enough.
  if (failed.count++ == 0) failed.since = engine::Time::time();
  return failed.count >= kLeastFailedMakings && engine::Time::time() - failed.since >= kGiveUpMakingSeconds;
}

void AtackWavesManager::FillersBecomeLastEnemies(WaveRun& run) {
  // The count is set, not added to: with 4 fillers alive it becomes 4. After the swap they are the
  // counted enemies, so their deaths lower it, and the cleared queue brings no more.
  NetworkRemainedEnemies(static_cast<int>(_activeInfiniteEnemy.size()));
  std::swap(_activeEnemy, _activeInfiniteEnemy);
  run.infiniteQueue.clear();
}

// Without WaveCanRespawn the passes go on even when every player is dead.
bool AtackWavesManager::RestartsAfterDefeat() const { return MatchRules::Current().WaveCanRespawn && AllPlayerDead(); }

// ---------------------------------------------------------------------------------------------
// Spawning and retiring units

engine::Task<Unit*> AtackWavesManager::SpawnNewZombie(MobSpawnInfo info) {
  engine::Ref<AtackWavesManager> self(this);
  // A null result is explained only by this field, which each call resets, so a caller must read
  // it before the next spawn.
  _lastSpawnFailure = SpawnFailure::None;
  if (info.Type == nullptr) {
    engine::Debug::LogError("UnitType is null", this);
    _lastSpawnFailure = SpawnFailure::NoType;
    co_return nullptr;
  }
  engine::Ref<UnitType> type(info.Type);
  // Choosing a point already moves its turn on, so an attempt that then gets no unit uses up the
  // turn as well.
  SpawnerPosition* found = GetSpawnerPosition(MetaTypeName(info.Type->MetaType()));
  if (found == nullptr) {
    _lastSpawnFailure = SpawnFailure::NoSpawnPoint;
    co_return nullptr;
  }
  // The point may be destroyed during the wait. The Ref shows that, and the spawn event is then
  // skipped.
  engine::Ref<SpawnerPosition> point(found);
  const engine::Vector3 position = found->transform()->position();
  const engine::Quaternion rotation = found->transform()->rotation();

  Unit* unit = nullptr;
  std::string error;
  try {
    engine::Task<Unit*> getting = UnitsPool::Instance()->GetUnit(type.get(), position, rotation, false);
    unit = co_await getting;
  } catch (const std::exception& e) {
    // An exception with an empty message leaves error empty and falls through to the null unit
    // below: the same failure, without a log line.
    error = e.what();
  }
  if (!error.empty()) {
    if (self) {
      engine::Debug::LogError(engine::Format("No unit of {0} to spawn: {1}", info.ToString(), error), this);
      _lastSpawnFailure = SpawnFailure::NoUnit;
    }
    co_return nullptr;
  }
  if (!self) {
    // Nobody is left to count it.
    if (unit != nullptr) UnitsPool::Instance()->ReturnUnitInPool(unit);
    co_return nullptr;
  }
  if (unit == nullptr) {
    _lastSpawnFailure = SpawnFailure::NoUnit;
    co_return nullptr;
  }
  if (point) point->OnUnitSpawn.Invoke();
  if (info.Samples) PortableItem::GiveSample(*this, unit);
  co_return unit;
}

// Chooses among the points that accept the type, in turns. Points below the highest Iteration go
// first, the lowest Weight wins among them, and chance settles a tie. With A of weight 1 and B of
// weight 2, both at 0, A is chosen and goes to 1, then B goes to 1, then A goes to 2.
SpawnerPosition* AtackWavesManager::GetSpawnerPosition(const std::string& zombieType) {
  std::vector<SpawnerPosition*> candidates;
  for (SpawnerPosition* point : SpawnerPosition::All()) {
    if (point->Accepts(zombieType)) candidates.push_back(point);
  }
  if (candidates.empty()) return nullptr;
  int top = std::numeric_limits<int>::min();
  for (const SpawnerPosition* point : candidates) top = std::max(top, point->Iteration);

  std::vector<SpawnerPosition*> behind;
  for (SpawnerPosition* point : candidates) {
    // A point far behind is lifted straight to the top when chosen, from 0 to 5 for instance, so a
    // newly enabled one is not used over and over to catch up.
    if (point->Iteration < top) behind.push_back(point);
  }
  const bool everyoneAtTop = behind.empty();
  std::vector<SpawnerPosition*>& pool = everyoneAtTop ? candidates : behind;
  int lightest = std::numeric_limits<int>::max();
  for (const SpawnerPosition* point : pool) lightest = std::min(lightest, point->Weight);
  std::vector<SpawnerPosition*> lightestPoints;
  for (SpawnerPosition* point : pool) {
    if (point->Weight == lightest) lightestPoints.push_back(point);
  }
  // The index stays in range because Range leaves out its upper bound for ints.
  SpawnerPosition* chosen =
      lightestPoints[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(lightestPoints.size())))];
  // At the top of the turn order the point opens the next turn (held at the int range).
  chosen->Iteration = everyoneAtTop ? (top == std::numeric_limits<int>::max() ? top : top + 1) : top;
  return chosen;
}

void AtackWavesManager::RemoveOldActiveEnemy(std::vector<engine::Ref<Unit>>& activeEnemy, bool remainedEnemiesChanged) {
  // Collected first and handled after the erase, because RemoveUnit erases from these same lists
  // and would disturb the one being filtered.
  std::vector<engine::Ref<Unit>> gone;
  std::erase_if(activeEnemy, [&gone](const engine::Ref<Unit>& unit) {
    if (!GoneOrDead(unit)) return false;
    gone.push_back(unit);
    return true;
  });
  for (const engine::Ref<Unit>& unit : gone) {
    // A destroyed unit lowers the count like a dead one, or the wave would wait for a unit that no
    // longer exists.
    if (remainedEnemiesChanged) NetworkRemainedEnemies(RemainedEnemies() - 1);
    if (Exists(unit)) RemoveUnit(kDeadBodySeconds, unit.get());
  }
}

// Takes a unit out of all the lists at once, so that it is not counted again while its body lies
// in the level. RemainedEnemies is left to the caller.
void AtackWavesManager::RemoveUnit(float seconds, Unit* unit) {
  if (unit == nullptr) return;
  auto drop = [unit](std::vector<engine::Ref<Unit>>& list) {
    std::erase_if(list, [unit](const engine::Ref<Unit>& held) { return held.get() == unit; });
  };
  drop(_activeEnemy);
  drop(_activeInfiniteEnemy);
  drop(_activeAllies);
  for (const engine::Ref<Herd>& herd : _herds) {
    if (herd) drop(herd->Units);
  }
  if (gameObject()->activeInHierarchy()) {
    // Noted so that OnDisable can return the body if the routine is stopped before its time.
    _dyingUnits.emplace_back(unit);
    StartRoutine(RemoveUnitRoutine(seconds, engine::Ref<Unit>(unit)));
  } else {
    // No routine runs here now; the body goes back at once rather than never.
    UnitsPool::Instance()->ReturnUnitInPool(unit);
  }
}

engine::Routine AtackWavesManager::RemoveUnitRoutine(float seconds, engine::Ref<Unit> unit) {
  co_await engine::WaitForSeconds{seconds};
  // Struck off before the return, so that OnDisable cannot return the same body a second time.
  // References to units destroyed meanwhile are swept out too.
  std::erase_if(_dyingUnits, [&unit](const engine::Ref<Unit>& held) { return !held || held.get() == unit.get(); });
  if (unit) UnitsPool::Instance()->ReturnUnitInPool(unit.get());
}

// Returns the active enemies and fillers at once, living ones included, with no time for a body to
// lie. Allies, herd units and bodies already waiting for their return are left alone.
void AtackWavesManager::RemoveAllEnemy() {
  for (auto* list : {&_activeEnemy, &_activeInfiniteEnemy}) {
    for (const engine::Ref<Unit>& unit : *list) {
      if (unit) UnitsPool::Instance()->ReturnUnitInPool(unit.get());
    }
    list->clear();
  }
  NetworkRemainedEnemies(0);
}

// ---------------------------------------------------------------------------------------------
// The composition

void AtackWavesManager::Inc(Counter& dic, const std::string& key) {
  // A linear search keeps the entries in order of first appearance, which is also the order in
  // which they are sent.
  for (auto& [name, count] : dic) {
    if (name == key) {
      ++count;
      return;
    }
  }
  dic.emplace_back(key, 1);
}

// Counts enemies by icon over the herds, the active units and the records still waiting, so types
// that share an icon form one entry: 2 active and 3 waiting give 5. The clients get the whole list
// each time, not the difference.
void AtackWavesManager::ZombieChanged(const std::vector<engine::Ref<Unit>>& activeEnemy,
                                      const std::deque<MobSpawnInfo>& spawnQueue,
                                      const std::deque<MobSpawnInfo>& infiniteQueue) {
  Counter dic;
  auto countUnit = [&dic](const engine::Ref<Unit>& unit) {
    // A unit without a registered type (a component unit, or one whose type has not come yet)
    // has no icon to count.
    if (unit->unitTypeName().empty()) return;
    if (UnitType* type = unit->GetUnitType()) Inc(dic, type->IconName);
  };
  for (const engine::Ref<Herd>& herd : _herds) {
    if (!herd) continue;
    for (const engine::Ref<Unit>& unit : herd->Units) {
      if (!unit) {
        engine::Debug::LogError("Null in herds", this);
        continue;
      }
      countUnit(unit);
    }
  }
  for (const engine::Ref<Unit>& unit : activeEnemy) {
    // A unit can be destroyed during the waits between RetireGone and this call, so an empty
    // reference is logged and passed over.
    if (!unit) {
      engine::Debug::LogError("Null in activeEnemy", this);
      continue;
    }
    countUnit(unit);
  }
  for (const auto& [queue, missing] :
       {std::pair{&spawnQueue, "Null in spawnQueue"}, std::pair{&infiniteQueue, "Null in infiniteQueue"}}) {
    for (const MobSpawnInfo& info : *queue) {
      if (info.Type == nullptr) {
        engine::Debug::LogError(missing, this);
        continue;
      }
      // A waiting record has no unit yet, so the icon comes from its type.
      Inc(dic, info.Type->IconName);
    }
  }
  std::vector<ZombiMetaTypeCount> list;
  for (const auto& [icon, count] : dic) {
    if (count != 0) list.push_back({icon, count});
  }
  RpcZombieCompositionHasChanged(list);
}

// ---------------------------------------------------------------------------------------------
// Client side of the remote calls

void AtackWavesManager::ClientStartWave() {
  auto& statistics = PlayerIndicatorsController::Instance()->LocalPlayerStatistics;
  statistics.WaveStartTime.SetValue(engine::Time::time());
  // Starts the damage figure anew for this wave.
  statistics.LastWavePlayerDamage.SetValue(0.f);
  Metrica::ReportEvent("Enemy.StartWave");
  PlayerStatistics::StartWave(static_cast<int>(Waves.size()));
  // An inactive object cannot run the delayed notice, which is then left out.
  if (gameObject()->activeInHierarchy()) StartRoutine(TutorialWaveNotice());
}

engine::Routine AtackWavesManager::TutorialWaveNotice() {
  co_await engine::WaitForSeconds{1.f};
  // Read after the wait, and set before the event so that its listeners find the index of this
  // wave.
  TutorialAPI::Instance()->SetCurrentWaveIndex(WaveOffset + CurrentWave());
  TutorialAPI::Instance()->Events.StartedWave.Invoke();
}

void AtackWavesManager::ClientEndWave() {
  auto& statistics = PlayerIndicatorsController::Instance()->LocalPlayerStatistics;
  // Relies on the start time set by ClientStartWave: a wave started at 40 s and ended at 95 s
  // gives 55.
  statistics.LastWaveTime.SetValue(engine::Time::time() - statistics.WaveStartTime.Value());
  statistics.PassedWavesCount.SetValue(statistics.PassedWavesCount.Value() + 1);
  Metrica::ReportEvent("Enemy.EndWave");
  PlayerStatistics::EndWave();
  // The server books its grants with the backend on its own time: read at once and a few times
  // after, so that they show.
  if (PlayerDataController* player = PlayerDataController::Instanse()) {
    player->RefreshInventory();
    for (float seconds : {1.f, 3.f, 5.f, 7.f, 10.f}) player->WaitRefreshInventory(seconds);
  }
}

void AtackWavesManager::ClientZombieCompositionHasChanged(std::vector<ZombiMetaTypeCount> list) {
  AtackWavesIndicatorController::Instanse()->ZombieCompositionHasChanged.SetValue(std::move(list));
}

// ---------------------------------------------------------------------------------------------
// Wire form of the composition

void engine::NetworkArg<std::vector<AtackWavesManager::ZombiMetaTypeCount>>::Write(
    NetworkWriter& w, const std::vector<AtackWavesManager::ZombiMetaTypeCount>& list) {
  // The count is 16 bits; a composition has one entry per icon, far fewer.
  std::size_t count = std::min<std::size_t>(list.size(), std::numeric_limits<std::uint16_t>::max());
  // Without the cap, 65536 entries would be announced as 0, and the reader would take the entries
  // for whatever comes next.
  w.WriteUInt16(static_cast<std::uint16_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    // Icon first, then count: Read takes them in the same order.
    w.WriteString(list[i].ZombieIcon);
    w.WritePackedUInt32(static_cast<std::uint32_t>(list[i].Count));
  }
}

std::vector<AtackWavesManager::ZombiMetaTypeCount>
engine::NetworkArg<std::vector<AtackWavesManager::ZombiMetaTypeCount>>::Read(NetworkReader& r, const CallContext&) {
  std::uint16_t count = r.ReadUInt16();
  std::vector<AtackWavesManager::ZombiMetaTypeCount> list;
  // Stops at the first failed read, so a large count on a short message does not run through all
  // its entries.
  for (std::uint16_t i = 0; i < count && !r.failed(); ++i) {
    AtackWavesManager::ZombiMetaTypeCount entry;
    entry.ZombieIcon = r.ReadString();
    entry.Count = static_cast<int>(r.ReadPackedUInt32());
    // An entry cut off halfway is dropped, while the complete ones before it stay in the list.
    if (!r.failed()) list.push_back(std::move(entry));
  }
  return list;
}
