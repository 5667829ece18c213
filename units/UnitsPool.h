#pragma once
// The scene's pool of units. Types whose units can be parked keep assembled, deactivated units
// here, handed out oldest first, so that a wave never waits for spawning and assembly; other
// types are spawned fresh and destroyed when given back.

#include <deque>
#include <map>

#include "platform/core/AsyncSemaphore.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "platform/core/Transform.h"

class Unit;
class UnitType;

class UnitsPool : public engine::Component {
 public:
  static UnitsPool* Instance();

  // A unit of that type in play at the pose; passive units wait to be awakened.
  engine::Task<Unit*> GetUnit(UnitType* unitType, engine::Vector3 position, engine::Quaternion rotation, bool passive);
  // Parks the unit (or destroys it, for a type that cannot park). Fire and forget.
  void ReturnUnitInPool(Unit* unit);
  // Records the need of a type and pre-creates parked units up to `count`. Fire and forget.
  void SetUnitCount(UnitType* unitType, int count);

  // The sum of the needs of every poolable type: the units the level waits for. A type whose
  // pre-creation failed needs only the units it holds.
  int Count() const { return _count; }
  std::deque<engine::Ref<Unit>>& GetUnitsQueue(UnitType* unitType) { return _pool[unitType]; }
  int NeedCount(UnitType* unitType) const;

  engine::Task<void> SetUnitCountTask(UnitType* unitType, int count);
  // Fails, after logging, when the unit has not finished assembling within assemblyTimeout,
  // so that a unit that never assembles cannot hold the pool for ever.
  engine::Task<Unit*> CreateOneDisabledUnit(UnitType* unitType);

  engine::Transform* poolRoot() const { return _poolTransform.get(); }
  engine::Transform* activeRoot() const { return _activeTransform.get(); }
  engine::Transform* otherRoot() const { return _otherTransform.get(); }

  float assemblyTimeout = 30.f;  // seconds

  // The navigation crowd holds the pool's units and this many agents more.
  static constexpr int kAgentsBesideThePool = 64;

 private:
  void CreateRoots();
  void RecountNeeds();
  engine::Task<void> ParkTask(Unit* unit);
  engine::Task<void> SetUnitCountLocked(UnitType* unitType, int count);

  engine::Ref<engine::Transform> _poolTransform;
  engine::Ref<engine::Transform> _activeTransform;
  engine::Ref<engine::Transform> _otherTransform;
  int _count = 0;
  std::map<UnitType*, std::deque<engine::Ref<Unit>>> _pool;
  std::map<UnitType*, int> _needCount;
  engine::AsyncSemaphore _addSemaphore{1, 1};
};
