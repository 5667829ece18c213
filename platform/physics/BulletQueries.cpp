// Rays, casts and overlaps, and the sweeps of character controllers.

#include "platform/physics/detail/BulletWorld.h"

#include <algorithm>
#include <functional>
#include <limits>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/detail/RayTest.h"

namespace engine::physics_detail {

namespace {

// Distance from `p` to the triangle abc: to the nearest point of its face, edges or corners
// (Ericson, Real-Time Collision Detection, 5.1.5).
float DistanceToTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
  // The dot products tell which region p projects into: the corners are ruled out first, then the
  // edges, and what remains is the face. The later divisions rely on the earlier returns.
  Vector3 ab = b - a, ac = c - a;
  float d1 = glm::dot(ab, p - a), d2 = glm::dot(ac, p - a);
  if (d1 <= 0.f && d2 <= 0.f) return glm::distance(p, a);
  float d3 = glm::dot(ab, p - b), d4 = glm::dot(ac, p - b);
  if (d3 >= 0.f && d4 <= d3) return glm::distance(p, b);
  float d5 = glm::dot(ab, p - c), d6 = glm::dot(ac, p - c);
  if (d6 >= 0.f && d5 <= d6) return glm::distance(p, c);
  float vc = d1 * d4 - d3 * d2;
  // Nearest to edge ab. For a = (0, 0, 0), b = (2, 0, 0), c = (0, 2, 0) and p = (1, -1, 0), d1 =
  // 2, d3 = -2 and vc = -8, so the nearest point lies 2 / 4 along ab at (1, 0, 0), a distance of
  // 1.
  if (vc <= 0.f && d1 >= 0.f && d3 <= 0.f) return glm::distance(p, a + ab * (d1 / (d1 - d3)));
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.f && d2 >= 0.f && d6 <= 0.f) return glm::distance(p, a + ac * (d2 / (d2 - d6)));
  float va = d3 * d6 - d5 * d4;
  if (va <= 0.f && d4 - d3 >= 0.f && d5 - d6 >= 0.f) {
    return glm::distance(p, b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
  }
  // The three values are the unscaled weights of the corners. With the same triangle and p = (0.5,
  // 0.5, 3), va = 8, vb = 4 and vc = 4, which gives the point (0.5, 0.5, 0) and a distance of 3.
  float total = va + vb + vc;
  return glm::distance(p, a + ab * (vb / total) + ac * (vc / total));
}

// The mesh child of a rigid body whose triangle `triangle` lies nearest `where`; the first child
// when no mesh child has that triangle.
const Child& MeshChildWith(const Body& body, int triangle, const Vector3& where) {
  // The body must have at least one child; Resolve checks that before calling.
  const Child* nearest = &body.children.front();
  if (triangle < 0) return *nearest;
  auto first = static_cast<std::size_t>(triangle) * 3;
  float best = std::numeric_limits<float>::infinity();
  for (const Child& child : body.children) {
    // A child with too few triangles cannot be the one that was hit. Triangle 4 uses entries 12 to
    // 14, so the mesh needs at least 15.
    if (!child.shape.mesh || first + 2 >= child.shape.mesh->triangles.size()) continue;
    const Mesh& mesh = *child.shape.mesh;
    // The object sits at the body's pose times `offset` (see BuildRigid), so undoing the offset
    // gives the body's pose, and `local` then leads to the child. For a lone child the two cancel
    // out, as its shape is the object's own shape.
    btTransform toWorld = body.object->getWorldTransform() * body.offset.inverse() * child.local;
    Vector3 scale = glm::abs(child.scale);  // as the shape was made
    auto corner = [&](std::size_t k) {
      return FromBt(toWorld * ToBt(mesh.vertices[static_cast<std::size_t>(mesh.triangles[first + k])] * scale));
    };
    float distance = DistanceToTriangle(where, corner(0), corner(1), corner(2));
    // On equal distances the earlier child wins, as when two mesh children share a surface.
    if (distance < best) {
      best = distance;
      nearest = &child;
    }
  }
  return *nearest;
}

}  // namespace

