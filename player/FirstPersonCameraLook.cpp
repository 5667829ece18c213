/*
 * Splits the view over three transforms so that the effects don't overwrite each other: the body
 * takes the yaw, the head the pitch and eye height, the camera the bob and tilt. Update applies
 * the look input each frame. FixedUpdate measures the velocity from the change in position, drives
 * the landing spring and the bob cycle with it, and times the footsteps by that same cycle. Start
 * has to record the camera's rest place and the body's position before the first step uses them.
 */
#include "player/FirstPersonCameraLook.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/CharacterController.h"
#include "player/FootSteps.h"
#include "player/PlayerInputController.h"
#include "units/Damageable.h"

namespace {

// The cap keeps a long frame from overshooting: at Smooth 25, 0.04 s or more reaches the goal at
// once. There is no lower cap, so t must not be negative.
float Blend(float value, float goal, float t) { return value + (goal - value) * std::min(t, 1.f); }
template <class V>
V Blend(const V& value, const V& goal, float t) {
  return value + (goal - value) * std::min(t, 1.f);
}

}  // namespace

float FirstPersonCameraLook::ConvertAngle(float angle) { return angle > 90.f ? angle - 360.f : angle; }

void FirstPersonCameraLook::Awake() {
  _characterController = GetComponentInParent<engine::CharacterController>();
  _footSteps = GetComponentInParent<FootSteps>();
  _destroyable = GetComponentInParent<Damageable>();
}

void FirstPersonCameraLook::OnEnable() {
  // One ear in the scene: the player's camera.
  for (engine::AudioListener* listener : engine::FindObjectsOfType<engine::AudioListener>())
    listener->SetEnabled(false);
  // Comes after the loop, which switches this listener off too.
  if (engine::Transform* camera = headBob.MainCamera.get()) {
    if (auto* listener = camera->GetComponent<engine::AudioListener>()) listener->SetEnabled(true);
  }
}

void FirstPersonCameraLook::Start() {
  _playerInput = PlayerInputController::Instance();
  if (!_playerInput) engine::Debug::LogError("FirstPersonCameraLook: no PlayerInputController in the scene");
  if (engine::Transform* camera = headBob.MainCamera.get()) originalLocalPos = camera->localPosition();
  // Without this the first physics step would take the distance from the origin as one step's
  // movement.
  prevPosition = Player()->position();
  audioSource = GetComponent<engine::AudioSource>();
}

engine::Transform* FirstPersonCameraLook::Player() const {
  if (engine::CharacterController* body = _characterController.get()) return body->transform();
  return transform();
}

void FirstPersonCameraLook::Update() {
  PlayerInputController* input = _playerInput.get();
  engine::Transform* head = PlayerHead.get();
  if (input == nullptr || !input->CanControl()) {
    // Continue later from wherever the head was turned meanwhile.
    if (head != nullptr) rotationY = std::clamp(-ConvertAngle(head->localEulerAngles().x), MinimumY, MaximumY);
    return;
  }
  if (_destroyable && !_destroyable->IsAlive()) return;

  engine::Vector2 look = input->LookInput();
  engine::Vector2 drag = input->ShotInput();
  InputX = look.x + drag.x;
  InputY = look.y + drag.y;
  sensitivity = input->Shoot() ? ShootSensitivity : LookSensitivity;

  engine::CharacterController* body = _characterController.get();
  if (head != nullptr && body != nullptr) {
    // The eyes follow the controller's height while crouching.
    engine::Vector3 local = head->localPosition();
    // Puts the eyes 0.25 below the controller's top: height 2 around centre 0 gives 0.75, height 1
    // around centre -0.5 gives -0.25.
    engine::Vector3 goal{local.x, body->center().y + body->height() * 0.5f - 0.25f, local.z};
    head->SetLocalPosition(Blend(local, goal, 0.45f));
  }

  lookAt = Blend(lookAt, engine::Vector2{InputX, InputY}, Smooth * engine::Time::deltaTime());

  engine::Transform* player = Player();
  player->SetLocalRotation(player->localRotation() * engine::math::Euler(0.f, lookAt.x * sensitivity / 10.f, 0.f));
  // The pitch is summed in its own field because the head's angles wrap at 360. Clamping the sum
  // itself means that input past a limit isn't stored, so turning back works at once.
  rotationY = std::clamp(rotationY + lookAt.y * sensitivity / 10.f, MinimumY, MaximumY);
  if (head != nullptr) head->SetLocalEulerAngles({-rotationY, head->localEulerAngles().y, 0.f});
}

