/*
 * Hands units out of per-type queues, builds those that are lacking and takes returned ones back.
 * GetUnit, ParkTask and SetUnitCountLocked hold the one-permit semaphore even while they are
 * suspended, so their work on the queues does not interleave. SetUnitCountTask and
 * CreateOneDisabledUnit take no lock themselves; here they run under their caller's. The pool or a
 * unit may be destroyed during a wait, so coroutines that go on to use them hold Refs and test
 * these after resuming.
 */
#include "units/UnitsPool.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Singleton.h"
#include "platform/nav/NavMeshWorld.h"
#include "units/Unit.h"
#include "units/UnitType.h"

namespace {

// The null result only gives this the type of a spawn task, so that WhenAny can race the two.
engine::Task<Unit*> AfterSeconds(float seconds) {
  engine::Task<void> wait = engine::Delay(static_cast<double>(seconds));
  co_await wait;
  co_return nullptr;
}

// A unit that finished assembling after its creation was given up: nobody takes it.
engine::Task<void> DiscardWhenDone(engine::Task<Unit*> spawn) {
  try {
    engine::Ref<Unit> unit = co_await spawn;
    if (unit) engine::Destroy(unit->gameObject());
  } catch (const std::exception& e) {
    engine::Debug::LogException(e);
  }
}

void Place(Unit* unit, engine::Transform* root) { unit->transform()->SetParent(root, true); }

}  // namespace

UnitsPool* UnitsPool::Instance() {
  return engine::Singleton<UnitsPool>::Get({.onCreated = [](UnitsPool& pool) { pool.CreateRoots(); }});
}

void UnitsPool::CreateRoots() {
  _poolTransform = engine::GameObject::Create("Pool", transform())->transform();
  _activeTransform = engine::GameObject::Create("Active", transform())->transform();
  _otherTransform = engine::GameObject::Create("Other", transform())->transform();
}

int UnitsPool::NeedCount(UnitType* unitType) const {
  auto it = _needCount.find(unitType);
  return it == _needCount.end() ? 0 : it->second;
}

engine::Task<Unit*> UnitsPool::GetUnit(UnitType* unitType, engine::Vector3 position, engine::Quaternion rotation,
                                       bool passive) {
  if (unitType == nullptr) throw std::invalid_argument("GetUnit needs a unit type");
  // Types that cannot park skip both the lock and the queues, so these spawns do not wait behind a
  // slow assembly.
  if (!unitType->CanSpawnDisabledUnit()) {
    Unit* spawned = unitType->SpawnNewUnit(position, rotation, passive);
    if (spawned == nullptr) throw std::runtime_error("Unit type " + unitType->name() + " spawned no unit");
    Place(spawned, _otherTransform.get());
    spawned->InPool = false;
    co_return spawned;
  }
  // Becomes null when the pool is destroyed during a wait; members must not be touched after that.
  engine::Ref<UnitsPool> self(this);
  auto lock = co_await _addSemaphore.LockAsync();
  if (!self) throw std::runtime_error("The unit pool was destroyed");
  std::deque<engine::Ref<Unit>>& queue = GetUnitsQueue(unitType);
  engine::Ref<Unit> unit;
  while (!queue.empty() && !unit) {  // a parked unit destroyed meanwhile is skipped
    unit = queue.front();
    queue.pop_front();
  }
  // The lock stays held during this creation, so other requests wait until it finishes or times
  // out.
  if (!unit) {
    engine::Task<Unit*> created = CreateOneDisabledUnit(unitType);
    unit = co_await created;
    if (!self) throw std::runtime_error("The unit pool was destroyed");
    if (!unit) throw std::runtime_error("Unit type " + unitType->name() + " made no unit");
  }
  // The flag is inverted: passive means not awakened by default.
  unit->Activate(position, rotation, !passive);
  Place(unit.get(), _activeTransform.get());
  unit->InPool = false;
  co_return unit.get();
}

void UnitsPool::ReturnUnitInPool(Unit* unit) {
  if (unit == nullptr) return;
  UnitType* type = unit->GetUnitType();
  // A unit whose type cannot be found has no queue to go to, so it is destroyed as well.
  if (type == nullptr || !type->CanSpawnDisabledUnit()) {
    engine::Destroy(unit->gameObject());
    return;
  }
  engine::Task<void> parking = ParkTask(unit);
  (void)parking;
}

