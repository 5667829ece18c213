#pragma once
// A movement skill: on the server it steers the unit's agent; on a client it follows the
// synchronised pose, velocity, selection and jump flag the networked state hands it. The AI and
// the networked state switch it on and off through SetActive, so activation by name and the
// common end of an action do nothing here, and disabling it ends no action.

#include "platform/core/Math.h"
#include "units/framework/Skill.h"

namespace UniUnit {

class Move : public Skill {
 public:
  virtual void SetActive(bool /*active*/) {}
  virtual void SetJump(bool /*jump*/) {}
  virtual void SetAgentPosition(engine::Vector3 /*position*/) {}
  virtual void SetAgentRotation(engine::Quaternion /*rotation*/) {}
  virtual void SetAgentVelocity(engine::Vector3 /*velocity*/) {}

  void OnActivateSkill() override {}
  void OnDeactivateSkill() override {}
  void OnDisable() override {}
};

}  // namespace UniUnit
