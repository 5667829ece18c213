#include "platform/physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsEvents.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/detail/BulletWorld.h"
#include "platform/physics/detail/Listeners.h"

namespace engine {

namespace {

constexpr int kSlideIterations = 4;
constexpr int kMaxMoveDepth = 4;

// One Move: three passes (up by the step, along, down by the step and the fall), each a sweep
// of the capsule that stops skinWidth short of what it meets.
class MovePlan {
 public:
  MovePlan(CharacterController& controller, physics_detail::BulletWorld& world)
      : _controller(controller),
        _world(world),
        _skin(controller.skinWidth()),
        _walkable(std::cos(controller.slopeLimit() * math::Deg2Rad)) {}

  bool Walkable(const Vector3& normal) const { return normal.y >= _walkable - 1e-4f; }

  // Straight sweep, looking one skin further so that it never ends closer than that; returns
  // where the capsule stops.
  Vector3 Sweep(const Vector3& from, const Vector3& delta, physics_detail::SweepHit* hitOut) {
    float length = glm::length(delta);
    if (length < 1e-6f) return from;
    Vector3 direction = delta / length;
    float probe = length + _skin;
    physics_detail::SweepHit hit = _world.SweepController(_controller, from, from + direction * probe);
    if (hitOut != nullptr) *hitOut = hit;
    if (hit.collider == nullptr) return from + delta;
    Record(hit, delta);
    // Stop one skin from the surface, measured along its normal.
    float facing = std::max(-glm::dot(direction, hit.normal), 0.2f);
    float travel = std::clamp(hit.fraction * probe - _skin / facing, 0.f, length);
    return from + direction * travel;
  }

  // Sweeps and slides sideways along what it meets. Every contact of this pass counts as a wall:
  // slopes and steps are climbed by the lift before it and the descent after it.
  Vector3 Slide(Vector3 from, const Vector3& delta, int& flags) {
    Vector3 remaining = delta;
    for (int i = 0; i < kSlideIterations && glm::length(remaining) > 1e-5f; ++i) {
      physics_detail::SweepHit hit;
      Vector3 to = Sweep(from, remaining, &hit);
      if (hit.collider == nullptr) return to;
      float asked = glm::length(remaining);
      remaining *= 1.f - glm::length(to - from) / asked;
      from = to;
      if (!Walkable(hit.normal)) flags |= CollisionFlags::kSides;
      Vector3 normal(hit.normal.x, 0.f, hit.normal.z);
      normal = math::Normalized(normal);
      if (normal == Vector3(0.f)) break;
      remaining -= normal * glm::dot(remaining, normal);
      if (glm::dot(remaining, delta) <= 0.f) break;
    }
    return from;
  }

  // Moves down `distance` metres and probes a little further for ground.
  Vector3 Down(const Vector3& from, float distance, int& flags, physics_detail::SweepHit* ground) {
    float probe = distance + 2.f * _skin;
    physics_detail::SweepHit hit = _world.SweepController(_controller, from, from - math::Up() * probe);
    if (hit.collider == nullptr) return from - math::Up() * distance;
    Record(hit, -math::Up() * distance);
    flags |= CollisionFlags::kBelow;
    *ground = hit;
    return from - math::Up() * std::clamp(hit.fraction * probe - _skin, 0.f, distance);
  }

  // Whether the ground the step landed on can be stood on: a walkable face, or the edge of a
  // walkable face no higher than the step allows (a capsule meets a step's edge at a slant).
  bool StepLanding(const physics_detail::SweepHit& ground, const Vector3& centre, float highestFoot) {
    if (Walkable(ground.normal)) return true;
    if (ground.point.y > highestFoot) return false;
    Vector3 outward(ground.point.x - centre.x, 0.f, ground.point.z - centre.z);
    Vector3 probe = ground.point + math::Normalized(outward) * 0.02f;
    auto surface = _world.SurfaceBelow(_controller, probe, 0.05f);
    return surface && Walkable(*surface);
  }

  void Record(const physics_detail::SweepHit& hit, const Vector3& delta) {
    hits.push_back(ControllerColliderHit{&_controller, hit.collider, hit.point, hit.normal, math::Normalized(delta),
                                         glm::length(delta)});
  }

  std::vector<ControllerColliderHit> hits;

