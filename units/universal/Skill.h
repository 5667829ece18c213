#pragma once
// The skills of the networked unit framework: networked behaviours on the unit's object that its
// skills controller adds, cools down and chooses on the server. A skill's charge (cdTimer) grows
// by the frame time; a use costs cullDownTime of it.

#include <string>

#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/net/NetworkBehaviour.h"

namespace engine {
class GameObject;
}

namespace UniversalUnit {

class Unit;

class Skill : public engine::NetworkBehaviour {
 public:
  std::string skillName;
  float cullDownTime = 0.f;    // seconds of charge one use costs
  float durationTime = 0.f;    // seconds a use's duration routine waits
  int priority = 0;            // the higher wins the choice
  bool isReady = false;        // the skill may be used
  bool inUseNow = false;       // being used: its charge is held at 0 meanwhile
  bool isAlwaysInUse = false;  // used at every choice, outside it
  engine::Ref<Unit> unit;      // the owning unit, given by the controller
  float cdTimer = 0.f;         // the charge, seconds
  float dTimer = 0.f;          // the duration clock, seconds

  // Takes the editor values of `skill`.
  virtual void Setup(const Skill& skill) = 0;
  virtual void Init() = 0;
  // The per-frame check of readiness.
  virtual void UpdateSkill() = 0;
  virtual void UseSkill() = 0;

  void RemapReferences(const engine::ObjectRemap& map) override;
};

class SkillWithUse : public Skill {
 public:
  void Setup(const Skill& skill) override;
  void Init() override {}
  // Ready once it has charge and its own check allows it; it never makes the skill unready.
  void UpdateSkill() override;
  void UseSkill() override;
  virtual bool SpecificCheckSkill() { return true; }
  // Waits durationTime seconds, then ends.
  virtual engine::Routine SkillDuration();
};

}  // namespace UniversalUnit
