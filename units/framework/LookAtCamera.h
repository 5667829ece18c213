#pragma once
// Keeps an object (such as a world-space bar) turned toward the main camera about the vertical
// axis. The camera is looked up again every half second, so one made later is found. A dedicated
// server, which has no camera to face, switches the component off when it starts.

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace UniUnit {

class LookAtCamera : public engine::Component {
 public:
  static constexpr float kCheckMaxTime = 0.5f;  // seconds between camera lookups

  engine::Transform* cameraTransform() const { return _cameraTransform.get(); }

  void Start() override;
  void Update() override;

 private:
  engine::Ref<engine::Transform> _cameraTransform;
  float _checkTime = 0.f;
};

}  // namespace UniUnit
