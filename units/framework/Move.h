#pragma once
// A movement skill: on the server it steers the unit's agent; on a client it follows the
// synchronised pose, velocity, selection and jump flag the networked state hands it. The AI and
// the networked state switch it on and off through SetActive, so activation by name and the
// common end of an action do nothing here, and disabling it ends no action.

#include <limits>

#include "platform/core/Math.h"
#include "units/framework/Skill.h"

namespace UniUnit {

class Move : public Skill {
 public:
  float speed = 1.f;                 // "speed"
  float offsetRadius = 10.f;         // "offset_radius"
  float offsetChangeTime = 5.f;      // "offset_time"
  bool calculatePathSuccess = true;  // the last path calculation; the AI reads it

  // Switching off parks the destination at the agent's next position.
  virtual void SetActive(bool active) { activeNow = active; }
  virtual void SetAim(bool aim) { _aim = aim; }
  virtual void SetJump(bool /*jump*/) {}
  virtual void SetDestinationPoint(engine::Vector3 point) { _destinationPoint = point; }
  virtual void SetAgentPosition(engine::Vector3 position) { _agentPosition = position; }
  virtual void SetAgentRotation(engine::Quaternion rotation) { _agentRotation = rotation; }
  virtual void SetAgentVelocity(engine::Vector3 velocity) { _agentVelocity = velocity; }
  engine::Vector3 GetAgentVelocity() const { return _agentVelocity; }
  engine::Vector3 destinationPoint() const { return _destinationPoint; }
  bool aim() const { return _aim; }

  void OnActivateSkill() override {}
  void OnDeactivateSkill() override {}
  void OnDisable() override {}

 protected:
  engine::Vector3 _agentVelocity{0.f};
  engine::Vector3 _agentPosition{0.f};
  engine::Quaternion _agentRotation = engine::math::Identity();
  engine::Vector3 _destinationPoint{std::numeric_limits<float>::max()};
  bool _aim = false;
};

}  // namespace UniUnit
