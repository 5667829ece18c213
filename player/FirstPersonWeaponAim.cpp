// The first-person weapon's aim: the ray from the muzzle, the aim point and the lasers, the
// accuracy and the spread, and the auto-shoot's look for an enemy on the ray.

#include <algorithm>
#include <optional>

#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/physics/Collider.h"
#include "player/FirstPersonWeaponController.h"
#include "player/FirstPersonWeaponParts.h"

using fpweapon::kEnemyHeadTag;
using fpweapon::Raw;

// Uses the _ray stored by the last Update instead of computing a new one, so it judges the same
// aim as CalcTarget. Anything beyond the weapon's bulletDistance does not trigger it.
bool FirstPersonWeaponController::AutoShoot() const {
  if (!AutoShootEnabled()) return false;
  std::optional<engine::RaycastHit> hit =
      engine::Physics::Raycast(_ray, ShootSettings().bulletDistance, playerLayerMask);
  if (!hit) return false;
  engine::GameObject* object = hit->collider->gameObject();
  if (!object->CompareTag(ImpactTags().enemyImpactTag) && !object->CompareTag(kEnemyHeadTag)) return false;
  // The collider may be just a part of a body, such as the head, so the Damageable that carries
  // the side is looked for up the parents.
  auto* target = object->GetComponentInParent<Damageable>();
  Damageable* own = _characterDamageable.get();
  if (target == nullptr) return false;
  // Without a body of its own the player has no side: every body's side differs.
  return own == nullptr || target->Side != own->Side;
}

engine::Ray FirstPersonWeaponController::GetRay() const {
  engine::Transform* spawn = nullptr;
  if (::WeaponComponents* components = Components()) spawn = Raw(components->bulletSpawnPoint);
  if (spawn == nullptr) spawn = transform()->parent() != nullptr ? transform()->parent() : transform();
  engine::Vector3 forward = spawn->forward();
  // The ray starts 0.25 behind the muzzle, so a surface the muzzle has poked slightly into still
  // lies ahead of it. Hit distances count from there: a bulletDistance of 50 reaches 49.75 past
  // the muzzle.
  return engine::Ray(spawn->position() - forward * 0.25f, forward);
}

engine::Vector3 FirstPersonWeaponController::AheadOfWeapon(float distance) const {
  return transform()->position() + transform()->forward() * distance;
}

// Needs a fresh _ray. The search distance is separate from the weapon's range, so an enemy out of
// reach can be noticed. With a bulletDistance of 50, an enemy found at 70 clears
// bulletDistanceValid, while a wall at 70 or no hit leaves it true; in these cases the aim point
// falls back to a fixed distance ahead of the weapon.
void FirstPersonWeaponController::CalcTarget() {
  bulletDistanceValid = true;
  std::optional<engine::RaycastHit> hit = engine::Physics::Raycast(_ray, kTargetSearchDistance, playerLayerMask);
  bool enemy = false;
  if (hit) {
    engine::GameObject* object = hit->collider->gameObject();
    enemy = object->CompareTag(ImpactTags().enemyImpactTag) || object->CompareTag(kEnemyHeadTag);
  }
  if (hit && hit->distance <= ShootSettings().bulletDistance) {
    _target = hit->point;
  } else {
    _target = AheadOfWeapon(kAimPointDistance);
    if (hit && enemy) bulletDistanceValid = false;
  }
  bool autoShoot = AutoShootEnabled();
  // The auto-shoot laser has a fixed length, whereas the manual one below ends at the aim point.
  if (auto* line = LaserLine.get(); line != nullptr && autoShoot) {
    engine::Transform* aim = aimTransform.get();
    engine::Vector3 direction = aim != nullptr ? aim->forward() : _ray.direction;
    line->SetPositions({_ray.origin, _ray.origin + direction * kAimPointDistance});
  }
  if (auto* line = LaserLineManualShoot.get(); line != nullptr && !autoShoot)
    line->SetPositions({_ray.origin, _target});
}

// Each second of held fire costs 0.1 of accuracy down to a floor. With accuracyNorm 0.9 and
// accuracyMin 0.6, two seconds give 0.7 and five seconds stop at 0.6. Aiming swaps in its own base
// and raises the floor by 0.1.
float FirstPersonWeaponController::GetAccuracy() const {
  const auto& shoot = ShootSettings();
  float base = shoot.accuracyNorm;
  float floor = shoot.accuracyMin;
  if (!IsMelee() && _anim && _anim->GetBool(ConstStrings::IsAiming)) {
    base = shoot.accuracyAimed;
    floor = shoot.accuracyMin + 0.1f;
  }
  return std::max(base - _holdTime / 10.f, floor);
}

// The spread is in degrees. Accuracy 0.75 with a maxAngle of 8 gives 2, so each of the two angles
// is drawn between -2 and 2. Accuracy of 1 or more leaves the ray straight, and listeners hear of
// the spread before the draw.
engine::Ray FirstPersonWeaponController::ReturnFireRayWithAccuracy(const engine::Ray& ray, float accuracy) const {
  float spread = (1.f - std::clamp(accuracy, 0.f, 1.f)) * ShootSettings().maxAngle;
  onWeaponSpread.Invoke(spread);
  float x = engine::Random::Range(-spread, spread);
  float y = engine::Random::Range(-spread, spread);
  engine::Ray result;
  result.origin = ray.origin;
  result.direction = RotateByAngles(ray.direction, {x, y});
  return result;
}

// For a direction straight forward, axis1 comes out as right and axis2 as up, so angles.x tilts
// the shot up or down and angles.y swings it sideways.
engine::Vector3 FirstPersonWeaponController::RotateByAngles(const engine::Vector3& direction,
                                                            const engine::Vector2& angles) {
  engine::Vector3 axis1 = glm::cross(direction, -engine::math::Up());
  engine::Vector3 axis2 = glm::cross(direction, engine::math::Right());
  // A direction along an axis gives no cross product: that turn is left out.
  auto turn = [](float degrees, const engine::Vector3& axis) {
    engine::Vector3 unit = engine::math::Normalized(axis);
    if (unit == engine::Vector3(0.f)) return engine::math::Identity();
    return glm::angleAxis(degrees * engine::math::Deg2Rad, unit);
  };
  engine::Quaternion q = turn(angles.x, axis1) * turn(angles.y, axis2);
  engine::Vector3 turned = engine::math::Normalized(q * direction);
  return turned == engine::Vector3(0.f) ? direction : turned;
}
