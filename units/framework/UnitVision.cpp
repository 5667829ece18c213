#include "units/framework/UnitVision.h"

#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "units/framework/UniUnitLogger.h"

namespace UniUnit {

namespace {

// Below this a collider sits on the eye itself: no direction to cast along.
constexpr float kMinSightDistance = 1e-5f;

int SightMask() {
  int equipment = engine::Layers::NameToLayer("UniUnit_Equipment");
  return equipment < 0 ? engine::LayerMasks::kAllLayers : engine::LayerMasks::AllBut({equipment});
}

}  // namespace

void UnitEye::Init(float distance, float angle) {
  viewDistance = distance;
  viewAngle = angle;
  _rayMask = SightMask();
}

bool UnitEye::IsSeeEnemy(const engine::GameObject* enemy) const {
  if (enemy == nullptr) return false;
  const engine::Vector3 eye = transform()->position();
  engine::Vector3 forward = transform()->forward();
  forward.y = 0.f;
  for (engine::Collider* collider : enemy->GetComponentsInChildren<engine::Collider>()) {
    const engine::Vector3 direction = collider->transform()->position() - eye;
    const float distance = glm::length(direction);
    engine::Vector3 flat = direction;
    flat.y = 0.f;
    // Only the horizontal opening limits the eye: straight above or below is inside it.
    if (engine::math::Angle(forward, flat) > viewAngle / 2.f || distance > viewDistance) continue;
    if (distance < kMinSightDistance) continue;
    auto hit = engine::Physics::Raycast(eye, direction / distance, viewDistance, _rayMask);
    if (hit && hit->collider != nullptr && hit->collider->transform() == collider->transform()) return true;
  }
  return false;
}

void UnitVision::Init(float viewDistance, float viewAngle) {
  _eyesList.clear();
  for (UnitEye* eye : GetComponentsInChildren<UnitEye>()) {
    eye->Init(viewDistance, viewAngle);
    _eyesList.emplace_back(eye);
  }
  UniUnitLogger::Log("Vision initialized. Eyes count = " + std::to_string(_eyesList.size()));
}

bool UnitVision::IsSeeEnemy(const engine::GameObject* enemy) const {
  // No eye sees no enemy: the eyes are not asked.
  if (_eyesList.empty() || enemy == nullptr) return _eyesList.empty();
  // The first eye that sees answers: the others cast no rays.
  for (const engine::Ref<UnitEye>& eye : _eyesList) {
    if (const UnitEye* e = eye.get(); e != nullptr && e->IsSeeEnemy(enemy)) return true;
  }
  return false;
}

void UnitVision::RemapReferences(const engine::ObjectRemap& map) {
  for (engine::Ref<UnitEye>& eye : _eyesList) map.Remap(eye);
}

}  // namespace UniUnit
