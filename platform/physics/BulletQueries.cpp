// Rays, casts and overlaps, and the sweeps of character controllers.

#include "platform/physics/detail/BulletWorld.h"

#include <algorithm>
#include <functional>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"

namespace engine::physics_detail {

Collider* Resolve(const btCollisionObject* object, int index, int layerMask) {
  const Body* body = BodyOfObject(object);
  if (body == nullptr) return nullptr;
  if (body->kind != BodyKind::Rigid) return body->collider;
  if (body->children.empty()) return nullptr;
  const Child& child = index >= 0 && index < static_cast<int>(body->children.size())
                           ? body->children[static_cast<std::size_t>(index)]
                           : body->children.front();
  return (LayerMasks::Of(child.layer) & layerMask) != 0 ? child.collider : nullptr;
}

namespace {

// The layer filter and trigger choice every query shares.
struct QueryFilter {
  int layerMask = LayerMasks::kAllLayers;
  bool triggers = true;
  bool Passes(const btBroadphaseProxy* proxy) const {
    if ((proxy->m_collisionFilterGroup & layerMask) == 0) return false;
    return triggers || !IsTriggerObject(ObjectOf(proxy));
  }
};

int ShapeIndex(const btCollisionWorld::LocalShapeInfo* info) { return info == nullptr ? -1 : info->m_triangleIndex; }

class NearestRay final : public btCollisionWorld::ClosestRayResultCallback {
 public:
  NearestRay(const btVector3& from, const btVector3& to, QueryFilter filter,
             std::function<bool(const btCollisionObject*)> skip = {})
      : ClosestRayResultCallback(from, to), _filter(filter), _skip(std::move(skip)) {
    m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return _filter.Passes(proxy) && !(_skip && _skip(ObjectOf(proxy)));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    Collider* c = Resolve(result.m_collisionObject, ShapeIndex(result.m_localShapeInfo), _filter.layerMask);
    // A ray that starts inside a collider does not hit it.
    if (c == nullptr || result.m_hitFraction <= 0.f) return m_closestHitFraction;
    collider = c;
    return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
  }
  Collider* collider = nullptr;

 private:
  QueryFilter _filter;
  std::function<bool(const btCollisionObject*)> _skip;
};

class EveryRay final : public btCollisionWorld::RayResultCallback {
 public:
  EveryRay(QueryFilter filter) : _filter(filter) { m_flags = btTriangleRaycastCallback::kF_FilterBackfaces; }
  bool needsCollision(btBroadphaseProxy* proxy) const override { return _filter.Passes(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    Collider* c = Resolve(result.m_collisionObject, ShapeIndex(result.m_localShapeInfo), _filter.layerMask);
    if (c == nullptr || result.m_hitFraction <= 0.f) return m_closestHitFraction;
    m_collisionObject = result.m_collisionObject;
    btVector3 normal = normalInWorldSpace
                           ? result.m_hitNormalLocal
                           : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    auto [it, added] = hits.try_emplace(c, Found{result.m_hitFraction, normal});
    if (!added && result.m_hitFraction < it->second.fraction) it->second = Found{result.m_hitFraction, normal};
    return m_closestHitFraction;
  }
  struct Found {
    float fraction;
    btVector3 normal;
  };
  std::map<Collider*, Found> hits;

 private:
  QueryFilter _filter;
};

// The nearest hit of a swept convex shape. A controller's sweep (`controller`) also stops at
// what it touches at the start, but not at what it moves away from or along.
class NearestSweep final : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  NearestSweep(const btVector3& from, const btVector3& to, QueryFilter filter,
               std::function<bool(const btCollisionObject*)> skip = {}, bool controller = false)
      : ClosestConvexResultCallback(from, to), _filter(filter), _skip(std::move(skip)), _controller(controller),
        _direction((to - from).normalized()) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return _filter.Passes(proxy) && !(_skip && _skip(ObjectOf(proxy)));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    Collider* c = Resolve(result.m_hitCollisionObject, ShapeIndex(result.m_localShapeInfo), _filter.layerMask);
    if (c == nullptr) return m_closestHitFraction;
    if (_controller) {
      btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                            : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
      if (normal.dot(_direction) > -1e-3f) return m_closestHitFraction;
    } else if (result.m_hitFraction <= 0.f) {
      return m_closestHitFraction;
    }
    collider = c;
    return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
  }
  Collider* collider = nullptr;

