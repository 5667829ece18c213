#include "units/framework/UnitAI.h"

#include "units/framework/Move.h"
#include "units/framework/Unit.h"

namespace UniUnit {

void UnitAI::Init(Unit* unit) {
  _unit = unit;
  _isInitialized = true;
}

void UnitAI::SetTarget(engine::Transform* target) {
  _targetEnemy = target;
  targetPos = target != nullptr ? target->position() : engine::Vector3{0.f};
}

void UnitAI::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_unit);
  map.Remap(_targetEnemy);
  for (engine::Ref<Move>& move : _moveSkills) map.Remap(move);
}

}  // namespace UniUnit
