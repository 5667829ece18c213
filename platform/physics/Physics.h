#pragma once
// Physics queries against the scene's colliders: ray casts, sphere casts and overlaps.
//
// Queries see transforms as they were synchronised: once per frame (at the frame's first query)
// and at every physics step. A collider moved later in the same frame is seen where it was,
// unless SyncTransforms() is called. A ray or cast that starts inside a collider does not hit
// that collider. Results of several colliders come nearest first (casts) or in the order of the
// colliders' instance ids (overlaps), so the same scene answers the same way every time.
// Bad input (a direction of zero length, a NaN, a negative radius) is logged and finds nothing.

#include <limits>
#include <optional>
#include <vector>

#include "platform/core/Math.h"
#include "platform/physics/Bounds.h"
#include "platform/physics/PhysicsLayers.h"

namespace engine {

class Collider;
class Rigidbody;
class Transform;

// Whether a query sees trigger colliders.
enum class QueryTriggerInteraction {
  UseGlobal,  // as Physics::queriesHitTriggers says
  Ignore,
  Collide,
};

struct RaycastHit {
  Collider* collider = nullptr;  // valid until the collider is destroyed
  Vector3 point{0.f};
  Vector3 normal{0.f, 1.f, 0.f};  // unit length, out of the surface hit
  float distance = 0.f;           // metres from the origin along the direction

  Rigidbody* rigidbody() const;
  // The hit body's transform, else the collider's.
  Transform* transform() const;
};

class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // Queries reach at most this far; an infinite distance means this.
  static constexpr float kMaxDistance = 100000.f;

  static Vector3 gravity();  // metres per second squared
  static void SetGravity(const Vector3& gravity);
  // Whether queries see triggers when they say UseGlobal; true to start with.
  static bool queriesHitTriggers();
  static void SetQueriesHitTriggers(bool hit);

  // The nearest collider along the ray within `maxDistance` metres on the layers of `layerMask`.
  static std::optional<RaycastHit> Raycast(const Vector3& origin, const Vector3& direction,
                                           float maxDistance = kInfinity,
                                           int layerMask = LayerMasks::kDefaultRaycastLayers,
                                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = kInfinity,
                                           int layerMask = LayerMasks::kDefaultRaycastLayers,
                                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every collider along the ray, one hit each, nearest first.
  static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                            float maxDistance = kInfinity,
                                            int layerMask = LayerMasks::kDefaultRaycastLayers,
                                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // The first collider that a sphere of `radius` metres touches while it moves along the ray.
  static std::optional<RaycastHit> SphereCast(const Vector3& origin, float radius, const Vector3& direction,
                                              float maxDistance = kInfinity,
                                              int layerMask = LayerMasks::kDefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every collider that touches or lies inside the sphere.
  static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                              int layerMask = LayerMasks::kAllLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every collider that touches or lies inside the box of `halfExtents` metres turned by `orientation`.
  static std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                           const Quaternion& orientation = math::Identity(),
                                           int layerMask = LayerMasks::kAllLayers,
                                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // Brings every collider to its transform's current pose now.
  static void SyncTransforms();
};

}  // namespace engine
