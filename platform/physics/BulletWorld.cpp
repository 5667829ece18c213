// Construction of the world, and the list of its bodies.

#include "platform/physics/detail/BulletWorld.h"

#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"

namespace engine::physics_detail {

namespace {

bool SameOwner(const Body& a, const Body& b);

// Whether the box from outerMin to outerMax holds the other (as Bullet's btDbvtAabbMm::Contain).
bool Contains(const Vector3& outerMin, const Vector3& outerMax, const btVector3& min, const btVector3& max) {
  return outerMin.x <= min.x() && outerMin.y <= min.y() && outerMin.z <= min.z() && outerMax.x >= max.x() &&
         outerMax.y >= max.y() && outerMax.z >= max.z();
}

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

bool SameOwner(const Body& a, const Body& b) {
  if (a.rigidbody != nullptr && a.rigidbody == b.rigidbody) return true;
  // A controller never meets the colliders of its own hierarchy.
  if (a.kind == BodyKind::Controller && Within(OwnerTransform(b), *a.collider->transform())) return true;
  if (b.kind == BodyKind::Controller && Within(OwnerTransform(a), *b.collider->transform())) return true;
  return false;
}

}  // namespace

bool Within(const Transform* t, const Transform& root) {
  for (; t != nullptr; t = t->parent()) {
    if (t == &root) return true;
  }
  return false;
}

bool Body::IsMover() const {
  return kind == BodyKind::Rigid || kind == BodyKind::Controller || (kind == BodyKind::Trigger && rigidbody != nullptr);
}

bool Body::IsDynamic() const { return kind == BodyKind::Rigid && !rigidbody->isKinematic(); }

// --- Construction ---------------------------------------------------------------------------

BulletWorld::BulletWorld() {
  _configuration = std::make_unique<btDefaultCollisionConfiguration>();
  _dispatcher = std::make_unique<btCollisionDispatcher>(_configuration.get());
  _broadphase = std::make_unique<Broadphase>();
  _solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  _dynamics =
      std::make_unique<DynamicsWorld>(_dispatcher.get(), _broadphase.get(), _solver.get(), _configuration.get());
  _pairFilter = std::make_unique<PairFilter>();
  _broadphase->getOverlappingPairCache()->setOverlapFilterCallback(_pairFilter.get());
  // Static objects sleep; whoever moves one updates its box (SyncBody).
  _dynamics->setForceUpdateAllAabbs(false);
  // A moving box's leaf is fattened ahead of its move by twice its half size, so that a walker
  // stays inside it for a few frames instead of being put back in the tree at every sync; queries
  // and pairs still end in the exact shapes.
  _broadphase->setVelocityPrediction(2.f);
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
  _watchesStale = true;
  _colliderBodies.clear();
  _rigidBodies.clear();
  _writeBackOrder.clear();
  _triggerPairs.clear();
  _collisionPairs.clear();
}

void BulletWorld::SetGravity(const Vector3& gravity) { _dynamics->setGravity(ToBt(gravity)); }

Body& BulletWorld::NewBody(BodyKind kind) {
  _watchesStale = true;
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
    if (body.kind != BodyKind::Static) _dynamics->Awake(body.object.get());
  }
  body.proxy = body.object->getBroadphaseHandle();
  body.inWorld = true;
  body.leafKnown = false;
  body.role = Body::Role{body.kind == BodyKind::Trigger, body.IsMover(), body.IsDynamic()};
  _movers += body.role.mover;
  _triggers += body.role.trigger;
  _moverTriggers += body.role.mover && body.role.trigger;
  _dynamicBodies += body.role.dynamic;
}

void BulletWorld::ExtractObject(Body& body) {
  if (!body.inWorld) return;
  if (body.kind == BodyKind::Rigid) {
    _dynamics->removeRigidBody(static_cast<btRigidBody*>(body.object.get()));
  } else {
    _dynamics->Asleep(body.object.get());
    _dynamics->removeCollisionObject(body.object.get());
  }
  body.proxy = nullptr;
  body.inWorld = false;
  body.leafKnown = false;
  _movers -= body.role.mover;
  _triggers -= body.role.trigger;
  _moverTriggers -= body.role.mover && body.role.trigger;
  _dynamicBodies -= body.role.dynamic;
}

bool BulletWorld::Alone(const Body& body) const {
  // The pair filter's rules: a pair with a trigger needs a mover on either side, a solid pair a
  // dynamic body on either side.
  const Body::Role& r = body.role;
  if (r.dynamic || (r.trigger && r.mover)) return false;
  if (r.trigger) return _movers == 0;
  if (r.mover) return _triggers == 0 && _dynamicBodies == 0;
  return _moverTriggers == 0 && _dynamicBodies == 0;
}

void BulletWorld::UpdateAabb(Body& body) {
  const bool alone = Alone(body);
  _broadphase->SetAlone(alone);
  if (body.box == BoxRule::Shape || !ShapeBoxMoved(body, alone)) {
    body.leafKnown = false;
    _dynamics->updateSingleAabb(body.object.get());
  }
  _broadphase->SetAlone(false);
}

bool BulletWorld::ShapeBoxMoved(Body& body, bool alone) {
  // The box Bullet's shapes give (turned half size about the origin) with the contact margin
  // updateSingleAabb adds, without reading the shape or the rest of the object.
  const btTransform& pose = body.object->getWorldTransform();
  const btVector3 half = ToBt(body.boxHalf);
  btVector3 extent = half;
  if (body.box == BoxRule::Turning) {
    btMatrix3x3 turned = pose.getBasis().absolute();
    extent = half.dot3(turned[0], turned[1], turned[2]);
  }
  btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  btVector3 min = pose.getOrigin() - extent;
  btVector3 max = pose.getOrigin() + extent;
  min -= margin;
  max += margin;
  // Bullet takes a huge moving box for a fault and says so: left to it.
  if (body.kind != BodyKind::Static && !((max - min).length2() < btScalar(1e12))) return false;
  // Still inside the leaf it keeps in the still tree, a box nothing can pair with changes nothing
  // there (the broadphase grows a leaf only once the box leaves it): the proxy and the leaf are left
  // unread. The proxy's own copy of the box then lags behind, which only Bullet's getAabb reads.
  if (alone && body.leafKnown && Contains(body.leafMin, body.leafMax, min, max)) return true;
  _broadphase->setAabb(body.proxy, min, max, _dispatcher.get());
  const btDbvtVolume* leaf = alone && body.kind == BodyKind::Static ? _broadphase->StillLeaf(body.proxy) : nullptr;
  body.leafKnown = leaf != nullptr;
  if (leaf != nullptr) {
    body.leafMin = FromBt(leaf->Mins());
    body.leafMax = FromBt(leaf->Maxs());
  }
  return true;
}

void BulletWorld::SetLayerBits(btBroadphaseProxy& proxy, int layerBits) {
  const int old = proxy.m_collisionFilterGroup;
  proxy.m_collisionFilterGroup = layerBits;
  _broadphase->LayersChanged(&proxy, old);
}

void BulletWorld::DeleteBody(Body& body) {
  _watchesStale = true;
  ExtractObject(body);
  if (body.kind == BodyKind::Rigid) _writeBackDirty = true;
  std::size_t index = body.index;
  if (index + 1 != _bodies.size()) {
    _bodies[index] = std::move(_bodies.back());
    _bodies[index]->index = index;
  }
  _bodies.pop_back();
}

}  // namespace engine::physics_detail
