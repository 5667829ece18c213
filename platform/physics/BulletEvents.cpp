// The physics step and the trigger and collision events it finds.

#include "platform/physics/detail/BulletWorld.h"

#include <algorithm>
#include <new>

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

namespace engine::physics_detail {

// --- Stepping and events --------------------------------------------------------------------

// Bullet's island passes over the awake objects alone: each does to an object what Bullet's walk
// of every object does to it, and numbers the simulated bodies in the same order.
class DynamicsWorld::Islands final : public btSimulationIslandManager {
 public:
  explicit Islands(DynamicsWorld& world) : _world(world) {}

  // Numbers the non-static, non-kinematic objects from 0 in world array order, then joins the
  // numbers of bodies in contact. With awake objects static S, body A and body B, A gets tag 0, B
  // gets tag 1, and the union-find holds two elements. The tags are indices into that union-find,
  // so storeIslandActivationState has to count in exactly the same way.
  void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
    int index = 0;
    for (btCollisionObject* object : _world.SortedAwake()) {
      if (!object->isStaticOrKinematicObject()) object->setIslandTag(index++);
      object->setCompanionId(-1);
      object->setHitFraction(btScalar(1.));
    }
    initUnionFind(index);
    findUnions(dispatcher, world);
  }

  void storeIslandActivationState(btCollisionWorld*) override {
    int index = 0;
    for (btCollisionObject* object : _world.SortedAwake()) {
      if (!object->isStaticOrKinematicObject()) {
        // The tag becomes the root of the body's set, so all bodies of an island end up with one
        // tag. This relies on the awake list holding the same objects as it did when
        // updateActivationState numbered them.
        object->setIslandTag(getUnionFind().find(index));
        // Bullet later reads m_sz as an index into the world's object array, not into the awake
        // list. Bodies at world slots 4 and 9 may have the numbers 0 and 1 here, but must store 4
        // and 9.
        getUnionFind().getElement(index).m_sz = object->getWorldArrayIndex();
        object->setCompanionId(-1);
        ++index;
      } else {
        // Static and kinematic objects belong to no island, or one floor would join everything
        // that rests on it.
        object->setIslandTag(-1);
        object->setCompanionId(-2);
      }
    }
  }

 private:
  DynamicsWorld& _world;
};

DynamicsWorld::DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                             btCollisionConfiguration* configuration)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration) {
  // Made and freed the way Bullet makes and frees its own (the world still owns it).
  m_islandManager->~btSimulationIslandManager();
  btAlignedFree(m_islandManager);
  m_islandManager = new (btAlignedAlloc(sizeof(Islands), 16)) Islands(*this);
}

void DynamicsWorld::addRigidBody(btRigidBody* body) {
  btDiscreteDynamicsWorld::addRigidBody(body);
  Listed(body);
}

void DynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask) {
  btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
  Listed(body);
}

void DynamicsWorld::Listed(btRigidBody* body) {
  // Once, whichever way Bullet adds it.
  if (std::find(_rigidBodies.begin(), _rigidBodies.end(), body) == _rigidBodies.end()) _rigidBodies.push_back(body);
  Awake(body);
}

// The body leaves both lists too, as they hold plain pointers that the next step would follow.
void DynamicsWorld::removeRigidBody(btRigidBody* body) {
  btDiscreteDynamicsWorld::removeRigidBody(body);
  std::erase(_rigidBodies, body);
  Asleep(body);
}

// An object is listed at most once. A duplicate would take two island numbers and shift those of
// the bodies behind it.
void DynamicsWorld::Awake(btCollisionObject* object) {
  if (std::find(_awake.begin(), _awake.end(), object) == _awake.end()) _awake.push_back(object);
}

void DynamicsWorld::Asleep(btCollisionObject* object) { std::erase(_awake, object); }

// Sorts on each call because world array indices change: Bullet fills the slot of a removed object
// with the last one. The result is the member list itself, so Awake and Asleep must not be called
// while looping over it.
const std::vector<btCollisionObject*>& DynamicsWorld::SortedAwake() {
  std::sort(_awake.begin(), _awake.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
    return a->getWorldArrayIndex() < b->getWorldArrayIndex();
  });
  return _awake;
}

