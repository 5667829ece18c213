#include "platform/physics/detail/BulletWorld.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"

namespace engine::physics_detail {

namespace {

// Contacts closer than this count as touching (metres).
constexpr float kTouchDistance = 1e-3f;
// No shape gets thinner than this (metres): Bullet needs a volume.
constexpr float kMinExtent = 1e-3f;

float MinComponent(const Vector3& v) { return std::min({v.x, v.y, v.z}); }
float MaxComponent(const Vector3& v) { return std::max({v.x, v.y, v.z}); }

Pose PoseOf(const Transform& t) { return Pose{t.position(), t.rotation(), t.lossyScale()}; }

btTransform ColliderPose(const Pose& object, const Vector3& center) {
  return ToBt(object.position + object.rotation * (center * object.scale), object.rotation);
}

ShapeHolder MakeShape(const ColliderShape& s, const Vector3& objectScale) {
  ShapeHolder holder;
  Vector3 scale = glm::abs(objectScale);
  switch (s.kind) {
    case ColliderShape::Kind::Box: {
      Vector3 half = glm::max(glm::abs(s.size) * scale * 0.5f, Vector3(kMinExtent));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      // The margin lies inside a box; thin boxes need a thinner one.
      box->setMargin(std::min(0.04f, 0.5f * MinComponent(half)));
      holder.shape = std::move(box);
      break;
    }
    case ColliderShape::Kind::Sphere:
      holder.shape = std::make_unique<btSphereShape>(std::max(std::abs(s.radius) * MaxComponent(scale), kMinExtent));
      break;
    case ColliderShape::Kind::Capsule: {
      int axis = std::clamp(s.direction, 0, 2);
      float along = scale[axis];
      float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      float radius = std::max(std::abs(s.radius) * across, kMinExtent);
      float cylinder = std::max(std::abs(s.height) * along - 2.f * radius, 0.f);
      if (axis == 0) {
        holder.shape = std::make_unique<btCapsuleShapeX>(radius, cylinder);
      } else if (axis == 2) {
        holder.shape = std::make_unique<btCapsuleShapeZ>(radius, cylinder);
      } else {
        holder.shape = std::make_unique<btCapsuleShape>(radius, cylinder);
      }
      break;
    }
    case ColliderShape::Kind::Mesh: {
      if (!s.mesh || s.mesh->triangles.empty()) break;
      holder.mesh = s.mesh;
      const Mesh& mesh = *s.mesh;
      holder.triangles = std::make_unique<btTriangleIndexVertexArray>(
          static_cast<int>(mesh.triangles.size() / 3), const_cast<int*>(mesh.triangles.data()), 3 * static_cast<int>(sizeof(int)),
          static_cast<int>(mesh.vertices.size()), const_cast<btScalar*>(&mesh.vertices[0].x),
          static_cast<int>(sizeof(Vector3)));
      auto bvh = std::make_unique<btBvhTriangleMeshShape>(holder.triangles.get(), true);
      if (scale == Vector3(1.f)) {
        holder.shape = std::move(bvh);
      } else {
        holder.shape = std::make_unique<btScaledBvhTriangleMeshShape>(bvh.get(), ToBt(scale));
        holder.inner = std::move(bvh);
      }
      break;
    }
  }
  return holder;
}

bool IsTriggerObject(const btCollisionObject* object) {
  return (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

const btCollisionObject* ObjectOf(const btBroadphaseProxy* proxy) {
  return static_cast<const btCollisionObject*>(proxy->m_clientObject);
}

const Body* BodyOfObject(const btCollisionObject* object) {
  return object == nullptr ? nullptr : static_cast<const Body*>(object->getUserPointer());
}

int DepthOf(const Transform* t) {
  int depth = 0;
  for (; t != nullptr && t->parent() != nullptr; t = t->parent()) ++depth;
  return depth;
}

bool Within(const Transform* t, const Transform& root) {
  for (; t != nullptr; t = t->parent()) {
    if (t == &root) return true;
  }
  return false;
}

// The layer filter and trigger choice every query shares.
struct QueryFilter {
  int layerMask = LayerMasks::kAllLayers;
  bool triggers = true;
  bool Passes(const btBroadphaseProxy* proxy) const {
    if ((proxy->m_collisionFilterGroup & layerMask) == 0) return false;
    return triggers || !IsTriggerObject(ObjectOf(proxy));
  }
};

// The collider a result names: the object's own, or the compound child `index` on the mask.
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

bool SameOwner(const Body& a, const Body& b);

class PairFilter final : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const Body* a = BodyOfObject(ObjectOf(p0));
    const Body* b = BodyOfObject(ObjectOf(p1));
    if (a == nullptr || b == nullptr) return false;
    bool trigger = a->kind == BodyKind::Trigger || b->kind == BodyKind::Trigger;
    // Triggers need something that moves; solid pairs need something the solver moves.
    if (trigger ? !(a->IsMover() || b->IsMover()) : !(a->IsDynamic() || b->IsDynamic())) return false;
    return !SameOwner(*a, *b);
  }
};

const Transform* OwnerTransform(const Body& body) { return body.source; }

bool SameOwner(const Body& a, const Body& b) {
  if (a.rigidbody != nullptr && a.rigidbody == b.rigidbody) return true;
  // A controller never meets the colliders of its own hierarchy.
  if (a.kind == BodyKind::Controller && Within(OwnerTransform(b), *a.collider->transform())) return true;
  if (b.kind == BodyKind::Controller && Within(OwnerTransform(a), *b.collider->transform())) return true;
  return false;
}

std::vector<Collider*> SortedUnique(std::vector<Collider*> colliders) {
  std::sort(colliders.begin(), colliders.end(),
            [](const Collider* x, const Collider* y) { return x->GetInstanceID() < y->GetInstanceID(); });
  colliders.erase(std::unique(colliders.begin(), colliders.end()), colliders.end());
  return colliders;
}

}  // namespace

bool Body::IsMover() const {
  return kind == BodyKind::Rigid || kind == BodyKind::Controller || (kind == BodyKind::Trigger && rigidbody != nullptr);
}

bool Body::IsDynamic() const { return kind == BodyKind::Rigid && !rigidbody->isKinematic(); }

// --- Construction ---------------------------------------------------------------------------

BulletWorld::BulletWorld() {
  _configuration = std::make_unique<btDefaultCollisionConfiguration>();
  _dispatcher = std::make_unique<btCollisionDispatcher>(_configuration.get());
  _broadphase = std::make_unique<btDbvtBroadphase>();
  _solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  _dynamics = std::make_unique<btDiscreteDynamicsWorld>(_dispatcher.get(), _broadphase.get(), _solver.get(),
                                                        _configuration.get());
  _pairFilter = std::make_unique<PairFilter>();
  _broadphase->getOverlappingPairCache()->setOverlapFilterCallback(_pairFilter.get());
  // Static objects sleep; whoever moves one updates its box (SyncBody).
  _dynamics->setForceUpdateAllAabbs(false);
  SetGravity(Physics::gravity());
}

BulletWorld::~BulletWorld() { RemoveEverything(); }

void BulletWorld::RemoveEverything() {
  for (auto& body : _bodies) {
    ExtractObject(*body);
    if (body->collider != nullptr) {
      body->collider->_inWorld = false;
      body->collider->_attached = nullptr;
    }
    for (Child& child : body->children) {
      child.collider->_inWorld = false;
      child.collider->_attached = nullptr;
    }
    if (body->kind == BodyKind::Rigid) body->rigidbody->_inWorld = false;
  }
  _bodies.clear();
  _colliderBodies.clear();
  _rigidBodies.clear();
  _writeBackOrder.clear();
  _triggerPairs.clear();
  _collisionPairs.clear();
}

void BulletWorld::SetGravity(const Vector3& gravity) { _dynamics->setGravity(ToBt(gravity)); }

Body& BulletWorld::NewBody(BodyKind kind) {
  auto body = std::make_unique<Body>();
  body->kind = kind;
  body->index = _bodies.size();
  _bodies.push_back(std::move(body));
  return *_bodies.back();
}

void BulletWorld::InsertObject(Body& body) {
  if (body.inWorld || !body.object) return;
  if (body.kind == BodyKind::Rigid) {
    _dynamics->addRigidBody(static_cast<btRigidBody*>(body.object.get()), body.layerBits, -1);
  } else {
    _dynamics->addCollisionObject(body.object.get(), body.layerBits, -1);
  }
  body.inWorld = true;
}

void BulletWorld::ExtractObject(Body& body) {
  if (!body.inWorld) return;
  if (body.kind == BodyKind::Rigid) {
    _dynamics->removeRigidBody(static_cast<btRigidBody*>(body.object.get()));
  } else {
    _dynamics->removeCollisionObject(body.object.get());
  }
  body.inWorld = false;
}

void BulletWorld::DeleteBody(Body& body) {
  ExtractObject(body);
  if (body.kind == BodyKind::Rigid) _writeBackDirty = true;
  std::size_t index = body.index;
  if (index + 1 != _bodies.size()) {
    _bodies[index] = std::move(_bodies.back());
    _bodies[index]->index = index;
  }
  _bodies.pop_back();
}

void BulletWorld::BuildSingle(Body& body) {
  Collider& c = *body.collider;
  ColliderShape shape = c.shape();
  Pose pose = PoseOf(*body.source);
  btTransform placed;
  if (body.kind == BodyKind::Controller) {
    // A controller's capsule stays upright and does not scale.
    body.shape = MakeShape(shape, Vector3(1.f));
    placed = ToBt(pose.position + pose.rotation * shape.center, math::Identity());
  } else {
    body.shape = MakeShape(shape, pose.scale);
    placed = ColliderPose(pose, shape.center);
  }
  body.object.reset();
  if (!body.shape.shape) return;
  auto object = std::make_unique<btCollisionObject>();
  object->setCollisionShape(body.shape.shape.get());
  object->setUserPointer(&body);
  object->setWorldTransform(placed);
  switch (body.kind) {
    case BodyKind::Static:
      object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      object->setActivationState(ISLAND_SLEEPING);
      break;
    case BodyKind::Trigger:
      object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT);
      object->setActivationState(DISABLE_DEACTIVATION);
      break;
    default:
      object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
      object->setActivationState(DISABLE_DEACTIVATION);
      break;
  }
  body.object = std::move(object);
  body.synced = pose;
  body.layerBits = LayerMasks::Of(c.layer());
}

