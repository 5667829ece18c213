#include "units/framework/LookAtCamera.h"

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
  engine::Transform* own = transform();
  own->LookAt(target->position());
  own->SetEulerAngles({0.f, own->eulerAngles().y, 0.f});
}

}  // namespace UniUnit
