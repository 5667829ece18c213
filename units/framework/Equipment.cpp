#include "units/framework/Equipment.h"

#include "platform/core/GameObject.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAnimationController.h"

namespace UniUnit {

void Equipment::Init(Unit* unit, const nlohmann::json* /*config*/) { _unit = unit; }

void Equipment::SetPlacement() {
  Unit* unit = _unit.get();
  UnitAnimationController* animation = unit != nullptr ? unit->animationController() : nullptr;
  if (animation != nullptr) animation->SetPlacement(_placement);
}

void Equipment::Awake() { TakeVisiblePart(); }

void Equipment::TakeVisiblePart() {
  if (!_transform && transform()->childCount() > 0) _transform = transform()->GetChild(0);
}

void Equipment::Show() {
  TakeVisiblePart();  // an equipment made inactive has not woken yet
  if (_transform) _transform->gameObject()->SetActive(true);
}

void Equipment::Hide() {
  TakeVisiblePart();
  if (_transform) _transform->gameObject()->SetActive(false);
}

Unit* Equipment::unit() const { return _unit.get(); }

void Equipment::RemapReferences(const engine::ObjectRemap& map) {
  // The owning unit stays: each unit's assembly adds its own parts, they are never cloned with it.
  map.Remap(_transform);
}

}  // namespace UniUnit
