/*
 * Drives the aim solver each frame: Update restores the recorded pose, LateUpdate solves, and both
 * wait until Initiate has set a root.
 */
#include "units/framework/AimIK.h"

#include "platform/core/GameObject.h"

namespace UniUnit {

void AimIK::Initiate(engine::Transform* root) {
  _root = root;
  solver.RecordPose();
}

void AimIK::RemapReferences(const engine::ObjectRemap& map) {
  solver.Remap(map);
  map.Remap(_root);
}

void AimIK::Update() {
  if (initiated() && fixTransforms) solver.RestorePose();
}

void AimIK::LateUpdate() {
  if (initiated()) solver.Solve();
}

}  // namespace UniUnit