void BulletWorld::BuildRigid(Body& body) {
  Pose pose = PoseOf(*body.source);
  btTransform objectPose = ToBt(pose.position, pose.rotation);
  btTransform toBody = objectPose.inverse();
  std::vector<ShapeHolder> shapes;
  int layerBits = 0;
  for (Child& child : body.children) {
    Transform& t = *child.collider->transform();
    ColliderShape s = child.collider->shape();
    Pose childPose = PoseOf(t);
    shapes.push_back(MakeShape(s, childPose.scale));
    child.scale = childPose.scale;
    child.local = toBody * ColliderPose(childPose, s.center);
    child.layer = child.collider->layer();
    layerBits |= LayerMasks::Of(child.layer);
  }
  std::unique_ptr<btCompoundShape> compound;
  btCollisionShape* used = nullptr;
  if (body.children.size() == 1) {
    used = shapes[0].shape.get();
    body.offset = body.children[0].local;
  } else {
    compound = std::make_unique<btCompoundShape>();
    for (std::size_t i = 0; i < body.children.size(); ++i) compound->addChildShape(body.children[i].local, shapes[i].shape.get());
    used = compound.get();
    body.offset = btTransform::getIdentity();
  }
  btRigidBody* rigid = static_cast<btRigidBody*>(body.object.get());
  if (rigid == nullptr) {
    btRigidBody::btRigidBodyConstructionInfo info(body.rigidbody->mass(), nullptr, used);
    body.object = std::make_unique<btRigidBody>(info);
    rigid = static_cast<btRigidBody*>(body.object.get());
    rigid->setUserPointer(&body);
  } else {
    rigid->setCollisionShape(used);
  }
  rigid->setWorldTransform(objectPose * body.offset);
  rigid->setInterpolationWorldTransform(rigid->getWorldTransform());
  // The old shapes go only after the body points at the new one.
  for (std::size_t i = 0; i < body.children.size(); ++i) body.children[i].shape = std::move(shapes[i]);
  body.shape.shape = std::move(compound);
  body.synced = pose;
  body.layerBits = layerBits;
  body.depth = DepthOf(body.source);
  ApplyRigidSettings(body);
}

