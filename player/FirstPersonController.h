#pragma once
// The local player's walker: moves the rig's character controller from the move input with
// walking, crouching (the controller's height changes smoothly), jumping with a guard against
// repeated jumps, gravity and air control, a speed penalty while carrying supply items, and the
// jump and landing sounds. The weapon and the first-person state read `run` and `crouch`.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/physics/PhysicsEvents.h"

namespace engine {
class AudioSource;
class CharacterController;
class Transform;
}  // namespace engine

class FootSteps;
class PlayerInputController;
class UnitEffectsController;

class FirstPersonController : public engine::Component, public engine::IControllerColliderHitListener {
 public:
  float gravity = 20.f;  // units per second squared
  float walkSpeed = 6.f;
  float runSpeed = 11.f;
  float jumpForce = 8.f;  // upward speed of a jump
  float crouchSpeed = 2.f;
  float crouchHeight = 1.f;  // at least the controller's diameter is used
  bool airControl = true;
  bool canCrouch = true;
  bool canJump = true;
  bool canRun = true;
  engine::Ref<engine::CharacterController> controller;
  engine::Vector3 moveDirection{0.f};
  engine::Vector3 contactPoint{0.f};
  engine::Ref<engine::AudioSource> JumpLandSource;

  // Ground speed factor from carried items (1 when carrying nothing).
  float SpeedMultiplier() const { return _speedMultiplier; }
  void SetSpeedMultiplier(float value) { _speedMultiplier = value; }

  bool IsGrounded() const { return grounded; }
  // The crouch toggle of this frame.
  bool IsCrouching() const { return crouch; }
  bool IsRunning() const { return run; }
  const std::string& SurfaceTag() const { return surfaceTag; }
  // True when nothing is above the controller within half its height plus 0.5.
  bool CanStand() const;

  // This frame's crouch toggle, jump input and run state.
  bool crouch = false;
  bool jump = false;
  bool run = false;

  // Physics steps on the ground between two jumps.
  int antiBunnyHopFactor = 1;
  // Constant downward speed on the ground that keeps the controller on slopes.
  float antiBumpFactor = 0.75f;

  // The standing and crouched heights in use, and the ground speed of the last step.
  float DefaultHeight() const { return defaultHeight; }
  float MinCrouchHeight() const { return minCrouchHeight; }
  float Speed() const { return speed; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnControllerColliderHit(const engine::ControllerColliderHit& hit) override;

 private:
  void ApplyCarriedItems(int count);

  float _speedMultiplier = 1.f;
  engine::Ref<FootSteps> footSteps;
  engine::Ref<engine::Transform> myTransform;
  engine::Ref<PlayerInputController> playerInput;
  bool playerControl = false;
  bool isCrouching = false;
  bool grounded = false;
  int jumpTimer = 0;
  int landTimer = 0;
  int jumpState = 0;
  int runState = 0;
  float inputModifyFactor = 1.f;
  float minCrouchHeight = 0.f;
  float inputX = 0.f;
  float inputZ = 0.f;
  float defaultHeight = 0.f;
  float speed = 0.f;
  std::string surfaceTag;
  engine::Ref<UnitEffectsController> _effectController;
};
