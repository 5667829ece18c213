/*
 * Finds the hub through the engine's singleton lookup.
 */
#include "match/AtackWavesIndicatorController.h"

#include "platform/core/Singleton.h"

AtackWavesIndicatorController* AtackWavesIndicatorController::Instanse() {
  return engine::Singleton<AtackWavesIndicatorController>::Get();
}
