#include "units/Unit.h"

#include "platform/core/Debug.h"
#include "platform/core/LiveRegistry.h"
#include "units/UnitType.h"
#include "units/UnitTypeManager.h"

Unit::Unit(const Unit& other) : engine::NetworkBehaviour(other), InPool(other.InPool), _unitTypeName(other._unitTypeName) {}

void Unit::OnEnable() { engine::LiveRegistry<Unit>::Join(this); }
void Unit::OnDisable() { engine::LiveRegistry<Unit>::Leave(this); }
const std::vector<Unit*>& Unit::All() { return engine::LiveRegistry<Unit>::All(); }

UnitType* Unit::GetUnitType() {
  if (UnitType* cached = _unitType.get()) return cached;
  const auto& types = UnitTypeManager::AllUnitTypes();
  auto it = types.find(_unitTypeName);
  if (it == types.end()) {
    engine::Debug::LogError(engine::Format("Unit type {0} is not in the registry", _unitTypeName), this);
    return nullptr;
  }
  _unitType = it->second;
  return _unitType.get();
}

void Unit::SetUnitType(UnitType* unitType) {
  if (unitType != nullptr && unitType->name() != _unitTypeName) {
    _unitTypeName = unitType->name();
    SetDirtyBit(kUnitTypeNameBit);
  }
  _unitType = unitType;
}

bool Unit::OnSerialize(engine::NetworkWriter& writer, bool initialState) {
  if (initialState) {
    writer.WriteString(_unitTypeName);
    return true;
  }
  writer.WritePackedUInt32(syncVarDirtyBits());
  if ((syncVarDirtyBits() & kUnitTypeNameBit) == 0) return false;
  writer.WriteString(_unitTypeName);
  return true;
}

void Unit::OnDeserialize(engine::NetworkReader& reader, bool initialState) {
  if (initialState) {
    _unitTypeName = reader.ReadString();
    return;
  }
  std::uint32_t mask = reader.ReadPackedUInt32();
  if ((mask & kUnitTypeNameBit) != 0) _unitTypeName = reader.ReadString();
}
