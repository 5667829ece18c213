#pragma once
// The character controller: an upright capsule moved by Move, which slides along walls, climbs
// steps up to stepOffset and walkable slopes up to slopeLimit, and keeps skinWidth away from what
// it touches. It is also a collider (on its object's layer) that rays, overlaps and triggers see.
// It moves only when told; gravity is applied by SimpleMove, not by the physics step. The
// colliders of its own hierarchy never block it.

#include <cstdint>

#include "platform/physics/Collider.h"

namespace engine {

// Where the last Move touched something (flags, combined with |).
namespace CollisionFlags {
inline constexpr int kNone = 0;
inline constexpr int kSides = 1;
inline constexpr int kAbove = 2;
inline constexpr int kBelow = 4;
}  // namespace CollisionFlags

class CharacterController final : public Collider {
 public:
  // Moves by `motion` metres this call; returns the CollisionFlags of the move. A move shorter
  // than minMoveDistance does nothing. A disabled controller does not move (a warning says so).
  int Move(const Vector3& motion);
  // Moves at `speed` metres per second on the ground plane (its y is ignored) for this frame's
  // time, falling under the world's gravity while not grounded; returns isGrounded.
  bool SimpleMove(const Vector3& speed);

  bool isGrounded() const { return (_flags & CollisionFlags::kBelow) != 0; }
  int collisionFlags() const { return _flags; }
  // Metres per second of the last move.
  Vector3 velocity() const { return _velocity; }

  float height() const { return _height; }
  void SetHeight(float metres);  // end to end; kept at least 2 * radius
  float radius() const { return _radius; }
  void SetRadius(float metres);  // > 0
  Vector3 center() const { return _center; }
  void SetCenter(const Vector3& center);  // offset from the object's origin, metres
  float slopeLimit() const { return _slopeLimit; }
  void SetSlopeLimit(float degrees);  // 0 to 90: steepest ground it walks up
  float stepOffset() const { return _stepOffset; }
  void SetStepOffset(float metres);  // >= 0: highest step it climbs
  float skinWidth() const { return _skinWidth; }
  void SetSkinWidth(float metres);  // > 0: gap kept to what it touches
  float minMoveDistance() const { return _minMoveDistance; }
  void SetMinMoveDistance(float metres);  // >= 0

  ColliderShape shape() const override;

 private:
  int _flags = CollisionFlags::kNone;
  Vector3 _velocity{0.f};
  float _fallSpeed = 0.f;  // metres per second downwards, for SimpleMove
  float _height = 2.f;
  float _radius = 0.5f;
  Vector3 _center{0.f};
  float _slopeLimit = 45.f;
  float _stepOffset = 0.3f;
  float _skinWidth = 0.08f;
  float _minMoveDistance = 0.001f;
  int _moveDepth = 0;  // a listener may move the controller again, up to a depth
};

}  // namespace engine
