#pragma once
// The player layer's process-wide switches and hook-ups as a fresh process has them.

#include "player/FirstPersonWeaponController.h"
#include "player/RemotePersonConroller.h"
#include "seams/Performance.h"
#include "tests/support/StateReset.h"
#include "tests/support/seams/ClientPerformance.h"

namespace testsupport {

inline void ResetPlayerState() {
  RestoreClientPerformance();
  Performance::DeveloperGUI = false;
  FirstPersonWeaponController::bulletDistanceValid = true;
  RemotePersonConroller::links = {};
}

using PlayerState = StateReset<&ResetPlayerState>;

}  // namespace testsupport
