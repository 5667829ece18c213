#pragma once
// Drives a third-person body's animator (another player's body or an allied soldier): walking
// speed and strafe from how the body moved, the weapon's pose and body pitch, and short pulses
// for single shots and reloads. Sits on the object of the animator, which is a parent of every
// third-person weapon of the body.
//
// Parameters written: "Head_Horizontal_f", "Body_Horizontal_f", "Body_Vertical_f", "Speed_f",
// "Strafe_f" (floats); "WeaponType_int" (int); "Shoot_b", "FullAuto_b", "Reload_b" (bools).

#include <string_view>

#include "platform/anim/Animator.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"

class ThirdPersonAnimator : public engine::Component {
 public:
  static constexpr std::string_view kHeadHorizontal = "Head_Horizontal_f";
  static constexpr std::string_view kBodyHorizontal = "Body_Horizontal_f";
  static constexpr std::string_view kBodyVertical = "Body_Vertical_f";
  static constexpr std::string_view kWeaponType = "WeaponType_int";
  static constexpr std::string_view kShoot = "Shoot_b";
  static constexpr std::string_view kFullAuto = "FullAuto_b";
  static constexpr std::string_view kReload = "Reload_b";
  static constexpr std::string_view kSpeed = "Speed_f";
  static constexpr std::string_view kStrafe = "Strafe_f";
  // How long a single shot or a reload holds its bool.
  static constexpr float kPulseSeconds = 0.1f;

  ThirdPersonAnimator() = default;
  ThirdPersonAnimator(const ThirdPersonAnimator& other);

  void SetBody(float headHorizontal, float bodyHorizontal);
  float BodyVertical() const { return _bodyVertical; }
  // Written to the animator only when it changes.
  void SetBodyVertical(float value);
  // The pose of a ThirdPersonWeaponController::WeaponViewType; rifles and heavier weapons also
  // turn head and body to hold the weapon, grenades keep the angles as they are.
  void SetWeaponType(int type);
  bool AutoShoot() const { return _fire; }
  // Written ("Shoot_b" and "FullAuto_b") only when it changes.
  void SetAutoShoot(bool value);
  void SingleShoot();
  void Reload();

  engine::Animator* animator() const { return _animator.get(); }

  void Awake() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Routine SingleShootRoutine();
  engine::Routine ReloadRoutine();

  float _bodyVertical = 0.f;
  engine::Ref<engine::Animator> _animator;
  engine::Vector3 _oldPos{0.f};
  bool _fire = false;
};