 private:
  QueryFilter _filter;
  std::function<bool(const btCollisionObject*)> _skip;
  bool _controller;
  btVector3 _direction;
};

// Contacts of one object against the world.
class Contacts final : public btCollisionWorld::ContactResultCallback {
 public:
  struct Found {
    Collider* collider;
    btVector3 normal;  // from the other object towards the query object
    float distance;
  };
  Contacts(const btCollisionObject* query, QueryFilter filter, float within,
           std::function<bool(const btCollisionObject*)> skip = {})
      : _query(query), _filter(filter), _within(within), _skip(std::move(skip)) {
    // Shapes report closest points this far apart too.
    m_closestDistanceThreshold = std::max(within, 0.f);
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return _filter.Passes(proxy) && !(_skip && _skip(ObjectOf(proxy)));
  }
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    if (point.getDistance() > _within) return 0.f;
    bool queryIsFirst = w0->getCollisionObject() == _query;
    const btCollisionObject* other = queryIsFirst ? w1->getCollisionObject() : w0->getCollisionObject();
    Collider* c = Resolve(other, queryIsFirst ? index1 : index0, _filter.layerMask);
    if (c == nullptr) return 0.f;
    // The manifold's normal points from its second object to its first.
    btVector3 normal = queryIsFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
    found.push_back(Found{c, normal, point.getDistance()});
    return 0.f;
  }
  std::vector<Found> found;

 private:
  const btCollisionObject* _query;
  QueryFilter _filter;
  float _within;
  std::function<bool(const btCollisionObject*)> _skip;
};

std::vector<Collider*> SortedUnique(std::vector<Collider*> colliders) {
  std::sort(colliders.begin(), colliders.end(),
            [](const Collider* x, const Collider* y) { return x->GetInstanceID() < y->GetInstanceID(); });
  colliders.erase(std::unique(colliders.begin(), colliders.end()), colliders.end());
  return colliders;
}

}  // namespace

// --- Queries --------------------------------------------------------------------------------

std::optional<RaycastHit> BulletWorld::Raycast(const Vector3& from, const Vector3& to, int layerMask, bool triggers) {
  NearestRay callback(ToBt(from), ToBt(to), QueryFilter{layerMask, triggers});
  _dynamics->rayTest(callback.m_rayFromWorld, callback.m_rayToWorld, callback);
  if (callback.collider == nullptr) return std::nullopt;
  return RaycastHit{callback.collider, FromBt(callback.m_hitPointWorld), math::Normalized(FromBt(callback.m_hitNormalWorld)),
                    callback.m_closestHitFraction * glm::length(to - from)};
}

std::vector<RaycastHit> BulletWorld::RaycastAll(const Vector3& from, const Vector3& to, int layerMask, bool triggers) {
  EveryRay callback(QueryFilter{layerMask, triggers});
  _dynamics->rayTest(ToBt(from), ToBt(to), callback);
  std::vector<RaycastHit> hits;
  float length = glm::length(to - from);
  for (const auto& [collider, found] : callback.hits) {
    hits.push_back(RaycastHit{collider, from + (to - from) * found.fraction, math::Normalized(FromBt(found.normal)),
                              found.fraction * length});
  }
  std::sort(hits.begin(), hits.end(), [](const RaycastHit& x, const RaycastHit& y) {
    return x.distance != y.distance ? x.distance < y.distance : x.collider->GetInstanceID() < y.collider->GetInstanceID();
  });
  return hits;
}

std::optional<RaycastHit> BulletWorld::SphereCast(const Vector3& from, const Vector3& to, float radius, int layerMask,
                                                  bool triggers) {
  btSphereShape sphere(radius);
  NearestSweep callback(ToBt(from), ToBt(to), QueryFilter{layerMask, triggers});
  _dynamics->convexSweepTest(&sphere, ToBt(from, math::Identity()), ToBt(to, math::Identity()), callback);
  if (callback.collider == nullptr) return std::nullopt;
  Vector3 normal = math::Normalized(FromBt(callback.m_hitNormalWorld));
  if (glm::dot(normal, to - from) > 0.f) normal = -normal;
  return RaycastHit{callback.collider, FromBt(callback.m_hitPointWorld), normal,
                    callback.m_closestHitFraction * glm::length(to - from)};
}

