/*
 * Keeps a skill's charge account: readiness needs a positive charge, and a use draws the charge
 * down.
 */
#include "units/universal/Skill.h"

#include "platform/core/GameObject.h"
#include "units/universal/Unit.h"

namespace UniversalUnit {

void Skill::RemapReferences(const engine::ObjectRemap& map) { map.Remap(unit); }

void SkillWithUse::Setup(const Skill& skill) {
  skillName = skill.skillName;
  cullDownTime = skill.cullDownTime;
  durationTime = skill.durationTime;
  priority = skill.priority;
  isAlwaysInUse = skill.isAlwaysInUse;
  isReady = skill.isReady;
}

void SkillWithUse::UpdateSkill() {
  if (cdTimer > 0.f && SpecificCheckSkill()) isReady = true;
}

void SkillWithUse::UseSkill() {
  isReady = false;
  cdTimer -= cullDownTime;
}

engine::Routine SkillWithUse::SkillDuration() { co_await engine::WaitForSeconds{durationTime}; }

}  // namespace UniversalUnit
