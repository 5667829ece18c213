/*
 * Follows a reported position and aim point frame by frame, and passes firing, spinning and
 * reloading on to the referenced weapon. The Cmd calls store state or forward it at once; Update
 * then moves the transform towards _position and turns it towards _target, so the two sides meet
 * in those fields. CmdAtack fires at the last stored _target, so a new aim point has to arrive
 * before the shot it belongs to.
 */
#include "player/SoldierView.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Transform.h"

SoldierView::SoldierView(const SoldierView& other)
    : engine::Component(other),
      Weapon(other.Weapon),
      PersonAnimator(other.PersonAnimator),
      _position(other._position),
      _target(other._target),
      _positioned(other._positioned) {}

void SoldierView::Start() {
  // Without a reported position the soldier stays where it was placed; otherwise Update would pull
  // it towards the origin.
  if (!_positioned) _position = transform()->position();
}

void SoldierView::Update() {
  engine::Transform* self = transform();
  // At 0.02 s a frame covers 0.1 of the remaining way; the cap at 1 keeps frames longer than 0.2 s
  // from overshooting.
  float t = std::clamp(kFollowSpeed * engine::Time::deltaTime(), 0.f, 1.f);
  engine::Vector3 position = self->position();
  engine::Vector3 behind = _position - position;
  if (glm::dot(behind, behind) > kJumpSqr) {
    self->SetPosition(_position);
  } else {
    self->SetPosition(position + behind * t);
  }

  position = self->position();
  // The target's height is swapped for the soldier's own, so the body turns without tilting.
  engine::Vector3 offset = engine::Vector3(_target.x, position.y, _target.z) - position;
  if (glm::dot(offset, offset) > kMinFacingSqr) {
    engine::Quaternion look = glm::quatLookAtLH(glm::normalize(offset), engine::math::Up());
    self->SetRotation(glm::slerp(self->rotation(), look, t));
  }
}

void SoldierView::CmdWeaponChanged(int) {}

void SoldierView::CmdAutoShooting(bool state) {
  ThirdPersonWeaponController* weapon = Weapon.get();
  if (weapon == nullptr) return;
  if (state) {
    weapon->StartAutoShoot();
  } else {
    weapon->StopAutoShoot();
  }
}

void SoldierView::CmdSpin(bool state) {
  if (ThirdPersonWeaponController* weapon = Weapon.get()) weapon->Spin = state;
}

void SoldierView::CmdAtack() {
  if (ThirdPersonWeaponController* weapon = Weapon.get()) weapon->SingleShoot(_target);
}

void SoldierView::CmdReload() {
  if (ThirdPersonWeaponController* weapon = Weapon.get()) weapon->Reload();
}

void SoldierView::CmdSetPosition(engine::Vector3 position) {
  _position = position;
  _positioned = true;
}

void SoldierView::CmdSetTarget(engine::Vector3 target) {
  _target = target;
  if (ThirdPersonWeaponController* weapon = Weapon.get()) weapon->Aim(target);
}

void SoldierView::CmdSetCrouching(bool) {}
void SoldierView::CmdSetHealth(int) {}
void SoldierView::CmdSetArmor(int) {}
void SoldierView::CmdDisplayName(const std::optional<std::string>&) {}

void SoldierView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(Weapon);
  map.Remap(PersonAnimator);
}