std::vector<Collider*> BulletWorld::Overlap(const btCollisionShape& shape, const btTransform& pose, int layerMask,
                                            bool triggers) {
  btCollisionObject query;
  query.setCollisionShape(const_cast<btCollisionShape*>(&shape));
  query.setWorldTransform(pose);
  Contacts callback(&query, QueryFilter{layerMask, triggers}, kTouchDistance);
  _dynamics->contactTest(&query, callback);
  std::vector<Collider*> result;
  for (const auto& found : callback.found) result.push_back(found.collider);
  return SortedUnique(std::move(result));
}

// --- Character controllers ------------------------------------------------------------------

namespace {
// Leaves out a controller's own capsule and the colliders of its hierarchy.
std::function<bool(const btCollisionObject*)> SkipOwn(const btCollisionObject* own, const Transform& root) {
  return [own, &root](const btCollisionObject* object) {
    const Body* body = BodyOfObject(object);
    return object == own || (body != nullptr && Within(OwnerTransform(*body), root));
  };
}
}  // namespace

SweepHit BulletWorld::SweepController(const CharacterController& controller, const Vector3& from, const Vector3& to) {
  auto it = _colliderBodies.find(&controller);
  if (it == _colliderBodies.end() || !it->second->object) return {};
  NearestSweep callback(ToBt(from), ToBt(to), QueryFilter{LayerMasks::kAllLayers, false},
                        SkipOwn(it->second->object.get(), *controller.transform()), true);
  auto* capsule = static_cast<const btConvexShape*>(it->second->shape.shape.get());
  _dynamics->convexSweepTest(capsule, ToBt(from, math::Identity()), ToBt(to, math::Identity()), callback);
  if (callback.collider == nullptr) return {};
  Vector3 normal = math::Normalized(FromBt(callback.m_hitNormalWorld));
  if (glm::dot(normal, to - from) > 0.f) normal = -normal;
  return SweepHit{callback.collider, callback.m_closestHitFraction, FromBt(callback.m_hitPointWorld), normal};
}

std::optional<Vector3> BulletWorld::SurfaceBelow(const CharacterController& controller, const Vector3& point,
                                                 float depth) {
  auto it = _colliderBodies.find(&controller);
  if (it == _colliderBodies.end() || !it->second->object) return std::nullopt;
  Vector3 from = point + math::Up() * depth;
  Vector3 to = point - math::Up() * depth;
  NearestRay callback(ToBt(from), ToBt(to), QueryFilter{LayerMasks::kAllLayers, false},
                      SkipOwn(it->second->object.get(), *controller.transform()));
  _dynamics->rayTest(callback.m_rayFromWorld, callback.m_rayToWorld, callback);
  if (callback.collider == nullptr) return std::nullopt;
  return math::Normalized(FromBt(callback.m_hitNormalWorld));
}

Vector3 BulletWorld::Depenetrate(const CharacterController& controller, const Vector3& position, float gap) {
  auto it = _colliderBodies.find(&controller);
  if (it == _colliderBodies.end() || !it->second->object) return position;
  btCollisionObject* own = it->second->object.get();
  auto skip = SkipOwn(own, *controller.transform());
  Vector3 at = position;
  for (int pass = 0; pass < 4; ++pass) {
    own->setWorldTransform(ToBt(at, math::Identity()));
    Contacts callback(own, QueryFilter{LayerMasks::kAllLayers, false}, gap - 1e-4f, skip);
    _dynamics->contactTest(own, callback);
    if (callback.found.empty()) break;
    auto nearest = std::min_element(callback.found.begin(), callback.found.end(),
                                    [](const auto& x, const auto& y) { return x.distance < y.distance; });
    at += math::Normalized(FromBt(nearest->normal)) * (gap - nearest->distance);
  }
  PlaceController(controller, at);
  return at;
}

void BulletWorld::PlaceController(const CharacterController& controller, const Vector3& worldCenter) {
  auto it = _colliderBodies.find(&controller);
  if (it == _colliderBodies.end() || !it->second->object) return;
  Body& body = *it->second;
  body.object->setWorldTransform(ToBt(worldCenter, math::Identity()));
  body.object->setInterpolationWorldTransform(body.object->getWorldTransform());
  if (body.inWorld) _dynamics->updateSingleAabb(body.object.get());
  body.synced = PoseOf(*body.source);
}

}  // namespace engine::physics_detail