// Turns what Bullet hit into the collider it stands for, or null if the hit should not count.
// Bodies other than rigid ones have a single collider and skip the mask here, because QueryFilter
// has already tested their proxy.
Collider* Resolve(const btCollisionObject* object, ShapePart at, const btVector3& where, int layerMask) {
  const Body* body = BodyOfObject(object);
  if (body == nullptr) return nullptr;
  if (body->kind != BodyKind::Rigid) return body->collider;
  if (body->children.empty()) return nullptr;
  const Child* child = &body->children.front();
  // A part number means a triangle of a mesh was hit, and the index names that triangle. It does
  // not say which child owns it, so the hit position has to decide.
  if (at.part >= 0) {
    child = &MeshChildWith(*body, at.index, FromBt(where));
  } else if (at.index >= 0 && at.index < static_cast<int>(body->children.size())) {
    // Without a part, the index is the place in the compound shape, which BuildRigid fills in the
    // order of `children`. Any other index leaves the first child chosen, which is right for a
    // body whose only child is used without a compound.
    child = &body->children[static_cast<std::size_t>(at.index)];
  }
  // The layer is tested per child because a rigid body's layer bits combine those of its children:
  // a body can match the mask through one child and be hit on another.
  return (LayerMasks::Of(child->layer) & layerMask) != 0 ? child->collider : nullptr;
}

namespace {

// The layer filter and trigger choice every query shares.
struct QueryFilter {
  int layerMask = LayerMasks::kAllLayers;
  bool triggers = true;
  bool Passes(const btBroadphaseProxy* proxy) const {
    // The proxy's group bits are compared with the asked layers, so a mask of 0 lets nothing
    // through.
    if ((proxy->m_collisionFilterGroup & layerMask) == 0) return false;
    return triggers || !IsTriggerObject(ObjectOf(proxy));
  }
};

// Bullet passes no shape info for a plain convex shape, which becomes a default ShapePart.
ShapePart PartOf(const btCollisionWorld::LocalShapeInfo* info) {
  return info == nullptr ? ShapePart{} : ShapePart{info->m_shapePart, info->m_triangleIndex};
}

class NearestRay final : public btCollisionWorld::ClosestRayResultCallback {
 public:
  NearestRay(const btVector3& from, const btVector3& to, QueryFilter filter,
             std::function<bool(const btCollisionObject*)> skip = {})
      : ClosestRayResultCallback(from, to), _filter(filter), _skip(std::move(skip)) {
    // Triangles hit from behind are ignored, so a ray can leave a mesh from the inside without a
    // hit.
    m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    // An empty function throws when called, so `_skip` is tested first.
    return _filter.Passes(proxy) && !(_skip && _skip(ObjectOf(proxy)));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    btVector3 where = m_rayFromWorld.lerp(m_rayToWorld, result.m_hitFraction);
    Collider* c = Resolve(result.m_collisionObject, PartOf(result.m_localShapeInfo), where, _filter.layerMask);
    // A ray that starts inside a collider does not hit it.
    if (c == nullptr || result.m_hitFraction <= 0.f) return m_closestHitFraction;
    // The base call lowers the closest fraction, so later reports are of nearer hits. The collider
    // therefore always belongs to the point and normal the base class stores.
    collider = c;
    return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
  }
  Collider* collider = nullptr;

