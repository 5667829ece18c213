/*
 * Keeps a body's settings in fields and passes them on to its simulated Bullet body while there is
 * one. Setters validate, store, then have the world refresh the body through Changed. Velocities
 * are read from the simulated body when it exists and from the fields otherwise. Forces are not
 * stored: without a dynamic simulated body they are dropped. Enabling and disabling move the body
 * in and out of both the live registry and the world.
 */
#include "platform/physics/Rigidbody.h"

#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/detail/BulletWorld.h"

namespace engine {

using physics_detail::FromBt;
using physics_detail::ToBt;

namespace {

// Looks the world up with Peek, so that reading a velocity or pushing a body does not create one.
// Callers must handle null.
btRigidBody* NativeOf(const Rigidbody& rb) {
  PhysicsWorld* world = PhysicsWorld::Peek();
  return world != nullptr ? world->bullet().NativeBody(rb) : nullptr;
}

// The body that forces act on: enabled, dynamic and in the world.
btRigidBody* Pushable(const Rigidbody& rb, const char* what, const Vector3& value) {
  if (!math::Finite(value)) {
    Debug::LogError(Format("{0} on {1} must be finite", what, rb.gameObject()->name()), &rb);
    return nullptr;
  }
  // A kinematic body ignores forces silently; a value that is not finite is logged above.
  if (rb.isKinematic()) return nullptr;
  return NativeOf(rb);
}

// Refuses a value that is not finite; otherwise gives it to the simulated body, when there is a
// dynamic one, and says it may be kept.
template <class Apply>
bool SetMotion(const Rigidbody& rb, const char* what, const Vector3& value, Apply apply) {
  if (!math::Finite(value)) {
    Debug::LogError(Format("{0} of {1} must be finite", what, rb.gameObject()->name()), &rb);
    return false;
  }
  // Without a simulated body, or with a kinematic one, the value is not applied but true is still
  // returned, so the caller keeps it in its field.
  if (btRigidBody* body = NativeOf(rb); body != nullptr && !rb.isKinematic()) {
    apply(*body);
    // Bullet puts resting bodies to sleep, and setting a velocity does not wake them.
    body->activate(true);
  }
  return true;
}

}  // namespace

// Velocities come through the accessors, so a copy of a moving body starts with its current
// simulated motion rather than with the values last set.
Rigidbody::Rigidbody(const Rigidbody& other)
    : Component(other),
      _mass(other._mass),
      _isKinematic(other._isKinematic),
      _useGravity(other._useGravity),
      _drag(other._drag),
      _angularDrag(other._angularDrag),
      _constraints(other._constraints),
      _velocity(other.velocity()),
      _angularVelocity(other.angularVelocity()) {}

void Rigidbody::SetMass(float kilograms) {
  // Zero is refused too: Bullet treats a body of zero mass as static.
  if (!(std::isfinite(kilograms) && kilograms > 0.f)) {
    Debug::LogError(
        Format("Mass of {0} must be a positive number of kilograms, not {1}", gameObject()->name(), kilograms), this);
    return;
  }
  _mass = kilograms;
  Changed();
}

void Rigidbody::SetIsKinematic(bool kinematic) {
  // Setting the same value again returns here and spares the simulated body a refresh.
  if (_isKinematic == kinematic) return;
  _isKinematic = kinematic;
  Changed();
}

void Rigidbody::SetUseGravity(bool use) {
  if (_useGravity == use) return;
  _useGravity = use;
  Changed();
}

void Rigidbody::SetDrag(float perSecond) {
  if (!(perSecond >= 0.f && std::isfinite(perSecond))) {
    Debug::LogError(Format("Drag of {0} must be 0 or more, not {1}", gameObject()->name(), perSecond), this);
    return;
  }
  _drag = perSecond;
  Changed();
}

void Rigidbody::SetAngularDrag(float perSecond) {
  if (!(perSecond >= 0.f && std::isfinite(perSecond))) {
    Debug::LogError(Format("Angular drag of {0} must be 0 or more, not {1}", gameObject()->name(), perSecond), this);
    return;
  }
  _angularDrag = perSecond;
  Changed();
}

void Rigidbody::SetConstraints(int flags) {
  // Bits outside kFreezeAll are dropped, so the field holds known flags only.
  _constraints = flags & RigidbodyConstraints::kFreezeAll;
  Changed();
}

void Rigidbody::Changed() {
  // Outside the world the fields alone carry the settings.
  if (!_inWorld) return;
  if (PhysicsWorld* world = PhysicsWorld::Peek()) world->bullet().RefreshRigidbody(*this);
}

Vector3 Rigidbody::velocity() const {
  btRigidBody* body = NativeOf(*this);
  return body != nullptr ? FromBt(body->getLinearVelocity()) : _velocity;
}

void Rigidbody::SetVelocity(const Vector3& velocity) {
  if (SetMotion(*this, "Velocity", velocity, [&](btRigidBody& body) { body.setLinearVelocity(ToBt(velocity)); })) {
    _velocity = velocity;
  }
}

Vector3 Rigidbody::angularVelocity() const {
  btRigidBody* body = NativeOf(*this);
  return body != nullptr ? FromBt(body->getAngularVelocity()) : _angularVelocity;
}

void Rigidbody::SetAngularVelocity(const Vector3& velocity) {
  if (SetMotion(*this, "Angular velocity", velocity,
                [&](btRigidBody& body) { body.setAngularVelocity(ToBt(velocity)); })) {
    _angularVelocity = velocity;
  }
}

Vector3 Rigidbody::position() const {
  PhysicsWorld* world = PhysicsWorld::Peek();
  // The simulation's pose wins when it has one for this body; otherwise the transform answers.
  auto pose = world != nullptr ? world->bullet().ObjectPose(*this) : std::nullopt;
  return pose ? pose->first : transform()->position();
}

Quaternion Rigidbody::rotation() const {
  PhysicsWorld* world = PhysicsWorld::Peek();
  auto pose = world != nullptr ? world->bullet().ObjectPose(*this) : std::nullopt;
  return pose ? pose->second : transform()->rotation();
}

// Force and Acceleration add up in the body until the next step integrates them, while Impulse and
// VelocityChange alter its velocity at once.
void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  btRigidBody* body = Pushable(*this, "Force", force);
  if (body == nullptr) return;
  body->activate(true);
  switch (mode) {
    case ForceMode::Force:
      body->applyCentralForce(ToBt(force));
      break;
    case ForceMode::Acceleration:
      // Multiplied by the mass that the step divides out again: with a mass of 4, an acceleration
      // of 3 becomes a force of 12.
      body->applyCentralForce(ToBt(force * _mass));
      break;
    case ForceMode::Impulse:
      body->applyCentralImpulse(ToBt(force));
      break;
    case ForceMode::VelocityChange:
      // Set directly, so the linear factor has to be applied here to keep frozen axes still;
      // Bullet's own force and impulse calls apply it themselves.
      body->setLinearVelocity(body->getLinearVelocity() + ToBt(force) * body->getLinearFactor());
      break;
  }
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
  btRigidBody* body = Pushable(*this, "Force", force);
  if (body == nullptr || !math::Finite(position)) return;
  body->activate(true);
  // Bullet takes the point of attack relative to the centre of mass, in world axes. An arm that is
  // not in line with the force also makes the body spin.
  btVector3 arm = ToBt(position) - body->getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force:
      body->applyForce(ToBt(force), arm);
      break;
    case ForceMode::Acceleration:
      body->applyForce(ToBt(force * _mass), arm);
      break;
    case ForceMode::Impulse:
      body->applyImpulse(ToBt(force), arm);
      break;
    case ForceMode::VelocityChange:
      // An impulse of mass times the value changes the linear velocity by that value whatever the
      // mass, and still turns the body through the arm.
      body->applyImpulse(ToBt(force * _mass), arm);
      break;
  }
}