void BulletWorld::ApplyRigidSettings(Body& body) {
  Rigidbody& rb = *body.rigidbody;
  auto* rigid = static_cast<btRigidBody*>(body.object.get());
  btCollisionShape* shape = rigid->getCollisionShape();
  int flags = rigid->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (rb.isKinematic()) {
    rigid->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    rigid->setMassProps(0.f, btVector3(0, 0, 0));
    rigid->setActivationState(DISABLE_DEACTIVATION);
  } else {
    rigid->setCollisionFlags(flags);
    btVector3 inertia(0, 0, 0);
    if (!body.children.empty()) shape->calculateLocalInertia(rb.mass(), inertia);
    rigid->setMassProps(rb.mass(), inertia);
    rigid->forceActivationState(ACTIVE_TAG);
    rigid->activate(true);
  }
  rigid->updateInertiaTensor();
  rigid->setDamping(1.f - std::exp(-rb.drag()), 1.f - std::exp(-rb.angularDrag()));
  int c = rb.constraints();
  auto free = [c](int flag) { return (c & flag) != 0 ? 0.f : 1.f; };
  rigid->setLinearFactor(btVector3(free(RigidbodyConstraints::kFreezePositionX), free(RigidbodyConstraints::kFreezePositionY),
                                   free(RigidbodyConstraints::kFreezePositionZ)));
  rigid->setAngularFactor(btVector3(free(RigidbodyConstraints::kFreezeRotationX), free(RigidbodyConstraints::kFreezeRotationY),
                                    free(RigidbodyConstraints::kFreezeRotationZ)));
  if (rb.useGravity()) {
    rigid->setFlags(rigid->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    rigid->setGravity(_dynamics->getGravity());
  } else {
    rigid->setFlags(rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rigid->setGravity(btVector3(0, 0, 0));
  }
  // Fast projectiles must not tunnel through walls between two steps.
  if (!body.children.empty()) {
    btVector3 min, max;
    shape->getAabb(btTransform::getIdentity(), min, max);
    float extent = std::max(MinComponent(FromBt(max - min)), 2.f * kMinExtent);
    rigid->setCcdMotionThreshold(0.5f * extent);
    rigid->setCcdSweptSphereRadius(0.4f * extent);
  }
  _writeBackDirty = true;
}

// --- Colliders and bodies -------------------------------------------------------------------

Rigidbody* BulletWorld::FindAttachedBody(const Collider& collider) const {
  for (const Transform* t = collider.transform(); t != nullptr; t = t->parent()) {
    for (Rigidbody* rb : t->gameObject()->GetComponents<Rigidbody>()) {
      if (_rigidBodies.contains(rb)) return rb;
    }
  }
  return nullptr;
}

void BulletWorld::AddCollider(Collider& collider) {
  if (_colliderBodies.contains(&collider)) return;
  ColliderShape shape = collider.shape();
  if (shape.kind == ColliderShape::Kind::Mesh && !shape.mesh) return;  // the mesh was refused or never set
  Rigidbody* rb = dynamic_cast<CharacterController*>(&collider) != nullptr ? nullptr : FindAttachedBody(collider);
  bool solidChild = rb != nullptr && !collider.isTrigger() &&
                    !(shape.kind == ColliderShape::Kind::Mesh && !rb->isKinematic());
  if (rb != nullptr && shape.kind == ColliderShape::Kind::Mesh && !rb->isKinematic() && !collider.isTrigger()) {
    Debug::LogWarning(Format("MeshCollider {0} is on a dynamic rigid body: it follows its transform and does not simulate",
                             collider.gameObject()->name()),
                      &collider);
  }
  collider._attached = rb;
  collider._inWorld = true;
  if (solidChild) {
    Body& body = *_rigidBodies.at(rb);
    ExtractObject(body);
    body.children.push_back(Child{&collider});
    _colliderBodies[&collider] = &body;
    BuildRigid(body);
    InsertObject(body);
    return;
  }
  BodyKind kind = dynamic_cast<CharacterController*>(&collider) != nullptr ? BodyKind::Controller
                  : collider.isTrigger()                                ? BodyKind::Trigger
                                                                         : BodyKind::Static;
  Body& body = NewBody(kind);
  body.collider = &collider;
  body.rigidbody = rb;
  body.source = collider.transform();
  BuildSingle(body);
  _colliderBodies[&collider] = &body;
  InsertObject(body);
}

void BulletWorld::RemoveCollider(Collider& collider) {
  auto it = _colliderBodies.find(&collider);
  if (it == _colliderBodies.end()) return;
  Body& body = *it->second;
  _colliderBodies.erase(it);
  ForgetPairs(collider);
  collider._inWorld = false;
  collider._attached = nullptr;
  if (body.kind != BodyKind::Rigid) {
    DeleteBody(body);
    return;
  }
  ExtractObject(body);
  std::erase_if(body.children, [&](const Child& child) { return child.collider == &collider; });
  BuildRigid(body);
  InsertObject(body);
}

void BulletWorld::RefreshCollider(Collider& collider) {
  RemoveCollider(collider);
  AddCollider(collider);
}

std::vector<Collider*> BulletWorld::CollidersBelow(const Rigidbody& body) const {
  std::vector<Collider*> result;
  for (Collider* c : body.gameObject()->GetComponentsInChildren<Collider>()) {
    if (_colliderBodies.contains(c)) result.push_back(c);
  }
  return result;
}

void BulletWorld::AddRigidbody(Rigidbody& rb) {
  if (_rigidBodies.contains(&rb)) return;
  Body& body = NewBody(BodyKind::Rigid);
  body.rigidbody = &rb;
  body.source = rb.transform();
  _rigidBodies[&rb] = &body;
  rb._inWorld = true;
  BuildRigid(body);
  auto* rigid = static_cast<btRigidBody*>(body.object.get());
  rigid->setLinearVelocity(ToBt(rb._velocity));
  rigid->setAngularVelocity(ToBt(rb._angularVelocity));
  InsertObject(body);
  // Colliders below that now belong to this body move into it.
  for (Collider* c : CollidersBelow(rb)) {
    if (FindAttachedBody(*c) != &rb || c->_attached == &rb) continue;
    RemoveCollider(*c);
    AddCollider(*c);
  }
}

void BulletWorld::RemoveRigidbody(Rigidbody& rb) {
  auto it = _rigidBodies.find(&rb);
  if (it == _rigidBodies.end()) return;
  Body& body = *it->second;
  auto* rigid = static_cast<btRigidBody*>(body.object.get());
  // A kinematic body's velocity is only Bullet's estimate of its moves: it keeps none.
  bool kinematic = rigid->isKinematicObject();
  rb._velocity = kinematic ? Vector3(0.f) : FromBt(rigid->getLinearVelocity());
  rb._angularVelocity = kinematic ? Vector3(0.f) : FromBt(rigid->getAngularVelocity());
  std::vector<Collider*> attached;
  for (Child& child : body.children) attached.push_back(child.collider);
  for (auto& other : _bodies) {
    if (other->kind != BodyKind::Rigid && other->rigidbody == &rb) attached.push_back(other->collider);
  }
  for (Collider* c : attached) {
    _colliderBodies.erase(c);
    ForgetPairs(*c);
    c->_inWorld = false;
    c->_attached = nullptr;
  }
  // Out of the world before its shapes go.
  ExtractObject(body);
  body.children.clear();
  _rigidBodies.erase(it);
  rb._inWorld = false;
  DeleteBody(body);
  // Triggers and meshes that moved with it are bodies of their own: drop them too.
  for (std::size_t i = _bodies.size(); i-- > 0;) {
    if (_bodies[i]->kind != BodyKind::Rigid && _bodies[i]->rigidbody == &rb) DeleteBody(*_bodies[i]);
  }
  for (Collider* c : attached) AddCollider(*c);
}

void BulletWorld::RefreshRigidbody(Rigidbody& rb) {
  auto it = _rigidBodies.find(&rb);
  if (it == _rigidBodies.end()) return;
  Body& body = *it->second;
  bool wasKinematic = (body.object->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) != 0;
  if (wasKinematic != rb.isKinematic()) {
    // Which colliders join the compound depends on it: attach them all again.
    RemoveRigidbody(rb);
    AddRigidbody(rb);
    return;
  }
  ExtractObject(body);
  ApplyRigidSettings(body);
  InsertObject(body);
}

std::optional<std::pair<Vector3, Quaternion>> BulletWorld::ObjectPose(const Rigidbody& rb) const {
  auto it = _rigidBodies.find(&rb);
  if (it == _rigidBodies.end()) return std::nullopt;
  btTransform t = it->second->object->getWorldTransform() * it->second->offset.inverse();
  return std::pair{FromBt(t.getOrigin()), FromBt(t.getRotation())};
}

btRigidBody* BulletWorld::NativeBody(const Rigidbody& rb) const {
  auto it = _rigidBodies.find(&rb);
  return it == _rigidBodies.end() ? nullptr : static_cast<btRigidBody*>(it->second->object.get());
}

std::optional<Bounds> BulletWorld::BoundsOf(const Collider& collider) const {
  auto it = _colliderBodies.find(&collider);
  if (it == _colliderBodies.end() || !it->second->object) return std::nullopt;
  const Body& body = *it->second;
  btVector3 min, max;
  if (body.kind == BodyKind::Rigid) {
    for (const Child& child : body.children) {
      if (child.collider != &collider) continue;
      child.shape.shape->getAabb(body.object->getWorldTransform() * body.offset.inverse() * child.local, min, max);
      return Bounds::FromMinMax(FromBt(min), FromBt(max));
    }
    return std::nullopt;
  }
  body.shape.shape->getAabb(body.object->getWorldTransform(), min, max);
  return Bounds::FromMinMax(FromBt(min), FromBt(max));
}

Collider* BulletWorld::ColliderAt(const Body& body, int childIndex) const {
  return Resolve(body.object.get(), childIndex, LayerMasks::kAllLayers);
}

bool BulletWorld::IsInHierarchy(const Collider& collider, const Transform& root) const {
  return Within(collider.transform(), root);
}

void BulletWorld::ForgetPairs(const Collider& collider) {
  int id = collider.GetInstanceID();
  std::erase_if(_triggerPairs, [id](const auto& entry) { return entry.first.a == id || entry.first.b == id; });
  std::erase_if(_collisionPairs, [id](const auto& entry) { return entry.first.a == id || entry.first.b == id; });
}

// --- Transforms -----------------------------------------------------------------------------

void BulletWorld::SyncTransforms(bool force) {
  Engine* engine = Engine::TryCurrent();
  int frame = engine != nullptr ? Time::frameCount() : 0;
  long long fixedStep = engine != nullptr ? engine->routines().fixedStepCount() : 0;
  if (!force && frame == _syncedFrame && fixedStep == _syncedFixedStep) return;
  _syncedFrame = frame;
  _syncedFixedStep = fixedStep;
  // A rebuild may replace bodies in the list; walk by index.
  for (std::size_t i = 0; i < _bodies.size(); ++i) SyncBody(*_bodies[i]);
}

void BulletWorld::SyncBody(Body& body) {
  if (!body.object || body.source == nullptr) return;
  Pose now = PoseOf(*body.source);
  if (body.kind == BodyKind::Rigid) {
    bool rebuild = now.scale != body.synced.scale;
    int layerBits = 0;
    btTransform toBody = ToBt(now.position, now.rotation).inverse();
    auto* compound = static_cast<btCompoundShape*>(body.shape.shape.get());
    bool offsetMoved = false;
    for (std::size_t i = 0; i < body.children.size() && !rebuild; ++i) {
      Child& child = body.children[i];
      Transform& t = *child.collider->transform();
      Pose childPose = PoseOf(t);
      if (childPose.scale != child.scale) {
        rebuild = true;
        break;
      }
      btTransform local = toBody * ColliderPose(childPose, child.collider->shape().center);
      if (!(local == child.local)) {
        child.local = local;
        if (compound != nullptr) {
          compound->updateChildTransform(static_cast<int>(i), local, true);
        } else {
          body.offset = local;
          offsetMoved = true;
        }
      }
      child.layer = child.collider->layer();
      layerBits |= LayerMasks::Of(child.layer);
    }
    if (rebuild) {
      ExtractObject(body);
      BuildRigid(body);
      InsertObject(body);
      return;
    }
    if (layerBits != body.layerBits) {
      body.layerBits = layerBits;
      body.object->getBroadphaseHandle()->m_collisionFilterGroup = layerBits;
    }
    if (now == body.synced && !offsetMoved) return;
    auto* rigid = static_cast<btRigidBody*>(body.object.get());
    btTransform placed = ToBt(now.position, now.rotation) * body.offset;
    rigid->setWorldTransform(placed);
    // Bullet takes a kinematic body's velocity (which the bodies it pushes need) from its move
    // since the last step, so only a dynamic body, teleported, drops its interpolated pose.
    if (!body.rigidbody->isKinematic()) {
      rigid->setInterpolationWorldTransform(placed);
      rigid->activate(true);
    }
    _dynamics->updateSingleAabb(rigid);
    body.synced = now;
    return;
  }
  int layerBits = LayerMasks::Of(body.collider->layer());
  if (layerBits != body.layerBits) {
    body.layerBits = layerBits;
    if (body.inWorld) body.object->getBroadphaseHandle()->m_collisionFilterGroup = layerBits;
  }
  if (now == body.synced) return;
  if (body.kind != BodyKind::Controller && now.scale != body.synced.scale) {
    ExtractObject(body);
    BuildSingle(body);
    InsertObject(body);
    return;
  }
  ColliderShape shape = body.collider->shape();
  btTransform placed = body.kind == BodyKind::Controller
                           ? ToBt(now.position + now.rotation * shape.center, math::Identity())
                           : ColliderPose(now, shape.center);
  body.object->setWorldTransform(placed);
  body.object->setInterpolationWorldTransform(placed);
  if (body.inWorld) _dynamics->updateSingleAabb(body.object.get());
  body.synced = now;
}

void BulletWorld::WriteBack() {
  if (_writeBackDirty) {
    _writeBackOrder.clear();
    for (auto& body : _bodies) {
      if (body->IsDynamic()) _writeBackOrder.push_back(body.get());
    }
    _writeBackDirty = false;
  }
  for (Body* body : _writeBackOrder) body->depth = DepthOf(body->source);
  std::stable_sort(_writeBackOrder.begin(), _writeBackOrder.end(), [](const Body* x, const Body* y) { return x->depth < y->depth; });
  for (Body* body : _writeBackOrder) {
    auto* rigid = static_cast<btRigidBody*>(body->object.get());
    if (!rigid->isActive()) continue;
    btTransform t = rigid->getWorldTransform() * body->offset.inverse();
    body->source->SetPositionAndRotation(FromBt(t.getOrigin()), FromBt(t.getRotation()));
    // Read back what the transform holds, so that rounding is not taken for a teleport.
    body->synced = PoseOf(*body->source);
  }
}

// --- Stepping and events --------------------------------------------------------------------

std::vector<PhysicsEvent> BulletWorld::Step(float seconds) {
  SyncTransforms(true);
  for (auto& body : _bodies) {
    if (body->kind == BodyKind::Rigid) {
      body->velocityBeforeStep = FromBt(static_cast<const btRigidBody*>(body->object.get())->getLinearVelocity());
    }
  }
  _dynamics->stepSimulation(seconds, 0);
  WriteBack();
  return CollectEvents();
}

std::vector<PhysicsEvent> BulletWorld::CollectEvents() {
  std::map<PairKey, PairState> triggers;
  std::map<PairKey, PhysicsEvent> collisions;
  int manifolds = _dispatcher->getNumManifolds();
  for (int m = 0; m < manifolds; ++m) {
    btPersistentManifold* manifold = _dispatcher->getManifoldByIndexInternal(m);
    const Body* body0 = BodyOfObject(manifold->getBody0());
    const Body* body1 = BodyOfObject(manifold->getBody1());
    if (body0 == nullptr || body1 == nullptr) continue;
    bool trigger = body0->kind == BodyKind::Trigger || body1->kind == BodyKind::Trigger;
    for (int p = 0; p < manifold->getNumContacts(); ++p) {
      const btManifoldPoint& point = manifold->getContactPoint(p);
      if (point.getDistance() > kTouchDistance) continue;
      Collider* c0 = ColliderAt(*body0, point.m_index0);
      Collider* c1 = ColliderAt(*body1, point.m_index1);
      if (c0 == nullptr || c1 == nullptr || c0 == c1) continue;
      bool swapped = c0->GetInstanceID() > c1->GetInstanceID();
      Collider* a = swapped ? c1 : c0;
      Collider* b = swapped ? c0 : c1;
      PairKey key{a->GetInstanceID(), b->GetInstanceID()};
      if (trigger) {
        triggers.try_emplace(key, PairState{Ref<Collider>(a), Ref<Collider>(b)});
        continue;
      }
      auto [it, added] = collisions.try_emplace(key);
      PhysicsEvent& e = it->second;
      if (added) {
        e.kind = PhysicsEvent::Kind::CollisionEnter;
        e.a = Ref<Collider>(a);
        e.b = Ref<Collider>(b);
        auto velocity = [](const Body* body) { return body->kind == BodyKind::Rigid ? body->velocityBeforeStep : Vector3(0.f); };
        Vector3 v0 = velocity(body0);
        Vector3 v1 = velocity(body1);
        e.relativeVelocity = swapped ? v1 - v0 : v0 - v1;
      }
      // The manifold's normal points from body1 to body0; the event's from b to a.
      Vector3 normal = FromBt(point.m_normalWorldOnB) * (swapped ? -1.f : 1.f);
      Vector3 where = (FromBt(point.getPositionWorldOnA()) + FromBt(point.getPositionWorldOnB())) * 0.5f;
      e.contacts.push_back(ContactPoint{where, normal, point.getDistance()});
    }
  }
  std::vector<PhysicsEvent> events;
  for (const auto& [key, pair] : _triggerPairs) {
    if (!triggers.contains(key) && pair.a && pair.b) {
      events.push_back(PhysicsEvent{PhysicsEvent::Kind::TriggerExit, pair.a, pair.b});
    }
  }
  for (const auto& [key, pair] : triggers) {
    if (!_triggerPairs.contains(key)) events.push_back(PhysicsEvent{PhysicsEvent::Kind::TriggerEnter, pair.a, pair.b});
  }
  std::map<PairKey, PairState> touching;
  for (auto& [key, e] : collisions) {
    touching.emplace(key, PairState{e.a, e.b});
    if (!_collisionPairs.contains(key)) events.push_back(std::move(e));
  }
  _triggerPairs = std::move(triggers);
  _collisionPairs = std::move(touching);
  return events;
}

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