engine::Task<void> UnitsPool::ParkTask(Unit* unitPointer) {
  engine::Ref<UnitsPool> self(this);
  engine::Ref<Unit> unit(unitPointer);
  auto lock = co_await _addSemaphore.LockAsync();
  // Two returns of the same unit can both be waiting for the lock. The second finds InPool set and
  // stops, so the unit is queued once and cannot be handed to two callers.
  if (!self || !unit || unit->InPool) co_return;
  unit->InPool = true;
  Place(unit.get(), _poolTransform.get());
  unit->Deactivate();
  GetUnitsQueue(unit->GetUnitType()).push_back(unit);
}

void UnitsPool::SetUnitCount(UnitType* unitType, int count) {
  if (unitType == nullptr || !unitType->CanSpawnDisabledUnit()) return;
  // A need only grows here: 5 followed by 3 stays 5. It is recorded before any unit is made, so
  // Count includes it at once.
  int& need = _needCount[unitType];
  need = std::max(need, count);
  RecountNeeds();
  engine::Task<void> creating = SetUnitCountLocked(unitType, count);
  (void)creating;
}

engine::Task<void> UnitsPool::SetUnitCountLocked(UnitType* unitType, int count) {
  engine::Ref<UnitsPool> self(this);
  auto lock = co_await _addSemaphore.LockAsync();
  if (!self) co_return;
  try {
    engine::Task<void> creating = SetUnitCountTask(unitType, count);
    co_await creating;
  } catch (const std::exception& e) {
    engine::Debug::LogException(e);
    if (!self) co_return;
    // The level waits for Count units: promise only what the type's queue really holds.
    int held = static_cast<int>(GetUnitsQueue(unitType).size());
    int& need = _needCount[unitType];
    // With a need of 10 and 7 units parked, the need drops to 7 and Count falls by 3, so nobody
    // waits for units that will not come.
    if (held < need) {
      engine::Debug::LogError(engine::Format("The pool holds {0} of the {1} units of type {2} the level needs", held,
                                             need, unitType->name()),
                              this);
      need = held;
      RecountNeeds();
    }
  }
}

// Summed afresh from all the needs: 10 and 5 give a Count of 15 and reserve 15 + 64 = 79 agents.
void UnitsPool::RecountNeeds() {
  _count = 0;
  for (const auto& [type, needed] : _needCount) _count += needed;
  // Every unit of the level may walk at once, beside the agents no pool holds.
  if (_count > 0) engine::NavMeshWorld::Instance()->ReserveAgents(_count + kAgentsBesideThePool);
}

engine::Task<void> UnitsPool::SetUnitCountTask(UnitType* unitType, int count) {
  engine::Ref<UnitsPool> self(this);
  // The size is read anew on each pass, so units already parked count: with 4 parked and a count
  // of 10, six are made.
  while (static_cast<int>(GetUnitsQueue(unitType).size()) < count) {
    engine::Task<Unit*> created = CreateOneDisabledUnit(unitType);
    engine::Ref<Unit> unit = co_await created;  // a failure stops this pre-creation
    if (!self) co_return;
    if (!unit) throw std::runtime_error("Unit type " + unitType->name() + " made no unit");
    // SpawnDisabledUnit delivers the unit already deactivated, so unlike ParkTask this does not
    // call Deactivate.
    unit->InPool = true;
    Place(unit.get(), _poolTransform.get());
    GetUnitsQueue(unitType).push_back(unit);
  }
}

engine::Task<Unit*> UnitsPool::CreateOneDisabledUnit(UnitType* unitType) {
  engine::Task<Unit*> spawn = unitType->SpawnDisabledUnit();
  engine::Task<Unit*> timeout = AfterSeconds(assemblyTimeout);
  engine::Task<engine::Task<Unit*>> first = engine::WhenAny(std::vector<engine::Task<Unit*>>{spawn, timeout});
  co_await first;
  // Asks the spawn itself and not which task won, so a spawn that completed together with the
  // timeout still counts.
  if (!spawn.IsCompleted()) {
    engine::Debug::LogError(
        engine::Format("A unit of type {0} did not finish assembling within {1} s; its creation failed",
                       unitType->name(), assemblyTimeout));
    // The late spawn keeps running, so a follower waits for it and destroys its unit, which would
    // otherwise stay in the scene without an owner.
    engine::Task<void> discard = DiscardWhenDone(spawn);
    (void)discard;
    throw std::runtime_error("Unit assembly timed out");
  }
  // Already complete here, so this hands over the unit or rethrows the spawn's own exception.
  co_return co_await spawn;
}
