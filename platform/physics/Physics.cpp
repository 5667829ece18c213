/*
 * Answers physics queries by checking the input, bringing the world's transforms up to date and
 * passing the work to the Bullet world. Casts turn origin, direction and distance into an end
 * point first; overlaps build a temporary Bullet shape. Bad input is logged and gives an empty
 * result, while a missing world gives one silently. Gravity and the trigger default live in
 * settings shared by the whole process and apart from the world, so they can be set before it
 * exists. The accessors at the end lead from a hit to its body, object or transform.
 */
#include "platform/physics/Physics.h"

#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsEvents.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/detail/BulletWorld.h"

namespace engine {

namespace {

struct Settings {
  Vector3 gravity{0.f, -9.81f, 0.f};
  bool queriesHitTriggers = true;
};

// A local static is built at its first use, so code that runs during static initialisation can
// call this too.
Settings& TheSettings() {
  static Settings settings;
  return settings;
}

// The global setting matters for UseGlobal alone. Collide gives true and Ignore false whatever it
// says.
bool HitsTriggers(QueryTriggerInteraction triggers) {
  return triggers == QueryTriggerInteraction::UseGlobal ? TheSettings().queriesHitTriggers
                                                        : triggers == QueryTriggerInteraction::Collide;
}

// The world a query runs in, its transforms synchronised; null when there is nothing to hit.
physics_detail::BulletWorld* QueryWorld() {
  PhysicsWorld* world = PhysicsWorld::Peek();
  if (world == nullptr) return nullptr;
  // False asks for the ordinary synchronisation, done once per frame, so many queries in one frame
  // do not repeat it; Physics::SyncTransforms passes true to force it.
  world->bullet().SyncTransforms(false);
  return &world->bullet();
}

// The far end of a cast, or nothing (with a line) for a cast that cannot be made.
std::optional<Vector3> CastEnd(const char* query, const Vector3& origin, const Vector3& direction, float maxDistance) {
  float length = glm::length(direction);
  // The length is tested after it is computed, so a finite direction of about 1e20 is refused as
  // well: its square overflows a float to infinity. An infinite maxDistance is allowed, a NaN is
  // not.
  if (!math::Finite(origin) || !std::isfinite(length) || length < 1e-6f || std::isnan(maxDistance)) {
    Debug::LogError(Format("{0}: origin and direction must be finite and the direction longer than zero", query));
    return std::nullopt;
  }
  // A distance of zero or less is no error; the cast just finds nothing.
  if (maxDistance <= 0.f) return std::nullopt;
  // Dividing by the length makes the distance count in metres: direction (0, 0, 2) with distance
  // 10 ends 10 m away, not 20. The cap must come before the multiplication, since infinity times a
  // zero component would be NaN.
  return origin + direction / length * std::min(maxDistance, Physics::kMaxDistance);
}

}  // namespace

Vector3 Physics::gravity() { return TheSettings().gravity; }

// A gravity that is refused leaves the previous one in force.
void Physics::SetGravity(const Vector3& gravity) {
  if (!math::Finite(gravity)) {
    Debug::LogError("Gravity must be finite");
    return;
  }
  TheSettings().gravity = gravity;
  // The setting is already stored, so without a world there is nothing more to do.
  if (PhysicsWorld* world = PhysicsWorld::Peek()) world->bullet().SetGravity(gravity);
}

bool Physics::queriesHitTriggers() { return TheSettings().queriesHitTriggers; }

void Physics::SetQueriesHitTriggers(bool hit) { TheSettings().queriesHitTriggers = hit; }

std::optional<RaycastHit> Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                                           int layerMask, QueryTriggerInteraction triggers) {
  auto end = CastEnd("Raycast", origin, direction, maxDistance);
  // A refused cast skips the synchronisation and leaves world null, so one test covers both
  // failures and *end is read only when it holds a value.
  physics_detail::BulletWorld* world = end ? QueryWorld() : nullptr;
  if (world == nullptr) return std::nullopt;
  return world->Raycast(origin, *end, layerMask, HitsTriggers(triggers));
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, int layerMask,
                                           QueryTriggerInteraction triggers) {
  return Raycast(ray.origin, ray.direction, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, QueryTriggerInteraction triggers) {
  auto end = CastEnd("RaycastAll", origin, direction, maxDistance);
  physics_detail::BulletWorld* world = end ? QueryWorld() : nullptr;
  if (world == nullptr) return {};
  return world->RaycastAll(origin, *end, layerMask, HitsTriggers(triggers));
}

std::optional<RaycastHit> Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction,
                                              float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
  // Written as a negation so that NaN is refused along with zero and negative radii.
  // OverlapSphere, in contrast, accepts a radius of 0.
  if (!(std::isfinite(radius) && radius > 0.f)) {
    Debug::LogError(Format("SphereCast: the radius must be a positive number of metres, not {0}", radius));
    return std::nullopt;
  }
  auto end = CastEnd("SphereCast", origin, direction, maxDistance);
  physics_detail::BulletWorld* world = end ? QueryWorld() : nullptr;
  if (world == nullptr) return std::nullopt;
  return world->SphereCast(origin, *end, radius, layerMask, HitsTriggers(triggers));
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask,
                                              QueryTriggerInteraction triggers) {
  if (!math::Finite(center) || !(std::isfinite(radius) && radius >= 0.f)) {
    Debug::LogError(Format("OverlapSphere: the centre must be finite and the radius 0 or more, not {0}", radius));
    return {};
  }
  physics_detail::BulletWorld* world = QueryWorld();
  if (world == nullptr) return {};
  // A radius of 0 asks what is at a point; it becomes a sphere of 0.1 mm so that Bullet has a
  // shape with some extent to test.
  btSphereShape sphere(std::max(radius, 1e-4f));
  return world->Overlap(sphere, physics_detail::ToBt(center, math::Identity()), layerMask, HitsTriggers(triggers));
}

