/*
 * Flies the helicopter on each peer from one synchronised integer step. The public calls change
 * the step only where MaySetState allows it; Update reads it each frame and moves rotors and body
 * by the frame time, so the pose is worked out locally. Start stores the position from which the
 * lift and fly-off targets are measured.
 */
#include "match/EvacuationHelicopter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"

namespace {

float MoveTowards(float current, float target, float maxDelta) {
  // Returning the target once it is within reach prevents overshoot: from 995 towards 1000 with a
  // step of 10 gives 1000, not 1005.
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + std::copysign(maxDelta, target - current);
}

engine::Vector3 MoveTowards(const engine::Vector3& current, const engine::Vector3& target, float maxDelta) {
  const engine::Vector3 offset = target - current;
  const float distance = glm::length(offset);
  if (distance <= maxDelta || distance == 0.f) return target;
  return current + offset / distance * maxDelta;
}

// Turns `from` towards `to` by at most `maxDegrees`.
engine::Quaternion RotateTowards(const engine::Quaternion& from, const engine::Quaternion& to, float maxDegrees) {
  // A quaternion and its negative are the same rotation, so the absolute value yields the shorter
  // angle; the cap keeps rounding from pushing acos out of its domain.
  const float dot = std::min(std::fabs(glm::dot(from, to)), 1.f);
  const float angle = 2.f * std::acos(dot) * engine::math::Rad2Deg;
  if (angle <= maxDegrees || angle == 0.f) return to;
  return glm::normalize(glm::slerp(from, to, maxDegrees / angle));
}

}  // namespace

void EvacuationHelicopter::Start() { _startPosition = transform()->position(); }

bool EvacuationHelicopter::MaySetState(const char* operation) const {
  // A host is server and client at once and passes.
  if (isServer() || !isClient()) return true;
  engine::Debug::LogWarning(
      engine::Format("EvacuationHelicopter.{0} on a client is ignored: the server steps the flight", operation), this);
  return false;
}

void EvacuationHelicopter::SetState(int state) { SetSyncVar(_sync.evacuationState, state); }

void EvacuationHelicopter::StartStateOne() {
  if (MaySetState("StartStateOne")) SetState(1);
}

void EvacuationHelicopter::StartNextState() {
  if (!MaySetState("StartNextState")) return;
  if (_sync.evacuationState == std::numeric_limits<int>::max()) return;  // far past the last step already
  SetState(_sync.evacuationState + 1);
}

void EvacuationHelicopter::Update() {
  const int state = _sync.evacuationState;
  if (state <= 0) return;
  const float dt = engine::Time::deltaTime();
  engine::Transform* self = transform();

  // From rest, full speed takes 1000 / 100 = 10 seconds.
  _rotateVelocity = MoveTowards(_rotateVelocity, kMaxRotorSpeed, kRotorAcceleration * dt);
  const float turn = _rotateVelocity * dt;
  if (engine::Transform* rotor = RotorMain.get())
    rotor->SetLocalRotation(rotor->localRotation() * engine::math::Euler(0.f, turn, 0.f));
  if (engine::Transform* rotor = RotorTail.get())
    rotor->SetLocalRotation(rotor->localRotation() * engine::math::Euler(turn, 0.f, 0.f));

  if (state == 2 || state == 3) {
    const float height = state == 2 ? 1.f : 5.f;
    // The target shifts with the frame time: at 0.02 s, step 2 aims 1.2 units above the start.
    const engine::Vector3 target = _startPosition + engine::math::Up() * (height + 10.f * dt);
    self->SetPosition(MoveTowards(self->position(), target, kLiftSpeed * dt));
  } else if (state >= 4) {
    // The goal is a whole world rotation, so any heading turns to zero along with the tilt.
    self->SetRotation(RotateTowards(self->rotation(), engine::math::Euler(kTiltAngle, 0.f, 0.f), kTiltSpeed * dt));
    // Forward is read after this frame's turn, so the course follows the tilt.
    const engine::Vector3 target =
        _startPosition + engine::math::Up() * (5.f + 10.f * dt) - self->forward() * kFlyOffDistance;
    self->SetPosition(MoveTowards(self->position(), target, kFlyOffSpeed * dt));
  }
}
