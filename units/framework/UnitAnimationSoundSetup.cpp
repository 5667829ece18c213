// The animation and sound parts' entry points from the unit's assembly, kept apart from the
// parts themselves so that code that sets a part up without a whole unit links without one.

#include "platform/core/Debug.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitHealthController.h"
#include "units/framework/UnitSoundController.h"

namespace UniUnit {

void UnitAnimationController::SetupAnimator(Unit* unit) {
  _unit = unit;
  if (unit == nullptr) {
    engine::Debug::LogError("Unit animator: no unit to set up", gameObject());
    return;
  }
  SetupAnimator(unit->unitName(), unit->unitCommonData.get());
}

void UnitSoundController::Init(Unit* unit) {
  _unit = unit;
  if (unit == nullptr) {
    engine::Debug::LogError("Unit sounds: no unit to set up", gameObject());
    return;
  }
  const UnitSoundPackList* packs = unit->unitCommonData ? unit->unitCommonData->unitSoundPackList.get() : nullptr;
  Init(unit->unitName(), packs, unit->healthController());
}

}  // namespace UniUnit
