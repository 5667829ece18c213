#include "platform/physics/PhysicsWorld.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/core/Routine.h"
#include "platform/core/Singleton.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/detail/BulletWorld.h"

namespace engine {

namespace {

Routine StepEveryFixedStep(PhysicsWorld* world) {
  while (true) {
    co_await WaitForFixedUpdate{};
    world->Simulate(Time::fixedDeltaTime());
  }
}

// Calls `tell` on every enabled listener of `collider`: on its object, then on its body's.
template <class Listener, class Tell>
void Notify(Collider& collider, Tell&& tell) {
  std::vector<Listener*> listeners = collider.gameObject()->GetComponents<Listener>();
  if (Rigidbody* body = collider.attachedRigidbody(); body != nullptr && body->gameObject() != collider.gameObject()) {
    for (Listener* l : body->gameObject()->GetComponents<Listener>()) listeners.push_back(l);
  }
  for (Listener* listener : listeners) {
    auto* component = dynamic_cast<Component*>(listener);
    Ref<Component> alive(component);
    if (component == nullptr || !component->isActiveAndEnabled()) continue;
    try {
      tell(*listener);
    } catch (...) {
      // One failing listener must not keep the others from hearing.
      Debug::LogException(std::current_exception(), alive.get());
    }
  }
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
    // A listener may have destroyed either side meanwhile.
    if (!e.a || !e.b) continue;
    Collider& a = *e.a;
    Collider& b = *e.b;
    switch (e.kind) {
      case Kind::TriggerExit:
        Notify<ITriggerListener>(a, [&](ITriggerListener& l) { l.OnTriggerExit(b); });
        if (e.a && e.b) Notify<ITriggerListener>(b, [&](ITriggerListener& l) { l.OnTriggerExit(a); });
        break;
      case Kind::TriggerEnter:
        Notify<ITriggerListener>(a, [&](ITriggerListener& l) { l.OnTriggerEnter(b); });
        if (e.a && e.b) Notify<ITriggerListener>(b, [&](ITriggerListener& l) { l.OnTriggerEnter(a); });
        break;
      case Kind::CollisionEnter: {
        Collision forA = CollisionFor(b, e, true);
        Notify<ICollisionListener>(a, [&](ICollisionListener& l) { l.OnCollisionEnter(forA); });
        if (!e.a || !e.b) break;
        Collision forB = CollisionFor(a, e, false);
        Notify<ICollisionListener>(b, [&](ICollisionListener& l) { l.OnCollisionEnter(forB); });
        break;
      }
    }
  }
}

}  // namespace engine
