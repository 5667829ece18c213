/*
 * Builds a unit's skills from its parameter asset and runs them each frame. On the server the
 * charges are advanced first, then the skills to use are chosen from the fresh values; other peers
 * only refresh readiness. Both passes share skillList, filled once in Awake.
 */
#include "units/universal/SkillsController.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "units/framework/Skill.h"
#include "units/framework/UnitParams.h"
#include "units/universal/Skill.h"
#include "units/universal/SkillTemplate.h"
#include "units/universal/Unit.h"

namespace UniversalUnit {

void SkillsController::Awake() {
  _unit = GetComponent<Unit>();
  skillList.clear();
  Unit* owner = _unit.get();
  UniUnit::UnitParams* params = owner != nullptr ? owner->unitParams.get() : nullptr;
  if (params != nullptr) {
    for (const engine::Ref<UniUnit::Skill>& entry : params->skills) {
      const UniUnit::Skill* skillTemplate = entry.get();
      if (skillTemplate == nullptr) continue;
      // A template of another kind still adds its component; it just takes no part here.
      if (const auto* networked = dynamic_cast<const SkillTemplate*>(skillTemplate)) {
        if (Skill* added = networked->AddNetworkedSkillTo(*gameObject())) skillList.emplace_back(added);
      } else {
        skillTemplate->AddNewOfClassTo(*gameObject());
      }
    }
  }
  // A second pass, so each skill's Init runs with its unit set and its fellow skills already
  // added.
  for (const engine::Ref<Skill>& skill : skillList) {
    skill->unit = _unit;
    skill->Init();
  }
}

void SkillsController::Update() {
  if (isServer()) {
    CullDownUpdate();
    SelectSkill();
    return;
  }
  for (const engine::Ref<Skill>& skill : skillList) {
    if (Skill* live = skill.get()) live->UpdateSkill();
  }
}

void SkillsController::DestroyAllSkills() {
  for (const engine::Ref<Skill>& skill : skillList) engine::Destroy(skill);
  engine::Destroy(this);
}

void SkillsController::CullDownUpdate() {
  const float dt = engine::Time::deltaTime();
  for (const engine::Ref<Skill>& skill : skillList) {
    Skill* live = skill.get();
    if (live == nullptr) continue;
    // The comparison is strict: a charge equal to the cost is not yet ready here, though
    // UpdateSkill may still make it so.
    live->cdTimer = live->inUseNow ? 0.f : live->cdTimer + dt;
    live->isReady = live->cdTimer > live->cullDownTime;
  }
}

void SkillsController::SelectSkill() {
  skillsInUse.clear();
  Skill* best = nullptr;
  Skill* firstCandidate = nullptr;
  for (const engine::Ref<Skill>& skill : skillList) {
    Skill* live = skill.get();
    if (live == nullptr) continue;
    live->UpdateSkill();
    if (live->isAlwaysInUse) {
      skillsInUse.emplace_back(live);
    } else if (live->isReady) {
      if (firstCandidate == nullptr) firstCandidate = live;
      // Ties go to the earlier entry: ready priorities 1, 3, 3 pick the second skill.
      if (live->priority > 0 && (best == nullptr || live->priority > best->priority)) best = live;
    }
  }
  // Priorities of 0 or less compete only here, where list order decides.
  if (best == nullptr) best = firstCandidate;
  if (best != nullptr) skillsInUse.emplace_back(best);
  for (const engine::Ref<Skill>& skill : skillsInUse) {
    Skill* live = skill.get();
    // A chosen skill still in use is not restarted, and no other takes its turn.
    if (live != nullptr && (live->isAlwaysInUse || !live->inUseNow)) live->UseSkill();
  }
}

}  // namespace UniversalUnit
