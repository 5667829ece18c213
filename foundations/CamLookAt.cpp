/*
 * Re-aims on every update, so a target at (2, 0, 5) is faced at (2, 1, 5).
 */
#include "foundations/CamLookAt.h"

void CamLookAt::Update() {
  if (engine::Transform* aim = target.get()) transform()->LookAt(aim->position() + engine::math::Up());
}
