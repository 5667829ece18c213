/*
 * Turns the motion of the transform and the calls of the weapons into animator parameters. Update
 * derives speed and strafe from the way covered since the last frame, while the setters write
 * pose, pitch and firing state, skipping unchanged pitch and firing values. Single shots and
 * reloads run as routines that raise a bool and lower it again after kPulseSeconds. The shot's
 * pulse shares its bool with automatic fire, so _fire decides whether the pulse may lower it.
 */
#include "player/ThirdPersonAnimator.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "player/ThirdPersonWeaponController.h"

ThirdPersonAnimator::ThirdPersonAnimator(const ThirdPersonAnimator& other)
    : engine::Component(other),
      _bodyVertical(other._bodyVertical),
      _animator(other._animator),
      _oldPos(other._oldPos),
      _fire(other._fire) {}

void ThirdPersonAnimator::Awake() {
  _animator = GetComponent<engine::Animator>();
  // Starts the cache from the animator's own value, so that SetBodyVertical's comparison holds for
  // the first write.
  if (engine::Animator* animator = _animator.get()) _bodyVertical = animator->GetFloat(kBodyVertical);
  _oldPos = transform()->position();
}

void ThirdPersonAnimator::Update() {
  engine::Vector3 position = transform()->position();
  float dt = engine::Time::deltaTime();
  engine::Animator* animator = _animator.get();
  // A frame without elapsed time would divide by zero.
  if (animator != nullptr && dt > 0.f) {
    // Where the body was, seen from where it is now: the way back, so the velocity is its negation.
    engine::Vector3 velocity = -transform()->InverseTransformPoint(_oldPos) / dt;
    // Moving 0.1 forward in 0.02 s puts the old point at local z -0.1, which gives a speed of 5.
    animator->SetFloat(kSpeed, velocity.z);
    animator->SetFloat(kStrafe, velocity.x);
  }
  // Stored even when nothing was written, so the next frame measures its own step and not several.
  _oldPos = position;
}

void ThirdPersonAnimator::SetBody(float headHorizontal, float bodyHorizontal) {
  engine::Animator* animator = _animator.get();
  if (animator == nullptr) return;
  animator->SetFloat(kHeadHorizontal, headHorizontal);
  animator->SetFloat(kBodyHorizontal, bodyHorizontal);
}

void ThirdPersonAnimator::SetBodyVertical(float value) {
  if (value == _bodyVertical) return;
  _bodyVertical = value;
  if (engine::Animator* animator = _animator.get()) animator->SetFloat(kBodyVertical, value);
}

void ThirdPersonAnimator::SetWeaponType(int type) {
  // A weapon's OnEnable may call this before Awake has run here.
  if (!_animator) _animator = GetComponent<engine::Animator>();
  if (engine::Animator* animator = _animator.get()) animator->SetInteger(kWeaponType, type);
  using Type = ThirdPersonWeaponController::WeaponViewType;
  switch (static_cast<Type>(type)) {
    case Type::NotWeapon:
    case Type::HandGun:
    case Type::Melee:
      SetBody(0.f, 0.f);
      break;
    case Type::Auto1:
    case Type::Auto2:
    case Type::Shootgun:
    case Type::Rifle1:
    case Type::Rifle2:
    case Type::SubMashineGun:
    case Type::RPG:
    case Type::MashineGun:
      SetBody(-0.8f, 0.6f);
      break;
    default:  // grenades and unknown poses keep the angles
      break;
  }
}

void ThirdPersonAnimator::SetAutoShoot(bool value) {
  if (value == _fire) return;
  _fire = value;
  if (engine::Animator* animator = _animator.get()) {
    animator->SetBool(kShoot, value);
    animator->SetBool(kFullAuto, value);
  }
}

void ThirdPersonAnimator::SingleShoot() { StartRoutine(SingleShootRoutine()); }

void ThirdPersonAnimator::Reload() { StartRoutine(ReloadRoutine()); }

engine::Routine ThirdPersonAnimator::SingleShootRoutine() {
  if (engine::Animator* animator = _animator.get()) {
    animator->SetBool(kShoot, true);
    animator->SetBool(kFullAuto, false);
  }
  co_await engine::WaitForSeconds{kPulseSeconds};
  // Automatic fire that began during the wait now owns the bool; lowering it would cut its pose
  // short.
  if (_fire) co_return;
  if (engine::Animator* animator = _animator.get()) animator->SetBool(kShoot, false);
}

engine::Routine ThirdPersonAnimator::ReloadRoutine() {
  if (engine::Animator* animator = _animator.get()) animator->SetBool(kReload, true);
  co_await engine::WaitForSeconds{kPulseSeconds};
  // Fetched again, since the animator may have gone during the wait.
  if (engine::Animator* animator = _animator.get()) animator->SetBool(kReload, false);
}

void ThirdPersonAnimator::RemapReferences(const engine::ObjectRemap& map) { map.Remap(_animator); }