std::vector<Collider*> Physics::OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                           const Quaternion& orientation, int layerMask,
                                           QueryTriggerInteraction triggers) {
  bool rotationFinite = std::isfinite(orientation.x) && std::isfinite(orientation.y) && std::isfinite(orientation.z) &&
                        std::isfinite(orientation.w);
  if (!math::Finite(center) || !math::Finite(halfExtents) || !rotationFinite || halfExtents.x < 0.f ||
      halfExtents.y < 0.f || halfExtents.z < 0.f) {
    Debug::LogError("OverlapBox: centre, half extents and orientation must be finite, the half extents 0 or more");
    return {};
  }
  physics_detail::BulletWorld* world = QueryWorld();
  if (world == nullptr) return {};
  // Raised axis by axis, so a flat box stays flat: (1, 0, 1) becomes (1, 0.0001, 1).
  btBoxShape box(physics_detail::ToBt(glm::max(halfExtents, Vector3(1e-4f))));
  // Bullet shapes carry a collision margin by default; at zero, the half extents alone set the
  // box's size.
  box.setMargin(0.f);
  // The orientation need not be of unit length: a quaternion with w = 2 and the rest 0 is
  // normalised to no rotation.
  return world->Overlap(box, physics_detail::ToBt(center, glm::normalize(orientation)), layerMask,
                        HitsTriggers(triggers));
}

void Physics::SyncTransforms() {
  if (PhysicsWorld* world = PhysicsWorld::Peek()) world->bullet().SyncTransforms(true);
}

// --- Small accessors of the result types ----------------------------------------------------

Rigidbody* RaycastHit::rigidbody() const { return collider != nullptr ? collider->attachedRigidbody() : nullptr; }

// Prefers the body, so a hit on a child collider leads to the object that moves as a whole. A
// static collider gives its own transform.
Transform* RaycastHit::transform() const {
  if (Rigidbody* body = rigidbody()) return body->transform();
  return collider != nullptr ? collider->transform() : nullptr;
}

GameObject* Collision::gameObject() const { return collider != nullptr ? collider->gameObject() : nullptr; }

// Uses the body stored in the collision instead of asking the collider. With a collider on a child
// of the body, this is the body's transform while gameObject() is the child.
Transform* Collision::transform() const {
  if (rigidbody != nullptr) return rigidbody->transform();
  return collider != nullptr ? collider->transform() : nullptr;
}

Rigidbody* ControllerColliderHit::rigidbody() const {
  return collider != nullptr ? collider->attachedRigidbody() : nullptr;
}

GameObject* ControllerColliderHit::gameObject() const { return collider != nullptr ? collider->gameObject() : nullptr; }

// Stays with the collider's own transform even if it has a body, unlike RaycastHit and Collision.
Transform* ControllerColliderHit::transform() const { return collider != nullptr ? collider->transform() : nullptr; }

}  // namespace engine
