// Kept apart from Skill.cpp: the skill's way to its unit is the only part of a skill that needs
// the component unit's class when linking.
#include "units/framework/Skill.h"
#include "units/framework/Unit.h"

namespace UniUnit {

Unit* Skill::unit() {
  if (!_unit && gameObject() != nullptr) _unit = GetComponentInParent<Unit>(true);
  return _unit.get();
}

SkillConfig Skill::Config() {
  Unit* owner = unit();
  if (owner == nullptr) return SkillConfig::Failed(skillName, "no unit among its object and parents");
  return SkillConfig(owner->unitName(), skillName);
}

}  // namespace UniUnit
