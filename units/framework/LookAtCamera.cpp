#include "units/framework/LookAtCamera.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/render/Camera.h"
#include "units/framework/UnitViewRole.h"

namespace UniUnit {

void LookAtCamera::Start() {
  if (UnitViewRole::Of(GetComponentInParent<engine::NetworkIdentity>(true)).dedicatedServer()) SetEnabled(false);
}

void LookAtCamera::Update() {
  _checkTime -= engine::Time::deltaTime();
  if (_checkTime < 0.f) {
    engine::Camera* camera = engine::Camera::main();
    _cameraTransform = camera != nullptr ? camera->transform() : nullptr;
    _checkTime = kCheckMaxTime;
  }
  engine::Transform* target = _cameraTransform.get();
  if (target == nullptr) return;
  // Looking at the camera and keeping only the turn about the vertical is the heading of the
  // camera's direction on the ground plane. Worked from that directly, a camera straight above
  // or below (where a look rotation has no defined turn) keeps the last heading instead of NaN.
  engine::Transform* own = transform();
  const engine::Vector3 toCamera = target->position() - own->position();
  if (!(std::abs(toCamera.x) > 1e-6f || std::abs(toCamera.z) > 1e-6f)) return;
  const float heading = std::atan2(toCamera.x, toCamera.z) * engine::math::Rad2Deg;
  if (!std::isfinite(heading)) return;
  own->SetEulerAngles({0.f, heading, 0.f});
}

}  // namespace UniUnit
