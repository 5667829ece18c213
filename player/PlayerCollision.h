#pragma once
// Sits on an enemy's body and pushes the local first-person player out of the enemy's
// footprint, so the player cannot walk through a living enemy. The footprint is the object's
// local scale (x and z) grown by a tenth; height differences up to kIgnoredHeight count as
// level. Nothing of it runs on the dedicated server.

#include "platform/core/Component.h"
#include "platform/core/Object.h"

class Unit;

class PlayerCollision : public engine::Component {
 public:
  static constexpr float kIgnoredHeight = 4.5f;
  static constexpr float kFootprintScale = 1.1f;
  // Push speed per unit of horizontal distance from the enemy's centre.
  static constexpr float kPushSpeed = 20.f;

  // Pushes the local player once, away from this body's centre on the ground plane.
  void ActiveCollision();

  void Start() override;
  void Update() override;

 private:
  engine::Ref<Unit> _unit;
};
