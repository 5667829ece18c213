#include "units/framework/UnitAI.h"

#include <utility>

#include "units/framework/Move.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitState.h"

namespace UniUnit {

namespace {

UnitAI::Factory& CurrentFactory() {
  static UnitAI::Factory factory;
  return factory;
}

}  // namespace

void UnitAI::SetFactory(Factory factory) { CurrentFactory() = std::move(factory); }

UnitAI* UnitAI::AddTo(engine::GameObject& scriptRoot) {
  if (const Factory& factory = CurrentFactory()) {
    if (UnitAI* made = factory(scriptRoot)) return made;
  }
  return scriptRoot.AddComponent<UnitAI>();
}

void UnitAI::Init(Unit* unit) {
  _unit = unit;
  _isInitialized = true;
}

void UnitAI::SetTarget(engine::Transform* target) {
  _targetEnemy = target;
  targetPos = target != nullptr ? target->position() : engine::Vector3{0.f};
}

void UnitAI::SetOffsetDirection(engine::Vector3 direction) {
  if (_unit.get() == nullptr) return;
  if (UnitState* state = _unit->unitState()) state->SetMoveOffsetDirection(direction);
}

void UnitAI::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_unit);
  map.Remap(_targetEnemy);
  for (engine::Ref<Move>& move : _moveSkills) map.Remap(move);
}

}  // namespace UniUnit