 private:
  QueryFilter _filter;
  std::function<bool(const btCollisionObject*)> _skip;
};

// Collects one hit for each collider along the ray. It leaves m_closestHitFraction alone, since
// lowering it would make Bullet drop the colliders farther away.
class EveryRay final : public btCollisionWorld::RayResultCallback {
 public:
  EveryRay(const btVector3& from, const btVector3& to, QueryFilter filter) : _from(from), _to(to), _filter(filter) {
    m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override { return _filter.Passes(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    btVector3 where = _from.lerp(_to, result.m_hitFraction);
    Collider* c = Resolve(result.m_collisionObject, PartOf(result.m_localShapeInfo), where, _filter.layerMask);
    if (c == nullptr || result.m_hitFraction <= 0.f) return m_closestHitFraction;
    m_collisionObject = result.m_collisionObject;
    btVector3 normal = normalInWorldSpace
                           ? result.m_hitNormalLocal
                           : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    auto [it, added] = hits.try_emplace(c, Found{result.m_hitFraction, normal});
    // A mesh or a body can report the same collider more than once, in no given order. If 0.6
    // comes first and 0.2 later, 0.2 stays.
    if (!added && result.m_hitFraction < it->second.fraction) it->second = Found{result.m_hitFraction, normal};
    return m_closestHitFraction;
  }
  struct Found {
    float fraction;
    btVector3 normal;
  };
  std::map<Collider*, Found> hits;

 private:
  btVector3 _from;
  btVector3 _to;
  QueryFilter _filter;
};

// The nearest hit of a swept convex shape. A controller's sweep (`controller`) also stops at
// what it touches at the start, but not at what it moves away from or along.
class NearestSweep final : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  NearestSweep(const btVector3& from, const btVector3& to, QueryFilter filter,
               std::function<bool(const btCollisionObject*)> skip = {}, bool controller = false)
      : ClosestConvexResultCallback(from, to),
        _filter(filter),
        _skip(std::move(skip)),
        _controller(controller),
        _direction((to - from).normalized()) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return _filter.Passes(proxy) && !(_skip && _skip(ObjectOf(proxy)));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    // The hit point is in world space either way.
    Collider* c = Resolve(result.m_hitCollisionObject, PartOf(result.m_localShapeInfo), result.m_hitPointLocal,
                          _filter.layerMask);
    if (c == nullptr) return m_closestHitFraction;
    if (_controller) {
      btVector3 normal = normalInWorldSpace
                             ? result.m_hitNormalLocal
                             : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
      // The normal points against the motion when the sweep runs into a surface. Moving along (0,
      // 0, 1), a floor with normal (0, 1, 0) gives 0 and is passed over, while a wall with normal
      // (0, 0, -1) gives -1 and stops the sweep. The small margin keeps rounding from making a
      // floor block sliding.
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
  // Unit length, so the limit above does not depend on how long the sweep is. The start and end
  // must differ for it to exist.
  btVector3 _direction;
};

// Contacts of one object against the world.
class Contacts final : public btCollisionWorld::ContactResultCallback {
 public:
  struct Found {
    Collider* collider;
    btVector3 normal;  // from the other object towards the query object
    // Negative when the two overlap, by the depth of the overlap.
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
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int part0, int index0,
                           const btCollisionObjectWrapper* w1, int part1, int index1) override {
    // Points farther apart than asked are dropped here as well. `_within` may be negative, which
    // asks for overlaps of at least that depth, while the threshold given to Bullet stops at zero.
    if (point.getDistance() > _within) return 0.f;
    // Bullet may hand over the query object as either side, so the other object, its part and its
    // contact point are picked to match.
    bool queryIsFirst = w0->getCollisionObject() == _query;
    const btCollisionObject* other = queryIsFirst ? w1->getCollisionObject() : w0->getCollisionObject();
    Collider* c = queryIsFirst
                      ? Resolve(other, ShapePart{part1, index1}, point.getPositionWorldOnB(), _filter.layerMask)
                      : Resolve(other, ShapePart{part0, index0}, point.getPositionWorldOnA(), _filter.layerMask);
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

// Sorting puts equal pointers side by side, which std::unique needs, and gives results an order
// that does not depend on memory addresses.
std::vector<Collider*> SortedUnique(std::vector<Collider*> colliders) {
  std::sort(colliders.begin(), colliders.end(),
            [](const Collider* x, const Collider* y) { return x->GetInstanceID() < y->GetInstanceID(); });
  colliders.erase(std::unique(colliders.begin(), colliders.end()), colliders.end());
  return colliders;
}

}  // namespace

// --- Queries --------------------------------------------------------------------------------

std::optional<RaycastHit> BulletWorld::Raycast(const Vector3& from, const Vector3& to, int layerMask, bool triggers) {
  // The callback keeps the nearest hit that passes the filter. QueryLayers is held in a block of
  // its own so that it ends with the test.
  NearestRay callback(ToBt(from), ToBt(to), QueryFilter{layerMask, triggers});
  {
    QueryLayers only(*_broadphase, layerMask, triggers);
    RayTest(*_broadphase, callback.m_rayFromWorld, callback.m_rayToWorld, callback);
  }
  if (callback.collider == nullptr) return std::nullopt;
  // The fraction runs from 0 at `from` to 1 at `to`: a hit at 0.3 on a ray of length 10 has a
  // distance of 3.
  return RaycastHit{callback.collider, FromBt(callback.m_hitPointWorld),
                    math::Normalized(FromBt(callback.m_hitNormalWorld)),
                    callback.m_closestHitFraction * glm::length(to - from)};
}

std::vector<RaycastHit> BulletWorld::RaycastAll(const Vector3& from, const Vector3& to, int layerMask, bool triggers) {
  EveryRay callback(ToBt(from), ToBt(to), QueryFilter{layerMask, triggers});
  {
    QueryLayers only(*_broadphase, layerMask, triggers);
    RayTest(*_broadphase, ToBt(from), ToBt(to), callback);
  }
  std::vector<RaycastHit> hits;
  float length = glm::length(to - from);
  for (const auto& [collider, found] : callback.hits) {
    hits.push_back(RaycastHit{collider, from + (to - from) * found.fraction, math::Normalized(FromBt(found.normal)),
                              found.fraction * length});
  }
  // The hits come out of a map ordered by pointer, so they are sorted by distance, with the
  // instance ID deciding ties to keep the order repeatable.
  std::sort(hits.begin(), hits.end(), [](const RaycastHit& x, const RaycastHit& y) {
    return x.distance != y.distance ? x.distance < y.distance
                                    : x.collider->GetInstanceID() < y.collider->GetInstanceID();
  });
  return hits;
}

// The returned point is where the sphere touches the surface, while the distance is how far its
// centre travelled.
std::optional<RaycastHit> BulletWorld::SphereCast(const Vector3& from, const Vector3& to, float radius, int layerMask,
                                                  bool triggers) {
  btSphereShape sphere(radius);
  NearestSweep callback(ToBt(from), ToBt(to), QueryFilter{layerMask, triggers});
  {
    QueryLayers only(*_broadphase, layerMask, triggers);
    _dynamics->convexSweepTest(&sphere, ToBt(from, math::Identity()), ToBt(to, math::Identity()), callback);
  }
  if (callback.collider == nullptr) return std::nullopt;
  Vector3 normal = math::Normalized(FromBt(callback.m_hitNormalWorld));
  // The normal is turned to face against the sweep, whichever side of the surface Bullet reported.
  if (glm::dot(normal, to - from) > 0.f) normal = -normal;
  return RaycastHit{callback.collider, FromBt(callback.m_hitPointWorld), normal,
                    callback.m_closestHitFraction * glm::length(to - from)};
}

std::vector<Collider*> BulletWorld::Overlap(const btCollisionShape& shape, const btTransform& pose, int layerMask,
                                            bool triggers) {
  // A temporary object that is never added to the world; contactTest needs only its shape and
  // transform.
  btCollisionObject query;
  query.setCollisionShape(const_cast<btCollisionShape*>(&shape));
  query.setWorldTransform(pose);
  Contacts callback(&query, QueryFilter{layerMask, triggers}, kTouchDistance);
  {
    QueryLayers only(*_broadphase, layerMask, triggers);
    _dynamics->contactTest(&query, callback);
  }
  std::vector<Collider*> result;
  for (const auto& found : callback.found) result.push_back(found.collider);
  // One collider can give many contact points, but appears once in the result.
  return SortedUnique(std::move(result));
}

// --- Character controllers ------------------------------------------------------------------

namespace {
// Leaves out a controller's own capsule and the colliders of its hierarchy.
std::function<bool(const btCollisionObject*)> SkipOwn(const btCollisionObject* own, const Transform& root) {
  // The root is captured by reference, so the function must not outlive that transform. An object
  // without a body is left out only if it is the capsule itself.
  return [own, &root](const btCollisionObject* object) {
    const Body* body = BodyOfObject(object);
    return object == own || (body != nullptr && Within(OwnerTransform(*body), root));
  };
}
}  // namespace

SweepHit BulletWorld::SweepController(const CharacterController& controller, const Vector3& from, const Vector3& to) {
  auto it = _colliderBodies.find(&controller);
  // With no Bullet object there is nothing to sweep, and the default result stands for no hit.
  if (it == _colliderBodies.end() || !it->second->object) return {};
  NearestSweep callback(ToBt(from), ToBt(to), QueryFilter{LayerMasks::kAllLayers, false},
                        SkipOwn(it->second->object.get(), *controller.transform()), true);
  auto* capsule = static_cast<const btConvexShape*>(it->second->shape.shape.get());
  // The rotation is identity at both ends because a controller's capsule stays upright, as
  // BuildSingle places it.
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
  // The ray starts above the point because NearestRay rejects a hit at its very start. For a point
  // at height 2 and a depth of 0.5 it runs from 2.5 down to 1.5.
  Vector3 from = point + math::Up() * depth;
  Vector3 to = point - math::Up() * depth;
  NearestRay callback(ToBt(from), ToBt(to), QueryFilter{LayerMasks::kAllLayers, false},
                      SkipOwn(it->second->object.get(), *controller.transform()));
  RayTest(*_broadphase, callback.m_rayFromWorld, callback.m_rayToWorld, callback);
  if (callback.collider == nullptr) return std::nullopt;
  return math::Normalized(FromBt(callback.m_hitNormalWorld));
}

// Pushes the capsule out of what it touches until `gap` is left, and returns the new centre. Each
// pass resolves only the nearest or deepest contact, since that move often clears others or makes
// new ones. After four passes it keeps the position reached, even if contacts remain.
Vector3 BulletWorld::Depenetrate(const CharacterController& controller, const Vector3& position, float gap) {
  auto it = _colliderBodies.find(&controller);
  if (it == _colliderBodies.end() || !it->second->object) return position;
  btCollisionObject* own = it->second->object.get();
  auto skip = SkipOwn(own, *controller.transform());
  Vector3 at = position;
  for (int pass = 0; pass < 4; ++pass) {
    own->setWorldTransform(ToBt(at, math::Identity()));
    // The limit is just under the gap, so a surface that the last pass moved to exactly `gap` away
    // is not found again through rounding.
    Contacts callback(own, QueryFilter{LayerMasks::kAllLayers, false}, gap - 1e-4f, skip);
    _dynamics->contactTest(own, callback);
    if (callback.found.empty()) break;
    auto nearest = std::min_element(callback.found.begin(), callback.found.end(),
                                    [](const auto& x, const auto& y) { return x.distance < y.distance; });
    // An overlap has a negative distance: with a gap of 0.02 and a distance of -0.05, the capsule
    // moves 0.07 along the normal.
    at += math::Normalized(FromBt(nearest->normal)) * (gap - nearest->distance);
  }
  // The passes moved only the object's transform, so this also brings its interpolation pose, box
  // and sync record up to date.
  PlaceController(controller, at);
  return at;
}

void BulletWorld::PlaceController(const CharacterController& controller, const Vector3& worldCenter) {
  auto it = _colliderBodies.find(&controller);
  if (it == _colliderBodies.end() || !it->second->object) return;
  Body& body = *it->second;
  body.object->setWorldTransform(ToBt(worldCenter, math::Identity()));
  // Both transforms must agree, or Bullet would still hold the old place as the interpolated one.
  body.object->setInterpolationWorldTransform(body.object->getWorldTransform());
  if (body.inWorld) UpdateAabb(body);
  // The source's pose and version are recorded with the new placement, as they are when the body
  // is built.
  body.synced = PoseOf(*body.source);
  body.syncedVersion = body.source->worldPoseVersion();
}

}  // namespace engine::physics_detail