void Rigidbody::AddExplosionForce(float explosionForce, const Vector3& explosionPosition, float explosionRadius,
                                  float upwardsModifier, ForceMode mode) {
  if (!std::isfinite(explosionForce) || !std::isfinite(explosionRadius) || !std::isfinite(upwardsModifier) ||
      explosionRadius < 0.f) {
    Debug::LogError(Format("Explosion force on {0}: force, radius and lift must be finite, the radius 0 or more",
                           gameObject()->name()),
                    this);
    return;
  }
  btRigidBody* body = Pushable(*this, "Explosion position", explosionPosition);
  if (body == nullptr) return;
  Vector3 centre = FromBt(body->getCenterOfMassPosition());
  // Lowering the origin tilts the push upwards but leaves the distance alone. With the centre 3 m
  // to the side at the same height and a modifier of 4, the direction is 0.6 sideways and 0.8 up.
  Vector3 from = explosionPosition - math::Up() * upwardsModifier;
  float distance = glm::length(centre - explosionPosition);
  // Falls off linearly to nothing at the radius: at 4 m of a 10 m radius the share is 0.6, so a
  // force of 500 pushes with 300. A radius of 0 means full force at any distance.
  float share = explosionRadius > 0.f ? 1.f - distance / explosionRadius : 1.f;
  if (share <= 0.f) return;
  Vector3 direction = math::Normalized(centre - from);
  // A centre exactly on the lowered origin gives no direction, so the push goes straight up.
  if (direction == Vector3(0.f)) direction = math::Up();
  AddForce(direction * (explosionForce * share), mode);
}

void Rigidbody::OnEnable() {
  // Joined whether or not there is a world to enter: PhysicsWorld adopts the registered bodies
  // when it is enabled.
  LiveRegistry<Rigidbody>::Join(this);
  if (PhysicsWorld* world = PhysicsWorld::Instance()) world->bullet().AddRigidbody(*this);
}

void Rigidbody::OnDisable() {
  LiveRegistry<Rigidbody>::Leave(this);
  // Peek rather than Instance, so that disabling a body does not make a new world just to leave
  // it.
  if (PhysicsWorld* world = PhysicsWorld::Peek()) world->bullet().RemoveRigidbody(*this);
}

}  // namespace engine
