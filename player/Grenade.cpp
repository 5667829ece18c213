/*
 * Flies a launched grenade and turns its explosion into damage on the bodies around it. Launch()
 * sets the velocity and starts the fuse; the fuse, a contact or a direct call then leads to
 * Explode(). That runs Blast() to collect and hurt the targets, leaves the effect, reports the
 * hits and destroys the object. The _launched and _exploded flags let each stage happen once.
 */
#include "player/Grenade.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "rules/LevelOptions.h"
#include "units/DamageImpact.h"

void Grenade::Launch(Damageable::UnitSide throwerSide, std::string attackerID) {
  if (_launched) return;
  _launched = true;
  _throwerSide = throwerSide;
  _attackerID = std::move(attackerID);
  if (auto* body = GetComponent<engine::Rigidbody>()) {
    body->SetUseGravity(useGravity);
    // A negative, NaN or infinite speed becomes 0, so the body gets no broken velocity.
    float speed = std::isfinite(launchSpeed) && launchSpeed > 0.f ? launchSpeed : 0.f;
    body->SetVelocity(transform()->forward() * speed);
  } else {
    engine::Debug::LogWarning("Grenade " + gameObject()->name() + " has no rigid body: it explodes where it is", this);
  }
  // An infinite or NaN fuse counts as no fuse, like 0 or less.
  if (fuseSeconds > 0.f && std::isfinite(fuseSeconds)) {
    StartRoutine(Fuse());
  } else if (!explodeOnContact) {
    Explode();  // neither fuse nor contact would ever set it off
  }
}

engine::Routine Grenade::Fuse() {
  co_await engine::WaitForSeconds{fuseSeconds};
  Explode();
}

void Grenade::OnCollisionEnter(const engine::Collision&) {
  if (_launched && explodeOnContact) Explode();
}

void Grenade::OnDisable() {
  // A grenade put away before its blast (its scene unloads) just goes.
  StopAllRoutines();
}

void Grenade::Explode() {
  if (_exploded) return;
  // Set before the blast, so a damage receiver or listener that calls Explode() again gets
  // nothing.
  _exploded = true;
  engine::Vector3 center = transform()->position();
  std::vector<BlastHit> hits = Blast(center);
  if (auto* effect = explosionPrefab.get()) engine::Instantiate(effect, center, engine::math::Identity());
  OnExploded.Invoke(hits);
  engine::Destroy(gameObject());
}

std::vector<Grenade::BlastHit> Grenade::Blast(const engine::Vector3& center) {
  std::vector<BlastHit> hits;
  // Written as a negated comparison so that a NaN radius is refused too.
  if (!(blastRadius > 0.f) || !std::isfinite(blastRadius)) {
    engine::Debug::LogError("Grenade " + gameObject()->name() + " has no blast radius", this);
    return hits;
  }
  // A body is hurt once, by the distance to its nearest collider in reach.
  std::unordered_map<Damageable*, float> nearest;
  // Keeps the order in which targets were first found, which the unordered map does not.
  std::vector<Damageable*> order;
  for (engine::Collider* collider : engine::Physics::OverlapSphere(center, blastRadius, blastLayerMask)) {
    auto* target = collider->GetComponentInParent<Damageable>();
    if (target == nullptr) continue;
    engine::Bounds bounds = collider->bounds();
    // The nearest point of the collider's bounding box, not of its exact shape; a centre inside
    // the box gives distance 0 and full damage.
    engine::Vector3 closest = glm::clamp(center, bounds.min(), bounds.max());
    float distance = glm::length(closest - center);
    auto [it, added] = nearest.try_emplace(target, distance);
    if (added) {
      order.push_back(target);
    } else {
      it->second = std::min(it->second, distance);
    }
  }
  bool friendlyFire = LevelOptions::Instance()->FriendlyFireDamage;
  for (Damageable* target : order) {
    if (!friendlyFire && target->Side == _throwerSide) continue;
    // At radius 5 and distance 2 the share is 0.6: damage 100 becomes 60 and force 500 becomes
    // 300.
    float share = std::clamp(1.f - nearest[target] / blastRadius, 0.f, 1.f);
    float value = damage * share;
    // A body right at the rim has share 0: it gets no damage call and is not in the reported hits.
    if (!(value > 0.f)) continue;
    engine::Vector3 away = engine::math::Normalized(target->transform()->position() - center);
    BlastHit hit{target, value, away * (blastForce * share)};
    DamageImpact impact;
    impact.DamageValue = hit.damage;
    impact.DamageForce = hit.force;
    impact.HitPointPosition = target->transform()->position();
    impact.DamageExplosion = true;
    impact.DamageArmorK = damageArmorK;
    impact.AttackerID = _attackerID;
    target->ApplyDamage(std::move(impact));
    hits.push_back(hit);
  }
  return hits;
}
