// The entry points the unit's assembly calls: they read what the skin and the equipment need
// off the unit and hand it to the loading proper, which takes it explicitly.

#include "platform/core/Debug.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/SkinController.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitCommonData.h"

namespace UniUnit {

void SkinController::Init(Unit* unit, UnitSkinList* skinList) {
  _unit = unit;
  if (unit == nullptr) {
    engine::Debug::LogError("Unit skin not loaded: no unit", this);
    return;
  }
  Load(unit->unitName(), skinList, Unit::isServerMode, Unit::isClientMode);
}

void EquipmentController::SetUnit(Unit* unit) {
  _unit = unit;
  _unitName = unit != nullptr ? unit->unitName() : std::string();
}

void EquipmentController::LoadEquipments() {
  Unit* unit = _unit.get();
  if (unit == nullptr) {
    engine::Debug::LogError("Unit equipment not loaded: no unit", this);
    return;
  }
  const UnitCommonData* data = unit->unitCommonData.get();
  LoadEquipments(unit->unitName(), data != nullptr ? data->unitEquipmentList.get() : nullptr);
}

}  // namespace UniUnit
