#pragma once
// On each weapon model of the local rig: moves the weapon between its hip and sight positions
// with the zoom input, zooms the weapon camera and sways the weapon with the look input. It
// does nothing while the player's control is locked.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace engine {
class AudioSource;
class Camera;
}  // namespace engine

class FirstPersonCameraLook;
class PlayerInputController;

class FirstPersonAimScript : public engine::Component {
 public:
  float mouseX = 0.f;  // this frame's look plus drag input
  float mouseY = 0.f;
  engine::Quaternion rotationSpeed = engine::math::Identity();  // the sway rotation aimed at
  bool isMelee = false;                                         // never goes to the sight
  float aimSpeed = 6.5f;                                        // sway speed
  float moveSpeed = 15.f;                                       // hip to sight speed
  engine::Vector3 defaultPosition{0.f};                         // local, from the hip
  engine::Vector3 zoomPosition{0.f};                            // local, at the sight
  engine::Ref<engine::Camera> gunCamera;                        // draws the weapon
  float fovSpeed = 15.f;
  float zoomFov = 30.f;
  float defaultFov = 60.f;
  engine::Ref<engine::AudioSource> aimSound;  // may be absent
  bool soundHasPlayed = false;
  engine::Ref<PlayerInputController> playerInput;
  engine::Ref<FirstPersonCameraLook> playerCamera;  // in the parents
  engine::Vector2 lookAt{0.f};                      // the smoothed sway input
  float aimSpeedF = 0.f;                            // this frame's sway speed

  void Start() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};
