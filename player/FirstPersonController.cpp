/*
 * Update samples the input into fields, plays the jump sound and changes the crouch height;
 * FixedUpdate turns those fields into a velocity, moves the body and learns from the collision
 * flags whether it stands on ground. Collider hits play the landing sound, re-arm the jump sound
 * and pass the surface tag to the footsteps. The grounded flag is written only by FixedUpdate, so
 * Update works with the result of the last physics step.
 */
#include "player/FirstPersonController.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "hud/PlayerIndicatorsController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsLayers.h"
#include "player/FootSteps.h"
#include "player/PlayerInputController.h"
#include "rules/Arrangement.h"
#include "units/UnitEffectsController.h"

namespace {

// Moves `value` the fraction `t` (at most all) of the way to `goal`.
float Blend(float value, float goal, float t) { return value + (goal - value) * std::min(t, 1.f); }
engine::Vector3 Blend(const engine::Vector3& value, const engine::Vector3& goal, float t) {
  return value + (goal - value) * std::min(t, 1.f);
}

// What keeps a player crouched: solid level and props, never the players themselves or triggers.
constexpr int kHeadroomMask = engine::LayerMasks::AllBut({engine::Layers::kIgnoreRaycast, engine::Layers::kPlayer});

}  // namespace

bool FirstPersonController::CanStand() const {
  engine::CharacterController* body = controller.get();
  if (body == nullptr) return true;
  // A sphere as wide as the controller also finds a ledge that covers only part of the head. The
  // reach follows the current height: 1.5 from the centre at height 2, 1 at height 1.
  engine::Vector3 origin = body->bounds().center;
  auto hit = engine::Physics::SphereCast(origin, body->radius(), engine::math::Up(), body->height() * 0.5f + 0.5f,
                                         kHeadroomMask, engine::QueryTriggerInteraction::Ignore);
  return !hit.has_value();
}

void FirstPersonController::Awake() {
  myTransform = transform();
  controller = GetComponent<engine::CharacterController>();
  footSteps = GetComponent<FootSteps>();
  if (!controller)
    engine::Debug::LogError("FirstPersonController on " + gameObject()->name() + " has no CharacterController");
}

void FirstPersonController::Start() {
  _effectController = GetComponentInParent<UnitEffectsController>();
  playerInput = PlayerInputController::Instance();
  if (!playerInput) engine::Debug::LogError("FirstPersonController: no PlayerInputController in the scene");
  if (engine::CharacterController* body = controller.get()) {
    defaultHeight = body->height();
    float diameter = body->radius() * 2.f;
    // A capsule can't be lower than its diameter: radius 0.6 turns a crouchHeight of 1 into 1.2.
    minCrouchHeight = crouchHeight > diameter ? crouchHeight : diameter;
  }
  speed = walkSpeed;
  // Starts full, so the first jump needs no wait.
  jumpTimer = antiBunnyHopFactor;
  // The first ground contact at the spawn point is no landing.
  contactPoint = myTransform->position();
  JumpLandSource = GetComponent<engine::AudioSource>();
  // Reset before registering, or it would overwrite a factor that ApplyCarriedItems sets during
  // the registration.
  _speedMultiplier = 1.f;
  PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.AddListenerAndRun(
      this, [this](int count) { ApplyCarriedItems(count); });
}

void FirstPersonController::ApplyCarriedItems(int count) {
  std::shared_ptr<Arrangement::GameRulesConfig> rules = PlayerIndicatorsController::Instance()->GameRules.Value();
  Arrangement::GameRulesConfig defaults;
  const Arrangement::GameRulesConfig& r = rules ? *rules : defaults;
  // For example, with 0.1 per item and a maximum of 0.5, three items leave a factor of 0.7 and
  // eight leave 0.5.
  float debuff = std::min(r.MaxSpeedDebuff, static_cast<float>(std::max(count, 0)) * r.SpeedDebuffWithLoad);
  // Rules with a debuff above 1 would turn the walk backwards: standing still is the most they can do.
  _speedMultiplier = std::clamp(1.f - debuff, 0.f, 1.f);
}

