#pragma once
// The performance switches are process-wide: a test that puts them in server mode puts them back
// with this, so that the next test in the process starts as a fresh client run.

#include "seams/Performance.h"

namespace testsupport {

inline void RestoreClientPerformance() {
  Performance::ThirdPersonWeaponCasing = Performance::ThirstPersonWeaponCasing = false;
  Performance::ThirstPersonImpact = Performance::ThirdPersonImpact = Performance::ThirdPersonTracer = true;
  Performance::ZombieMoveAnimation = Performance::RagdollZombie = Performance::ShowFPS = true;
  Performance::Server = Performance::OneMobOnly = Performance::PlayerDamageX10 = false;
}

}  // namespace testsupport
