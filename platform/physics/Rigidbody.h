#pragma once
// Rigid bodies: what makes colliders move under forces. The colliders on a body's object and
// below it (down to the next body) form its shape. A dynamic body writes its simulated pose to
// its transform after every physics step; a kinematic one follows its transform and pushes
// dynamic bodies without being pushed.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

namespace physics_detail {
class BulletWorld;
}

enum class ForceMode {
  Force,           // newtons, spread over the next step, scaled by the mass
  Acceleration,    // metres per second squared over the next step, whatever the mass
  Impulse,         // newton-seconds, at once, scaled by the mass
  VelocityChange,  // metres per second, at once, whatever the mass
};

// Axes a body may not move along or turn about (flags, combined with |).
namespace RigidbodyConstraints {
inline constexpr int kNone = 0;
inline constexpr int kFreezePositionX = 2;
inline constexpr int kFreezePositionY = 4;
inline constexpr int kFreezePositionZ = 8;
inline constexpr int kFreezeRotationX = 16;
inline constexpr int kFreezeRotationY = 32;
inline constexpr int kFreezeRotationZ = 64;
inline constexpr int kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ;
inline constexpr int kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ;
inline constexpr int kFreezeAll = kFreezePosition | kFreezeRotation;
}  // namespace RigidbodyConstraints

class Rigidbody final : public Component {
 public:
  Rigidbody() = default;
  // A copy has the same settings and velocities and is not in the world yet.
  Rigidbody(const Rigidbody& other);

  float mass() const { return _mass; }
  void SetMass(float kilograms);  // > 0
  bool isKinematic() const { return _isKinematic; }
  void SetIsKinematic(bool kinematic);
  bool useGravity() const { return _useGravity; }
  void SetUseGravity(bool use);
  float drag() const { return _drag; }
  void SetDrag(float perSecond);  // >= 0: the share of the speed lost per second, about
  float angularDrag() const { return _angularDrag; }
  void SetAngularDrag(float perSecond);  // >= 0
  int constraints() const { return _constraints; }
  void SetConstraints(int flags);  // RigidbodyConstraints

  Vector3 velocity() const;  // metres per second
  void SetVelocity(const Vector3& velocity);
  Vector3 angularVelocity() const;  // radians per second about each world axis
  void SetAngularVelocity(const Vector3& velocity);
  // The body's pose in the simulation (its transform's pose after a step).
  Vector3 position() const;
  Quaternion rotation() const;

  // Forces act only on an enabled, dynamic body in the world; otherwise they are ignored.
  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
  // A push away from `explosionPosition` (lowered by `upwardsModifier` metres, so the push also
  // lifts), fading linearly to nothing at `explosionRadius` metres; radius 0 pushes at any distance.
  void AddExplosionForce(float explosionForce, const Vector3& explosionPosition, float explosionRadius,
                         float upwardsModifier = 0.f, ForceMode mode = ForceMode::Force);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class physics_detail::BulletWorld;
  void Changed();

  float _mass = 1.f;
  bool _isKinematic = false;
  bool _useGravity = true;
  float _drag = 0.f;
  float _angularDrag = 0.05f;
  int _constraints = RigidbodyConstraints::kNone;
  Vector3 _velocity{0.f};  // while the body is not in the world
  Vector3 _angularVelocity{0.f};
  bool _inWorld = false;
};

}  // namespace engine
