/*
 * Keeps a skill's action and cool-down clocks and its waking. Start leads to Init, the
 * controller's steps advance the clocks, and ActivateSkill and OnDeactivateSkill switch between
 * them. Each of these state changes calls Wake first, since a sleeping skill would otherwise not
 * be stepped and its clock would stand still.
 */
#include "units/framework/Skill.h"

#include <typeinfo>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/TypeName.h"
#include "units/framework/SkillsController.h"
#include "units/framework/Unit.h"

namespace UniUnit {

Skill::Skill(const Skill& other)
    : engine::Component(other),
      skillName(other.skillName),
      priority(other.priority),
      cullDownTime(other.cullDownTime),
      durationTime(other.durationTime),
      activeNow(other.activeNow),
      isReady(other.isReady),
      _cdTime(other._cdTime),
      _durTime(other._durTime),
      _isInitialized(other._isInitialized),
      _serverMode(other._serverMode),
      _asleep(other._asleep) {}

Skill::~Skill() {
  if (_controller != nullptr) _controller->Forget(*this);
}

Unit* Skill::unit() {
  if (!_unit && gameObject() != nullptr) _unit = GetComponentInParent<Unit>(true);
  return _unit.get();
}

SkillConfig Skill::Config() {
  Unit* owner = unit();
  if (owner == nullptr) return SkillConfig::Failed(skillName, "no unit among its object and parents");
  return SkillConfig(owner->unitName(), skillName);
}

void Skill::Wake() {
  // Cleared before the early return, so a state change later in the same step cancels a sleep
  // request the controller has not yet taken.
  _sleepAsked = false;
  if (!_asleep) return;
  _asleep = false;
  // The controller adds its skills to its own object.
  if (SkillsController* controller = GetComponent<SkillsController>()) controller->Wake(*this);
}

void Skill::Init() {
  Wake();
  activeNow = false;
  isReady = true;
  _cdTime = cullDownTime;
  _isInitialized = true;
}

void Skill::UpdateSkill() {
  const float dt = engine::Time::deltaTime();
  if (activeNow) {
    _durTime += dt;
    // With durationTime 1 and frames of 0.5 the action ends in the third frame, at 1.5, because
    // 1.0 does not pass the limit.
    if (_durTime > durationTime) OnDeactivateSkill();
  } else {
    _cdTime += dt;
    isReady = _cdTime > cullDownTime;
  }
}

void Skill::OnDeactivateSkill() {
  Wake();
  activeNow = false;
  _cdTime = 0.f;
  // Raised last, so a listener sees the finished state and can start the skill again.
  onActionComplete.Invoke(this);
}

void Skill::ActivateSkill() {
  Wake();
  activeNow = true;
  _durTime = 0.f;
  isReady = false;
  // Called after the state is set, so an override already sees a running action.
  OnActivateSkill();
}

Skill* Skill::AddNewOfClassTo(engine::GameObject& /*target*/) const {
  engine::Debug::LogErrorFormat("Skill class {0} can't be added by name: it does not make new skills of its class",
                                engine::DemangledName(typeid(*this)));
  return nullptr;
}

void Skill::OnDisable() {
  Wake();
  OnDeactivateSkill();
  isReady = true;
}

}  // namespace UniUnit
