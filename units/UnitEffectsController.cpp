/*
 * Lets the character run when no list entry still refers to a live object, an empty list included.
 */
#include "units/UnitEffectsController.h"

#include <algorithm>

bool UnitEffectsController::CanRun() const {
  return std::none_of(SlowEffectObjects.begin(), SlowEffectObjects.end(),
                      [](const engine::Ref<engine::Object>& effect) { return static_cast<bool>(effect); });
}
