#pragma once
// A movement skill: on the server it steers the unit's agent; on a client it follows the
// synchronised pose, velocity, selection and jump flag the networked state hands it.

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
};

}  // namespace UniUnit
