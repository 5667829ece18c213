#pragma once
// Keeps a camera aimed at a target: every frame the object turns to face a point one unit above
// the target's position. Without a target it keeps its rotation.

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

class CamLookAt : public engine::Component {
 public:
  engine::Ref<engine::Transform> target;

  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(target); }
};
