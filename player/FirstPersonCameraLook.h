#pragma once
// The local player's look: turns the body about the vertical axis and pitches the head from
// the look input (within MinimumY..MaximumY), lifts the eyes with the controller's height, and
// moves the camera with a head bob, a landing spring and sideways sway. It times the footsteps.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace engine {
class AudioSource;
class CharacterController;
class Transform;
}  // namespace engine

class Damageable;
class FootSteps;
class PlayerInputController;

class FirstPersonCameraLook : public engine::Component {
 public:
  struct HeadBob {
    engine::Ref<engine::Transform> MainCamera;
    float BobFrequency = 1.5f;
    float BobHeight = 0.3f;
    float BobSwayAngle = 0.5f;
    float BobSideMovement = 0.05f;
    float HeightSpeedMultiplier = 0.35f;
    float StrideSpeedLengthen = 0.35f;
    float JumpLandMove = 1.f;
    float JumpLandTilt = 10.f;
  };

  engine::Ref<engine::Transform> PlayerHead;
  float LookSensitivity = 2.f;   // while not firing
  float ShootSensitivity = 1.f;  // while firing
  float MinimumY = -60.f;        // pitch limits, degrees
  float MaximumY = 60.f;
  float Smooth = 25.f;  // smoothing speed of the look input (read by the weapon sway)
  HeadBob headBob;
  float stepVolume = 0.f;

  // The player's velocity of the last physics step (read by the crosshair).
  engine::Vector3 velocity{0.f};
  engine::Vector3 velocityPublic() const { return velocity; }
  float headBobCyclePublic() const { return headBobCycle; }
  // Current pitch in degrees (positive looks up).
  float RotationY() const { return rotationY; }

  // An angle above 90 degrees becomes angle - 360, so 350 reads as -10.
  static float ConvertAngle(float angle);

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  // The body that turns: the controller's object, else this one.
  engine::Transform* Player() const;

  engine::Vector2 lookAt{0.f};
  float sensitivity = 0.f;
  float rotationY = 0.f;
  engine::Vector3 originalLocalPos{0.f};
  float nextStepTime = 0.5f;
  float headBobCycle = 0.f;
  float headBobFade = 0.f;
  float springPos = 0.f;
  float springVelocity = 0.f;
  float springElastic = 1.1f;
  float springDampen = 0.8f;
  float springVelocityThreshold = 0.05f;
  float springPositionThreshold = 0.05f;
  engine::Vector3 prevPosition{0.f};
  engine::Vector3 prevVelocity{0.f};
  engine::Vector3 velocityChange{0.f};
  bool prevGrounded = true;
  float flatVelocity = 0.f;
  float strideLengthen = 0.f;
  float bobFactor = 0.f;
  float bobSwayFactor = 0.f;
  float speedHeightFactor = 0.f;
  float xPos = 0.f;
  float yPos = 0.f;
  float xTilt = 0.f;
  float zTilt = 0.f;
  float InputX = 0.f;
  float InputY = 0.f;
  engine::Ref<engine::AudioSource> audioSource;
  engine::Ref<engine::CharacterController> _characterController;
  engine::Ref<FootSteps> _footSteps;
  engine::Ref<Damageable> _destroyable;
  engine::Ref<PlayerInputController> _playerInput;
};