void FirstPersonController::Update() {
  engine::CharacterController* body = controller.get();
  PlayerInputController* input = playerInput.get();
  if (body == nullptr) return;
  if (input == nullptr || !input->CanControl()) {
    if (input != nullptr) input->JoystickClear();
    // FixedUpdate goes on moving the body while control is locked, so input left in these fields
    // would keep the player walking.
    runState = 0;
    inputX = 0.f;
    inputZ = 0.f;
    jump = false;
    run = false;
    return;
  }

  run = input->Run() && (!_effectController || _effectController->CanRun());
  // isCrouching still holds the last frame's value here; it is updated further down.
  runState = (run && canRun && !input->Zoom() && !input->Shoot() && !isCrouching) ? 1 : 0;

  engine::Vector3 move = input->MoveInput();
  inputX = move.x;
  inputZ = move.z + static_cast<float>(runState);
  crouch = input->Crouch();
  jump = input->Jump();
  if (run) input->ZoomSwitch(false);

  // Only the sound is started here; FixedUpdate makes the jump. jumpState keeps the sound from
  // repeating until the next collider hit clears it.
  if (jumpState == 0 && jump && jumpTimer >= antiBunnyHopFactor && CanStand()) {
    if (footSteps) FootSteps::Play(JumpLandSource.get(), footSteps->JumpSound);
    ++jumpState;
  }

  // Arms the landing sound only when more than 2 units from the last contact point, so small steps
  // down stay silent.
  if (glm::length(myTransform->position() - contactPoint) > 2.f) landTimer = 1;

  isCrouching = crouch && canCrouch;
  if (!grounded) return;
  float fraction = engine::Time::deltaTime() * 15.f;
  engine::Vector3 center = body->center();
  if (isCrouching) {
    // The centre sinks by half the lost height, which keeps the feet in place: going from 2 to 1
    // moves it to -0.5, and the bottom stays at -1. Both blends need the same fraction for this to
    // hold on the way.
    body->SetCenter(Blend(center, {center.x, (defaultHeight - minCrouchHeight) * -0.5f, center.z}, fraction));
    body->SetHeight(Blend(body->height(), minCrouchHeight, fraction));
  } else if (CanStand()) {
    // Without headroom neither branch runs and the height stays as it is.
    body->SetCenter(Blend(center, engine::Vector3{0.f}, fraction));
    body->SetHeight(Blend(body->height(), defaultHeight, fraction));
  }
}

void FirstPersonController::FixedUpdate() {
  engine::CharacterController* body = controller.get();
  if (body == nullptr) return;
  float t = engine::Time::fixedDeltaTime();
  inputModifyFactor = 1.f;

  if (grounded) {
    // Under a low ceiling the crouch speed stays even after crouch is released.
    if (isCrouching || !CanStand())
      speed = crouchSpeed;
    else if (run && canRun)
      speed = runSpeed;
    else
      speed = walkSpeed;
    // The downward part is scaled too: walking unloaded at 6 presses down at 0.75 * 6 = 4.5.
    moveDirection = myTransform->TransformDirection(
                        engine::Vector3{inputX * inputModifyFactor, -antiBumpFactor, inputZ * inputModifyFactor}) *
                    speed * _speedMultiplier;
    playerControl = true;
    // Only grounded steps with jump released count, so holding the button doesn't make the player
    // hop again and again.
    if (!jump) {
      if (jumpTimer < INT_MAX) ++jumpTimer;
    } else if (canJump && jumpTimer >= antiBunnyHopFactor) {
      // Set after the load factor was applied, so carried items don't lower the jump.
      moveDirection.y = jumpForce;
      jumpTimer = 0;
    }
  } else if (airControl && playerControl) {
    // The vertical speed carries over, so gravity adds up from step to step; speed is still the
    // one chosen on the ground.
    moveDirection = myTransform->TransformDirection(
        engine::Vector3{inputX * speed * inputModifyFactor, moveDirection.y, inputZ * speed * inputModifyFactor});
  }

  moveDirection.y -= gravity * t;
  int flags = body->Move(moveDirection * t);
  grounded = (flags & engine::CollisionFlags::kBelow) != 0;
}

void FirstPersonController::OnControllerColliderHit(const engine::ControllerColliderHit& hit) {
  // Has to read landTimer before the next line clears it.
  if (!grounded && landTimer == 1 && footSteps) FootSteps::Play(JumpLandSource.get(), footSteps->LandSound);
  landTimer = 0;
  jumpState = 0;
  contactPoint = hit.point;
  if (hit.collider != nullptr) {
    surfaceTag = hit.collider->tag();
    if (footSteps) footSteps->SetSurfaceTag(surfaceTag);
  }
}