 private:
  CharacterController& _controller;
  physics_detail::BulletWorld& _world;
  float _skin;
  float _walkable;
};

bool CheckPositive(const CharacterController& c, const char* what, float value, bool zeroAllowed) {
  if (std::isfinite(value) && (value > 0.f || (zeroAllowed && value == 0.f))) return true;
  Debug::LogError(Format("{0} of the controller {1} must be {2}, not {3}", what, c.gameObject()->name(),
                         zeroAllowed ? "0 or more" : "more than 0", value),
                  &c);
  return false;
}

}  // namespace

int CharacterController::Move(const Vector3& motion) {
  if (!isActiveAndEnabled()) {
    Debug::LogWarning(Format("CharacterController.Move on {0}, which is not enabled: it stays", gameObject()->name()),
                      this);
    return CollisionFlags::kNone;
  }
  if (!math::Finite(motion)) {
    Debug::LogError(Format("CharacterController.Move on {0}: the motion must be finite", gameObject()->name()), this);
    return CollisionFlags::kNone;
  }
  if (glm::length(motion) < _minMoveDistance) return CollisionFlags::kNone;
  PhysicsWorld* world = PhysicsWorld::Instance();
  if (world == nullptr) return CollisionFlags::kNone;
  physics_detail::BulletWorld& bullet = world->bullet();
  bullet.SyncTransforms(false);

  Transform* t = transform();
  Vector3 start = t->position() + t->rotation() * _center;
  Vector3 unstuck = bullet.Depenetrate(*this, start, _skinWidth);
  Vector3 horizontal(motion.x, 0.f, motion.z);
  float rise = std::max(motion.y, 0.f);
  float fall = std::max(-motion.y, 0.f);

  auto attempt = [&](float step, int& flags, physics_detail::SweepHit& ground, MovePlan& plan) {
    Vector3 at = unstuck;
    if (rise + step > 0.f) {
      physics_detail::SweepHit hit;
      at = plan.Sweep(at, math::Up() * (rise + step), &hit);
      if (hit.collider != nullptr && rise > 0.f) flags |= CollisionFlags::kAbove;
    }
    at = plan.Slide(at, horizontal, flags);
    // A rise (a jump) has no descent; otherwise go back down the step and fall.
    if (rise == 0.f) at = plan.Down(at, fall + step, flags, &ground);
    return at;
  };

  float step = (isGrounded() && glm::length(horizontal) > 1e-6f && rise == 0.f) ? _stepOffset : 0.f;
  int flags = CollisionFlags::kNone;
  physics_detail::SweepHit ground;
  MovePlan stepping(*this, bullet);
  MovePlan* plan = &stepping;
  Vector3 end = attempt(step, flags, ground, stepping);
  // A step that lands on ground too steep to walk, or higher than the step offset, is no step:
  // move without it.
  float highestFoot = unstuck.y - shape().height * 0.5f + _stepOffset + 1e-3f;
  MovePlan flat(*this, bullet);
  if (step > 0.f && ground.collider != nullptr && end.y > unstuck.y + 1e-3f &&
      !stepping.StepLanding(ground, end, highestFoot)) {
    flags = CollisionFlags::kNone;
    ground = {};
    plan = &flat;
    end = attempt(0.f, flags, ground, flat);
  }

  Vector3 moved = end - start;
  t->SetPosition(t->position() + moved);
  bullet.PlaceController(*this, end);
  float seconds = Time::deltaTime();
  _velocity = seconds > 0.f ? moved / seconds : Vector3(0.f);
  _flags = flags;

  if (_moveDepth >= kMaxMoveDepth) {
    Debug::LogWarning(
        Format("CharacterController {0}: moves inside hit callbacks go {1} deep; the deeper ones tell no one",
               gameObject()->name(), kMaxMoveDepth),
        this);
    return flags;
  }
  ++_moveDepth;
  // A listener may destroy this controller, another listener or what was hit: a hit is told
  // while the controller and its collider are both there.
  Ref<CharacterController> alive(this);
  std::vector<std::pair<ControllerColliderHit, Ref<Collider>>> hits;
  for (const ControllerColliderHit& hit : plan->hits) hits.emplace_back(hit, Ref<Collider>(hit.collider));
  for (const auto& [hit, collider] : hits) {
    if (!alive) break;
    physics_detail::TellEach(gameObject()->GetComponents<IControllerColliderHitListener>(),
                             [&](IControllerColliderHitListener& listener) {
                               if (alive && collider) listener.OnControllerColliderHit(hit);
                             });
  }
  if (alive) --_moveDepth;
  return flags;
}

bool CharacterController::SimpleMove(const Vector3& speed) {
  if (!math::Finite(speed)) {
    Debug::LogError(Format("CharacterController.SimpleMove on {0}: the speed must be finite", gameObject()->name()),
                    this);
    return isGrounded();
  }
  float seconds = Time::deltaTime();
  if (isGrounded()) _fallSpeed = 0.f;
  _fallSpeed -= Physics::gravity().y * seconds;
  Move(Vector3(speed.x * seconds, -_fallSpeed * seconds, speed.z * seconds));
  return isGrounded();
}

void CharacterController::SetHeight(float metres) {
  if (!CheckPositive(*this, "Height", metres, false)) return;
  _height = metres;
  ShapeChanged();
}

void CharacterController::SetRadius(float metres) {
  if (!CheckPositive(*this, "Radius", metres, false)) return;
  _radius = metres;
  ShapeChanged();
}

void CharacterController::SetCenter(const Vector3& center) {
  if (!math::Finite(center)) {
    Debug::LogError(Format("Centre of the controller {0} must be finite", gameObject()->name()), this);
    return;
  }
  _center = center;
  ShapeChanged();
}

void CharacterController::SetSlopeLimit(float degrees) {
  if (!CheckPositive(*this, "Slope limit", degrees, true)) return;
  _slopeLimit = std::min(degrees, 90.f);
}

void CharacterController::SetStepOffset(float metres) {
  if (CheckPositive(*this, "Step offset", metres, true)) _stepOffset = metres;
}

void CharacterController::SetSkinWidth(float metres) {
  if (CheckPositive(*this, "Skin width", metres, false)) _skinWidth = metres;
}

void CharacterController::SetMinMoveDistance(float metres) {
  if (CheckPositive(*this, "Minimum move distance", metres, true)) _minMoveDistance = metres;
}

ColliderShape CharacterController::shape() const {
  return ColliderShape{.kind = ColliderShape::Kind::Capsule,
                       .center = _center,
                       .radius = _radius,
                       .height = std::max(_height, 2.f * _radius),
                       .direction = 1};
}

}  // namespace engine
