/*
 * Pauses the game for the tutorial through an optional control hook and the time scale, and
 * answers container calls from the player data store.
 */
#include "seams/TutorialAPI.h"

#include "platform/core/Engine.h"
#include "seams/PlayerDataController.h"

void TutorialAPI::SetPause(bool state) {
  if (ControlLock) ControlLock(this, state);
  // The time scale changes even when no hook is set.
  engine::Time::SetTimeScale(state ? 0.f : 1.f);
}

void TutorialAPI::OnDisable() {
  if (ControlLock) ControlLock(this, false);
}

bool TutorialAPI::Owns(const char* container) {
  return PlayerDataController::Instanse()->TutorialContainers.Value().Contains(container);
}

engine::Task<bool> TutorialAPI::Open(const char* container) {
  return PlayerDataController::Instanse()->OpenContainer(container);
}
