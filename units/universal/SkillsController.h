#pragma once
// The skills controller of the networked unit framework, on the unit's object. When it is
// created it adds one skill for each skill template of its unit's parameter asset (at the skill
// class's initial values: the templates' own values are not copied). Each frame the server cools
// the skills down and chooses and uses them; the other peers only step them.

#include <vector>

#include "platform/core/Object.h"
#include "platform/net/NetworkBehaviour.h"

namespace UniversalUnit {

class Skill;
class Unit;

class SkillsController : public engine::NetworkBehaviour {
 public:
  SkillsController() = default;
  // A clone builds its own list when it is created.
  SkillsController(const SkillsController& other) : engine::NetworkBehaviour(other) {}

  std::vector<engine::Ref<Skill>> skillList;
  std::vector<engine::Ref<Skill>> skillsInUse;  // those used at the last choice

  // The creation step: the unit beside it, then its skills from the unit's templates.
  void Awake() override;
  void Update() override;
  // Destroys every skill of the list, then the controller itself.
  virtual void DestroyAllSkills();
  // Each skill's charge grows by the frame time (held at 0 while in use); ready above its cost.
  virtual void CullDownUpdate();
  // Uses the always-in-use skills and the best ready one (highest priority above 0, the
  // earliest among equals; the first ready one when none is above 0).
  virtual void SelectSkill();

 protected:
  engine::Ref<Unit> _unit;
};

// The bots' controller builds no skill list, so its frames find no skills.
class BotSpawnController : public SkillsController {
 public:
  void Awake() override {}
};

}  // namespace UniversalUnit
