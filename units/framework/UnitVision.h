#pragma once
// A component unit sees through its eyes: points of its template that carry a UnitEye. The vision
// collects them once and tells the AI whether any eye sees an enemy. An eye sees a collider of the
// enemy only inside its horizontal opening and its distance, and only when its sight ray hits that
// collider first: walls, other bodies and the enemy's own other colliders block it. The cone test
// comes first, so rays are cast only for colliders inside it.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/physics/PhysicsLayers.h"

namespace engine {
class GameObject;
}

namespace UniUnit {

class UnitEye : public engine::Component {
 public:
  float viewDistance = 3.f;  // metres
  float viewAngle = 90.f;    // full horizontal opening, degrees

  // Keeps the values and casts against every layer but the one units carry their equipment on, so
  // a unit's own weapon never blocks its sight.
  void Init(float viewDistance, float viewAngle);
  bool IsSeeEnemy(const engine::GameObject* enemy) const;
  int rayMask() const { return _rayMask; }

 private:
  int _rayMask = engine::LayerMasks::kUnitSight;
};

class UnitVision : public engine::Component {
 public:
  // Collects the eyes on this object and its active children, once, and initialises them.
  void Init(float viewDistance, float viewAngle);
  // Without eyes a unit sees everything (no enemy too); otherwise every eye is asked.
  bool IsSeeEnemy(const engine::GameObject* enemy) const;
  const std::vector<engine::Ref<UnitEye>>& eyes() const { return _eyesList; }

  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  std::vector<engine::Ref<UnitEye>> _eyesList;
};

}  // namespace UniUnit
