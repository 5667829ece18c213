#include "platform/physics/PhysicsWorld.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/core/Routine.h"
#include "platform/core/Singleton.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/detail/BulletWorld.h"
#include "platform/physics/detail/Listeners.h"

namespace engine {

namespace {

Routine StepEveryFixedStep(PhysicsWorld* world) {
  while (true) {
    co_await WaitForFixedUpdate{};
    world->Simulate(Time::fixedDeltaTime());
  }
}

// Tells the listeners of `self` (on its object, then on its body's) about `other`. Once `other`
// is gone, destroyed by one of them, no one more is told.
template <class Listener, class Tell>
void Notify(Collider& self, const Ref<Collider>& other, Tell&& tell) {
  std::vector<Listener*> listeners = self.gameObject()->GetComponents<Listener>();
  if (Rigidbody* body = self.attachedRigidbody(); body != nullptr && body->gameObject() != self.gameObject()) {
    for (Listener* l : body->gameObject()->GetComponents<Listener>()) listeners.push_back(l);
  }
  physics_detail::TellEach(listeners, [&](Listener& listener) {
    if (Collider* alive = other.get()) tell(listener, *alive);
  });
}

Collision CollisionFor(Collider& other, const physics_detail::PhysicsEvent& e, bool forA) {
  Collision c;
  c.collider = &other;
  c.rigidbody = other.attachedRigidbody();
  c.relativeVelocity = forA ? e.relativeVelocity : -e.relativeVelocity;
  c.contacts = e.contacts;
  if (!forA) {
    for (ContactPoint& p : c.contacts) p.normal = -p.normal;
  }
  return c;
}

}  // namespace

PhysicsWorld::PhysicsWorld() : _world(std::make_unique<physics_detail::BulletWorld>()) {}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Instance() {
  // Without an engine there is no scene to hold a world.
  return Engine::TryCurrent() != nullptr ? Singleton<PhysicsWorld>::Get() : nullptr;
}

PhysicsWorld* PhysicsWorld::Peek() {
  PhysicsWorld* world = Singleton<PhysicsWorld>::Peek();
  return world != nullptr && world->isActiveAndEnabled() ? world : nullptr;
}

void PhysicsWorld::OnEnable() {
  // Bodies first, so that the colliders find the bodies they belong to.
  for (Rigidbody* body : LiveRegistry<Rigidbody>::Snapshot()) _world->AddRigidbody(*body);
  for (Collider* collider : LiveRegistry<Collider>::Snapshot()) _world->AddCollider(*collider);
  StartRoutine(StepEveryFixedStep(this));
}

void PhysicsWorld::OnDisable() { _world->RemoveEverything(); }

void PhysicsWorld::Simulate(float seconds) {
  using Kind = physics_detail::PhysicsEvent::Kind;
  if (!(seconds > 0.f)) return;
  std::vector<physics_detail::PhysicsEvent> events = _world->Step(seconds);
  for (const auto& e : events) {
    // Each side's listeners hear while both sides are there: a listener may destroy either.
    for (bool forA : {true, false}) {
      Collider* self = (forA ? e.a : e.b).get();
      const Ref<Collider>& other = forA ? e.b : e.a;
      if (self == nullptr || !other) break;
      switch (e.kind) {
        case Kind::TriggerExit:
          Notify<ITriggerListener>(*self, other, [](ITriggerListener& l, Collider& o) { l.OnTriggerExit(o); });
          break;
        case Kind::TriggerEnter:
          Notify<ITriggerListener>(*self, other, [](ITriggerListener& l, Collider& o) { l.OnTriggerEnter(o); });
          break;
        case Kind::CollisionEnter:
          // Made for each listener: one before it may have destroyed the other side's body.
          Notify<ICollisionListener>(
              *self, other, [&](ICollisionListener& l, Collider& o) { l.OnCollisionEnter(CollisionFor(o, e, forA)); });
          break;
      }
    }
  }
}

}  // namespace engine
