#pragma once
// A billboard: every frame the object turns to face the main camera, when there is one.

#include "platform/core/Component.h"

class LoocAtCamera : public engine::Component {
 public:
  void Update() override;
};