void DynamicsWorld::updateAabbs() {
  if (m_forceUpdateAllAabbs) {
    btDiscreteDynamicsWorld::updateAabbs();
    return;
  }
  for (btCollisionObject* object : SortedAwake()) {
    if (object->isActive()) updateSingleAabb(object);
  }
}

void DynamicsWorld::saveKinematicState(btScalar timeStep) {
  for (btRigidBody* body : _rigidBodies) {
    if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject()) body->saveKinematicState(timeStep);
  }
}

// Advances the world by `seconds` and returns what began or ended touching. Scene poses go in
// before the step and simulated poses come out before events are collected.
std::vector<PhysicsEvent> BulletWorld::Step(float seconds) {
  SyncTransforms(true);
  // The few rigid bodies, not every body.
  for (auto& [rigidbody, body] : _rigidBodies) {
    // The solver changes velocities during the step, so the speed of an impact has to be saved
    // beforehand for CollectEvents.
    body->velocityBeforeStep = FromBt(static_cast<const btRigidBody*>(body->object.get())->getLinearVelocity());
  }
  // With zero substeps allowed, Bullet makes one step of exactly this length instead of dividing
  // it into fixed ones.
  _dynamics->stepSimulation(seconds, 0);
  WriteBack();
  return CollectEvents();
}

// Compares this step's touching pairs with those stored from the last one. A pair found only now
// gives an enter event, and a trigger pair found only then gives an exit event.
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
      // Bullet keeps manifold points while the surfaces are still slightly apart, so having a
      // point does not yet mean touching.
      if (point.getDistance() > kTouchDistance) continue;
      Collider* c0 = ColliderAt(*body0, ShapePart{point.m_partId0, point.m_index0}, point.getPositionWorldOnA());
      Collider* c1 = ColliderAt(*body1, ShapePart{point.m_partId1, point.m_index1}, point.getPositionWorldOnB());
      if (c0 == nullptr || c1 == nullptr || c0 == c1) continue;
      // The lower instance ID comes first, so a pair has one key whichever way Bullet orders its
      // bodies: IDs 12 and 5 give the key {5, 12} with `swapped` true.
      bool swapped = c0->GetInstanceID() > c1->GetInstanceID();
      Collider* a = swapped ? c1 : c0;
      Collider* b = swapped ? c0 : c1;
      PairKey key{a->GetInstanceID(), b->GetInstanceID()};
      if (trigger) {
        triggers.try_emplace(key, PairState{Ref<Collider>(a), Ref<Collider>(b)});
        continue;
      }
      // All points of a collider pair gather in one event, even from several manifolds. Only the
      // first point sets the colliders and velocity.
      auto [it, added] = collisions.try_emplace(key);
      PhysicsEvent& e = it->second;
      if (added) {
        e.kind = PhysicsEvent::Kind::CollisionEnter;
        e.a = Ref<Collider>(a);
        e.b = Ref<Collider>(b);
        auto velocity = [](const Body* body) {
          return body->kind == BodyKind::Rigid ? body->velocityBeforeStep : Vector3(0.f);
        };
        Vector3 v0 = velocity(body0);
        Vector3 v1 = velocity(body1);
        // This is the velocity of a minus that of b. If body0 moves at (5, 0, 0) towards a still
        // body1, the result is (5, 0, 0), or (-5, 0, 0) when swapped.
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
    // A pair with a reference that no longer holds is dropped without an exit event.
    if (!triggers.contains(key) && pair.a && pair.b) {
      events.push_back(PhysicsEvent{PhysicsEvent::Kind::TriggerExit, pair.a, pair.b});
    }
  }
  for (const auto& [key, pair] : triggers) {
    if (!_triggerPairs.contains(key)) events.push_back(PhysicsEvent{PhysicsEvent::Kind::TriggerEnter, pair.a, pair.b});
  }
  // Collision pairs report entering only. A pair that parts just drops out of the map, so its next
  // touch counts as new. The references are copied here before the event is moved away.
  std::map<PairKey, PairState> touching;
  for (auto& [key, e] : collisions) {
    touching.emplace(key, PairState{e.a, e.b});
    if (!_collisionPairs.contains(key)) events.push_back(std::move(e));
  }
  _triggerPairs = std::move(triggers);
  _collisionPairs = std::move(touching);
  return events;
}

}  // namespace engine::physics_detail
