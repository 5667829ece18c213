#include "match/Herd.h"

#include <cmath>
#include <exception>
#include <numbers>

#include "foundations/Role.h"
#include "match/AtackWavesManager.h"
#include "match/MatchServices.h"
#include "match/PortableItem.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkIdentity.h"
#include "player/RemotePersonConroller.h"
#include "rules/MatchRules.h"
#include "units/AbstractHitPoints.h"
#include "units/Unit.h"
#include "units/UnitType.h"
#include "units/UnitsPool.h"

namespace {

constexpr float kRespawnCheckSeconds = 1.f;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Spawning

void Herd::Spawn() {
  // Units come from the server's pool only; a client's copy of the herd holds none.
  if (Role::IsClientOnly(netIdentity())) {
    engine::Debug::LogError(engine::Format("Herd {0} cannot spawn on a client", gameObject()->name()), this);
    return;
  }
  ++_generation;
  StopAllRoutines();
  _spawnRunning = false;
  StartSpawnRoutine();
}

void Herd::StartSpawnRoutine() {
  // An inactive object runs no routine: the spawn starts when the object comes back, and the
  // director keeps waiting for it meanwhile.
  if (!gameObject()->activeInHierarchy()) {
    ClearOldUnits();
    _spawned = false;
    _spawnPending = true;
    return;
  }
  _spawnPending = false;
  _spawnRunning = true;
  StartRoutine(SpawnRoutine());
}

engine::Routine Herd::SpawnRoutine() {
  while (true) {
    ClearOldUnits();
    _spawned = false;
    _spawnRunning = true;
    if (!AllLobbyReady()) co_await engine::WaitUntil{[] { return AllLobbyReady(); }};
    if (AllPlayerDead()) co_await engine::WaitWhile{[] { return AllPlayerDead(); }};

    // Every record at once, so the spawns run together; the minimum player count is not
    // applied to herds.
    std::vector<engine::Task<engine::Ref<Unit>>> spawns;
    spawns.reserve(Mobs.size());
    for (const std::string& record : Mobs) spawns.push_back(SpawnNewMob(MobSpawnInfo(record)));
    for (const engine::Task<engine::Ref<Unit>>& spawning : spawns) {
      if (!spawning.IsCompleted()) co_await spawning;
      if (spawning.IsFaulted()) continue;  // SpawnNewMob logs its own failures
      engine::Ref<Unit> unit = spawning.Result();
      if (unit) Units.push_back(unit);
    }

    _spawned = true;
    _spawnRunning = false;
    _firstSpawn = false;
    // A player who came in while the group was on its way wakes it now.
    if (_playerEntered > 0) AllActivate();

    bool respawn = false;
    while (true) {
      co_await engine::WaitForSeconds{kRespawnCheckSeconds};
      if (MatchRules::Current().WaveCanRespawn && AllPlayerDead()) {
        respawn = true;
        break;
      }
      if (!AnyAlive(Units)) break;
    }
    // A herd whose units are all dead waits for the director to respawn it with its wave.
    if (!respawn) co_return;
    ++_generation;
  }
}

engine::Task<engine::Ref<Unit>> Herd::SpawnNewMob(MobSpawnInfo mobInfo) {
  engine::Ref<Herd> self(this);
  if (mobInfo.Type == nullptr) {
    engine::Debug::LogError("UnitType is null", this);
    co_return engine::Ref<Unit>();
  }
  engine::Ref<UnitType> type(mobInfo.Type);
  const engine::Vector3 point = GetPointInRadius(transform()->position() + centerOffset, spawnRadius);
  const engine::Quaternion rotation = transform()->rotation();
  const bool passive = _firstSpawn || !AwakenWhenRespawning;
  const int generation = _generation;

  Unit* unit = nullptr;
  std::string error;
  try {
    engine::Task<Unit*> getting = UnitsPool::Instance()->GetUnit(type.get(), point, rotation, passive);
    unit = co_await getting;
  } catch (const std::exception& e) {
    error = e.what();
  }
  engine::Ref<Unit> got(unit);
  if (!self || self->_generation != generation) {
    // Nobody holds it any more: back to the pool rather than left standing in the level.
    if (got) UnitsPool::Instance()->ReturnUnitInPool(got.get());
    co_return engine::Ref<Unit>();
  }
  if (!error.empty()) {
    engine::Debug::LogError(engine::Format("No unit of {0} for the herd: {1}", mobInfo.ToString(), error), this);
    co_return engine::Ref<Unit>();
  }
  if (!got) co_return engine::Ref<Unit>();
  ActivationFromDamage(got.get());
  if (mobInfo.Samples) PortableItem::GiveSample(*this, got.get());
  co_return got;
}

// ---------------------------------------------------------------------------------------------
// Waking

void Herd::EnterServerHandler(engine::NetworkIdentity& /*player*/) {
  ++_playerEntered;
  AllActivate();
}

void Herd::ExitServerHandler(engine::NetworkIdentity& /*player*/) {
  // The trigger lets through only exits that follow an entry of the same player; the floor
  // keeps the count sound should a subclass or a test call this directly.
  if (_playerEntered > 0) --_playerEntered;
}

void Herd::AllActivate() {
  for (const engine::Ref<Unit>& unit : std::vector<engine::Ref<Unit>>(Units)) {
    if (unit) unit->Awaken();
  }
}

void Herd::ActivationFromDamage(Unit* unit) {
  if (unit == nullptr || (!DamageActivation && !KillActivation)) return;
  AbstractHitPoints* hitPoints = unit->GetComponentInChildren<AbstractHitPoints>(true);
  if (hitPoints == nullptr) {
    engine::Debug::LogWarning(
        engine::Format("{0} has no hit points: hurting it does not wake the herd", unit->gameObject()->name()), this);
    return;
  }
  auto watch = std::make_shared<Watch>();
  watch->hitPoints = hitPoints;
  engine::Ref<Herd> self(this);
  engine::Ref<Unit> held(unit);
  if (DamageActivation) {
    watch->changedId = hitPoints->OnHPChanged.Add([self, held, watch](AbstractHitPoints::HitPoints) {
      if (!held || !self || !self->Holds(held.get())) return;
      watch->Remove();
      self->AllActivate();
    });
    // A death takes the damage wake-up off without waking anybody.
    watch->deadId = hitPoints->OnDead.Add([watch](DamageImpact) { watch->Remove(); });
  } else {
    watch->deadId = hitPoints->OnDead.Add([self, held, watch](DamageImpact) {
      watch->Remove();
      if (held && self && self->Holds(held.get())) self->AllActivate();
    });
  }
  _watches.push_back(watch);
}

void Herd::Watch::Remove() {
  if (AbstractHitPoints* target = hitPoints.get()) {
    if (changedId != 0) target->OnHPChanged.Remove(changedId);
    if (deadId != 0) target->OnDead.Remove(deadId);
  }
  changedId = 0;
  deadId = 0;
}

void Herd::RemoveWatches() {
  for (const std::shared_ptr<Watch>& watch : _watches) watch->Remove();
  _watches.clear();
}

bool Herd::Holds(const Unit* unit) const {
  for (const engine::Ref<Unit>& held : Units) {
    if (held.get() == unit) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Units and players

void Herd::ClearOldUnits() {
  // Pooled units are handed out again: a listener left on them would wake this herd for
  // somebody else's damage.
  RemoveWatches();
  std::vector<engine::Ref<Unit>> old;
  old.swap(Units);
  for (const engine::Ref<Unit>& unit : old) {
    if (unit) UnitsPool::Instance()->ReturnUnitInPool(unit.get());
  }
}

bool Herd::AnyAlive(const std::vector<engine::Ref<Unit>>& units) {
  for (const engine::Ref<Unit>& unit : units) {
    if (unit && unit->Alive()) return true;
  }
  return false;
}

bool Herd::AllLobbyReady() {
  const auto& avatars = RemotePersonConroller::All();
  if (avatars.empty()) return false;
  for (const RemotePersonConroller* avatar : avatars) {
    if (MatchServices::PersonLobbyReady && !MatchServices::PersonLobbyReady(avatar)) return false;
  }
  return true;
}

bool Herd::AllPlayerDead() { return AtackWavesManager::AllPlayerDead(); }

engine::Vector3 Herd::GetPointInRadius(engine::Vector3 center, float radius) {
  const float angle = engine::Random::Range(0.f, 2.f * std::numbers::pi_v<float>);
  return center + engine::Vector3{radius * std::cos(angle), 0.f, radius * std::sin(angle)};
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void Herd::OnEnable() {
  if (_spawnPending) StartSpawnRoutine();
}

void Herd::OnDisable() {
  // A deactivation stopped the spawn before it finished: it runs again when the object is back.
  if (_spawnRunning && !gameObject()->activeInHierarchy()) {
    _spawnRunning = false;
    _spawnPending = true;
  }
}

void Herd::OnDestroy() { RemoveWatches(); }
