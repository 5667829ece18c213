#pragma once
// The performance switches and the process's role are process-wide: a test that puts them in
// server mode puts them back with this, so that the next test in the process starts as a fresh
// client run.

#include "foundations/Role.h"
#include "seams/Performance.h"

namespace testsupport {

inline void RestoreClientPerformance() {
  Performance::ThirdPersonWeaponCasing = Performance::ThirstPersonWeaponCasing = false;
  Performance::ThirstPersonImpact = Performance::ThirdPersonImpact = Performance::ThirdPersonTracer = true;
  Performance::ZombieMoveAnimation = Performance::RagdollZombie = Performance::ShowFPS = true;
  Performance::OneMobOnly = Performance::PlayerDamageX10 = false;
  Role::Reset();
}

}  // namespace testsupport
