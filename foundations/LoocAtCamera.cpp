/*
 * Looks up the main camera anew each update, following camera switches.
 */
#include "foundations/LoocAtCamera.h"

#include "platform/core/Transform.h"
#include "platform/render/Camera.h"

void LoocAtCamera::Update() {
  if (engine::Camera* camera = engine::Camera::main()) transform()->LookAt(camera->transform()->position());
}