void FirstPersonCameraLook::FixedUpdate() {
  if (_destroyable && !_destroyable->IsAlive()) return;
  float t = engine::Time::fixedDeltaTime();
  // Also guards the division by t below.
  if (!(t > 0.f)) return;

  engine::Vector3 position = Player()->position();
  velocity = (position - prevPosition) / t;
  velocityChange = velocity - prevVelocity;
  prevPosition = position;
  prevVelocity = velocity;

  // Landing spring.
  springVelocity = (springVelocity - velocityChange.y - springPos * springElastic) * springDampen;
  // A fall at 8 that stops dead gives a velocity change of +8, so from rest springVelocity becomes
  // -8 * 0.8 = -6.4. With a step of 0.02 s springPos is then -0.128: the camera dips by that much
  // and tilts by 1.28 degrees.
  springPos = std::clamp(springPos + springVelocity * t, -0.3f, 0.3f);
  // Both have to be small, since a swinging spring passes through position 0 at speed.
  if (std::abs(springVelocity) < springVelocityThreshold && std::abs(springPos) < springPositionThreshold) {
    springVelocity = 0.f;
    springPos = 0.f;
  }

  // Bob cycle.
  flatVelocity = glm::length(engine::Vector3{velocity.x, 0.f, velocity.z});
  strideLengthen = 1.f + flatVelocity * headBob.StrideSpeedLengthen;
  // Longer strides keep the cycle from racing: with the default settings speed 6 gives 6 / 3.1 /
  // 1.5, about 1.29 cycles per second, and speed 11 only about 1.51.
  headBobCycle += (flatVelocity / strideLengthen) * (t / headBob.BobFrequency);

  constexpr float kTwoPi = 2.f * std::numbers::pi_v<float>;
  bobFactor = std::sin(headBobCycle * kTwoPi);
  bobSwayFactor = std::sin(headBobCycle * kTwoPi + std::numbers::pi_v<float> * 0.5f);
  // Together with the next line this turns the sine s into s * s / 4, which runs from 0 to 0.25
  // and peaks twice per cycle, once for each foot.
  bobFactor = 1.f - (bobFactor * 0.5f + 1.f);
  bobFactor *= bobFactor;

  headBobFade = Blend(headBobFade, flatVelocity < 0.1f ? 0.f : 1.f, t);

  speedHeightFactor = 1.f + flatVelocity * headBob.HeightSpeedMultiplier;
  xPos = -headBob.BobSideMovement * bobSwayFactor;
  yPos = springPos * headBob.JumpLandMove + bobFactor * headBob.BobHeight * headBobFade * speedHeightFactor;
  xTilt = -springPos * headBob.JumpLandTilt;
  zTilt = bobSwayFactor * headBob.BobSwayAngle * headBobFade;

  if (engine::Transform* camera = headBob.MainCamera.get()) {
    // Added to the recorded rest place, not to the current one, so the offsets can't drift.
    camera->SetLocalPosition(originalLocalPos + engine::Vector3{xPos, yPos, 0.f});
    camera->SetLocalRotation(engine::math::Euler(xTilt, 0.f, zTilt));
  }

  engine::CharacterController* body = _characterController.get();
  if (body == nullptr || !body->isGrounded()) {
    prevGrounded = false;
    return;
  }
  // A step falls due every half cycle, matching the two bob peaks. The reset call is made only
  // when one is due on the first grounded step after being in the air.
  if (headBobCycle > nextStepTime) {
    nextStepTime = headBobCycle + 0.5f;
    if (FootSteps* steps = _footSteps.get()) {
      if (prevGrounded)
        steps->PlayFootstepSounds(audioSource.get());
      else
        steps->ResetFootstepSounds(audioSource.get());
    }
  }
  prevGrounded = true;
}

// The other references are looked up by Awake and Start.
void FirstPersonCameraLook::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(PlayerHead);
  map.Remap(headBob.MainCamera);
}
