#pragma once
// An allied soldier seen in third person on a client: the soldier's person observer feeds it
// from the soldier's networked state. It glides and turns towards the reported position and aim
// point (jumping there when it is far behind) and drives the soldier's weapon; no bars, no name,
// no idle marker.
//
// A soldier without a weapon keeps weapon id 0, so its observer never makes the weapon calls; a
// call that comes without a weapon anyway is skipped.

#include <optional>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "player/IPersonView.h"
#include "player/ThirdPersonAnimator.h"
#include "player/ThirdPersonWeaponController.h"

class SoldierView : public engine::Component, public IPersonView {
 public:
  static constexpr float kFollowSpeed = 5.f;
  // Further behind than this (squared: 4 units) the soldier is placed at once.
  static constexpr float kJumpSqr = 16.f;
  static constexpr float kMinFacingSqr = 0.5f;

  SoldierView() = default;
  SoldierView(const SoldierView& other);

  engine::Ref<ThirdPersonWeaponController> Weapon;
  engine::Ref<ThirdPersonAnimator> PersonAnimator;

  engine::Vector3 position() const { return _position; }
  engine::Vector3 target() const { return _target; }

  void CmdWeaponChanged(int weaponIndex) override;
  void CmdAutoShooting(bool state) override;
  void CmdSpin(bool state) override;
  void CmdAtack() override;
  void CmdReload() override;
  void CmdSetPosition(engine::Vector3 position) override;
  void CmdSetTarget(engine::Vector3 target) override;
  void CmdSetCrouching(bool state) override;
  void CmdSetHealth(int state) override;
  void CmdSetArmor(int state) override;
  void CmdDisplayName(const std::optional<std::string>& name) override;

  void Start() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Vector3 _position{0.f};
  engine::Vector3 _target{0.f};
  bool _positioned = false;  // a position came before the view started
};
