#include "units/framework/AimSolver.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

namespace UniUnit {

namespace {

// The shortest rotation that turns direction `from` onto direction `to` (both unit length).
engine::Quaternion FromTo(const engine::Vector3& from, const engine::Vector3& to) {
  const float cosine = std::clamp(glm::dot(from, to), -1.f, 1.f);
  if (cosine > 1.f - 1e-7f) return engine::math::Identity();
  if (cosine < -1.f + 1e-7f) {
    // Opposite directions: any axis across `from` will do.
    engine::Vector3 across = glm::cross(from, engine::math::Right());
    if (glm::dot(across, across) < 1e-6f) across = glm::cross(from, engine::math::Up());
    return glm::angleAxis(glm::pi<float>(), glm::normalize(across));
  }
  return glm::rotation(from, to);
}

// Turns `from` towards `to` (both unit length) by the share `t` of the angle between them.
engine::Vector3 TurnTowards(const engine::Vector3& from, const engine::Vector3& to, float t) {
  const engine::Quaternion full = FromTo(from, to);
  return glm::normalize(glm::slerp(engine::math::Identity(), full, t) * from);
}

}  // namespace

bool AimSolver::SetBones(std::vector<engine::Transform*> bones) {
  _bones.clear();
  _recorded.clear();
  if (bones.empty() || std::find(bones.begin(), bones.end(), nullptr) != bones.end()) {
    engine::Debug::LogError("AimSolver: the bone chain is empty or holds a missing bone; nothing will be aimed");
    return false;
  }
  _bones.assign(bones.begin(), bones.end());
  RecordPose();
  return true;
}

void AimSolver::SetWeight(float weight) {
  if (std::isnan(weight)) {
    engine::Debug::LogWarning("AimSolver: an aim weight that is not a number is taken as 0");
    weight = 0.f;
  }
  _weight = std::clamp(weight, 0.f, 1.f);
}

void AimSolver::Remap(const engine::ObjectRemap& map) {
  map.Remap(target);
  map.Remap(aimTransform);
  for (auto& bone : _bones) map.Remap(bone);
}

void AimSolver::RecordPose() {
  _recorded.clear();
  for (const auto& ref : _bones) {
    const engine::Transform* bone = ref.get();
    _recorded.push_back(bone != nullptr ? Pose{bone->localPosition(), bone->localRotation()}
                                        : Pose{engine::Vector3{0.f}, engine::math::Identity()});
  }
}

void AimSolver::RestorePose() {
  for (std::size_t i = 0; i < _bones.size() && i < _recorded.size(); ++i) {
    engine::Transform* bone = _bones[i].get();
    if (bone == nullptr) continue;
    bone->SetLocalPosition(_recorded[i].position);
    bone->SetLocalRotation(_recorded[i].rotation);
  }
}

bool AimSolver::Solve() {
  const engine::Transform* aimAt = target.get();
  const engine::Transform* muzzle = aimTransform.get();
  if (_weight <= 0.f || _bones.empty() || aimAt == nullptr || muzzle == nullptr) return false;
  for (const auto& bone : _bones)
    if (!bone) return false;
  if (!engine::math::Finite(axis) || glm::dot(axis, axis) < 1e-12f) {
    // Set once and then solved every frame: one line says why the unit never aims.
    if (!_axisReported) engine::Debug::LogError("AimSolver: the aim axis is zero or not finite; nothing will be aimed");
    _axisReported = true;
    return false;
  }
  const engine::Vector3 localAxis = glm::normalize(axis);

  const engine::Vector3 targetPosition = aimAt->position();
  const engine::Vector3 start = muzzle->position();
  const engine::Vector3 toTarget = targetPosition - start;
  const float distance = glm::length(toTarget);
  if (!engine::math::Finite(targetPosition) || !std::isfinite(distance) || distance < 1e-5f) return false;

  // The point aimed at: the target at full weight, else a point as far away along the direction
  // turned that share of the way from the present aim.
  const engine::Vector3 aimed = glm::normalize(muzzle->rotation() * localAxis);
  const engine::Vector3 goal = start + TurnTowards(aimed, toTarget / distance, _weight) * distance;

  const std::size_t count = _bones.size();
  for (int iteration = 0; iteration < maxIterations; ++iteration) {
    for (std::size_t i = 0; i < count; ++i) {
      const engine::Vector3 direction = glm::normalize(muzzle->rotation() * localAxis);
      const engine::Vector3 wanted = goal - muzzle->position();
      if (glm::dot(wanted, wanted) < 1e-10f) return true;
      // Each bone takes its share of what is left: a third, a half, then all of it on three bones.
      const float share = 1.f / static_cast<float>(count - i);
      const engine::Quaternion turn =
          glm::slerp(engine::math::Identity(), FromTo(direction, glm::normalize(wanted)), share);
      engine::Transform* bone = _bones[i].get();
      bone->SetRotation(turn * bone->rotation());
    }
    const engine::Vector3 direction = muzzle->rotation() * localAxis;
    if (engine::math::Angle(direction, goal - muzzle->position()) <= tolerance) break;
  }
  return true;
}

}  // namespace UniUnit
