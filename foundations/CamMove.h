#pragma once
// A camera fly-in: once before the first frame the object glides to point2's position over
// `time` seconds, easing out (sine). point1 is the scene's marker of where it starts; the move
// starts from wherever the object is.

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

class CamMove : public engine::Component {
 public:
  engine::Ref<engine::Transform> point1;
  engine::Ref<engine::Transform> point2;
  float time = 5.f;  // seconds

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override {
    map.Remap(point1);
    map.Remap(point2);
  }
};
