/*
 * Keeps enabled units in a shared live list and finds a unit's type through the registry, by its
 * synchronised name, when it is first asked for.
 */
#include "units/Unit.h"

#include "platform/core/Debug.h"
#include "platform/core/LiveRegistry.h"
#include "units/UnitType.h"
#include "units/UnitTypeManager.h"

// The cached type is not copied: the copy looks it up from the copied name on its first
// GetUnitType.
Unit::Unit(const Unit& other) : engine::NetworkBehaviour(other), InPool(other.InPool), _sync(other._sync) {}

void Unit::OnEnable() { engine::LiveRegistry<Unit>::Join(this); }
void Unit::OnDisable() { engine::LiveRegistry<Unit>::Leave(this); }
const std::vector<Unit*>& Unit::All() { return engine::LiveRegistry<Unit>::All(); }

UnitType* Unit::GetUnitType() {
  if (UnitType* cached = _unitType.get()) return cached;
  const auto& types = UnitTypeManager::AllUnitTypes();
  auto it = types.find(_sync.unitTypeName);
  if (it == types.end()) {
    engine::Debug::LogError(engine::Format("Unit type {0} is not in the registry", _sync.unitTypeName), this);
    return nullptr;
  }
  _unitType = it->second;
  return _unitType.get();
}

void Unit::SetUnitType(UnitType* unitType) {
  if (unitType != nullptr) SetSyncVar(_sync.unitTypeName, unitType->name());
  _unitType = unitType;
}
