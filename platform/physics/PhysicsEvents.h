#pragma once
// What the physics world tells components. A component takes part by implementing one of these
// interfaces; the world finds it with GetComponents<Interface>() on the collider's object (and on
// the attached rigid body's object when that is another one). Only enabled components on active
// objects hear, and only while they and the other collider exist: what an earlier listener
// destroys is not told (nor read) later in the same delivery.
//
// At each fixed step, after the simulation: first every trigger exit, then every trigger enter,
// then every collision enter; within each kind pairs go in the order of their colliders'
// instance ids, and each pair tells the side with the lower id first. A trigger pair needs one
// side to move (a rigid body or a character controller) and a collision pair needs a dynamic
// body, as in the engine. A collider that is disabled or destroyed while touching leaves its
// pairs without an exit.

#include <vector>

#include "platform/core/Math.h"

namespace engine {

class CharacterController;
class Collider;
class GameObject;
class Rigidbody;
class Transform;

struct ContactPoint {
  Vector3 point{0.f};
  Vector3 normal{0.f, 1.f, 0.f};  // unit length, from the other collider towards this one
  float separation = 0.f;         // metres; negative while they overlap
};

struct Collision {
  Collider* collider = nullptr;    // the other collider
  Rigidbody* rigidbody = nullptr;  // the other collider's body, or null
  Vector3 relativeVelocity{0.f};   // this body's velocity minus the other's, metres per second
  std::vector<ContactPoint> contacts;

  GameObject* gameObject() const;
  // The other body's transform, else the other collider's.
  Transform* transform() const;
};

// One contact of a character controller's move.
struct ControllerColliderHit {
  CharacterController* controller = nullptr;
  Collider* collider = nullptr;
  Vector3 point{0.f};
  Vector3 normal{0.f, 1.f, 0.f};  // unit length, from the surface towards the controller
  Vector3 moveDirection{0.f};     // unit direction of the pass that touched
  float moveLength = 0.f;         // metres that pass was asked to go

  Rigidbody* rigidbody() const;
  GameObject* gameObject() const;
  Transform* transform() const;
};

class ITriggerListener {
 public:
  virtual ~ITriggerListener() = default;
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
};

class ICollisionListener {
 public:
  virtual ~ICollisionListener() = default;
  virtual void OnCollisionEnter(const Collision& collision) = 0;
};

// Told during CharacterController::Move, after the move, once for each contact it made.
class IControllerColliderHitListener {
 public:
  virtual ~IControllerColliderHitListener() = default;
  virtual void OnControllerColliderHit(const ControllerColliderHit& hit) = 0;
};

}  // namespace engine
