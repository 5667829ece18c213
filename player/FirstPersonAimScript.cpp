/*
 * Each frame eases the weapon's local position and its camera's field of view toward the hip or
 * sight values, then tilts the weapon by the smoothed look input. Start has to find the input
 * first, since Update returns without one and leaves the weapon in its current pose. The goals are
 * absolute, not summed up, so the weapon settles back once the input stops.
 */
#include "player/FirstPersonAimScript.h"

#include <algorithm>

#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "player/FirstPersonCameraLook.h"
#include "player/PlayerInputController.h"

namespace {

// Moves `value` the fraction `t` (at most all) of its way to `goal`.
template <class T>
T Blend(const T& value, const T& goal, float t) {
  // At speed 15 a frame of 1/60 s gives t = 0.25, a quarter of the remaining way; the clamp lets
  // frames longer than 1/15 s land on the goal instead of passing it.
  return value + (goal - value) * std::clamp(t, 0.f, 1.f);
}

// The look's smoothing when the rig has no camera look (a weapon shown on its own).
constexpr float kDefaultSmooth = 25.f;

}  // namespace

void FirstPersonAimScript::Start() {
  playerInput = engine::Ref<PlayerInputController>(PlayerInputController::Instance());
  playerCamera = engine::Ref<FirstPersonCameraLook>(GetComponentInParent<FirstPersonCameraLook>());
}

void FirstPersonAimScript::Update() {
  PlayerInputController* input = playerInput.get();
  if (input == nullptr || !input->CanControl()) return;
  const float dt = engine::Time::deltaTime();
  engine::Transform* self = transform();

  const bool zoomed = input->Zoom() && !isMelee;
  engine::Camera* camera = gunCamera.get();
  if (zoomed) {
    self->SetLocalPosition(Blend(self->localPosition(), zoomPosition, moveSpeed * dt));
    if (camera != nullptr) camera->SetFieldOfView(Blend(camera->fieldOfView(), zoomFov, fovSpeed * dt));
    // Once per zoom: only the unzoomed branch clears the flag.
    if (!soundHasPlayed) {
      if (engine::AudioSource* sound = aimSound.get()) sound->Play();
      soundHasPlayed = true;
    }
  } else {
    self->SetLocalPosition(Blend(self->localPosition(), defaultPosition, moveSpeed * dt));
    if (camera != nullptr) camera->SetFieldOfView(Blend(camera->fieldOfView(), defaultFov, fovSpeed * dt));
    soundHasPlayed = false;
  }

  const engine::Vector2 look = input->LookInput();
  const engine::Vector2 drag = input->ShotInput();
  mouseX = look.x + drag.x;
  mouseY = look.y + drag.y;
  const float smooth = playerCamera ? playerCamera->Smooth : kDefaultSmooth;
  lookAt = Blend(lookAt, engine::Vector2(mouseX, mouseY), smooth * dt);
  // Input (4, 2) aims at pitch -2 and yaw 4.
  rotationSpeed = engine::math::Euler(-lookAt.y, lookAt.x, 0.f);
  // With aimSpeed 6.5 this is 1.625 at the sight and 3.25 at the hip.
  aimSpeedF = aimSpeed * (zoomed ? 0.25f : 0.5f);
  self->SetLocalRotation(glm::slerp(self->localRotation(), rotationSpeed, std::clamp(aimSpeedF * dt, 0.f, 1.f)));
}

void FirstPersonAimScript::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(gunCamera);
  map.Remap(aimSound);
  map.Remap(playerInput);
  map.Remap(playerCamera);
}
