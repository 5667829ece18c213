/*
 * Looks up a bundle set by kind, passing over empty references.
 */
#include "content/DLCController.h"

namespace DLC {

DLCSystem* DLCController::GetDLC(DLC::DLCType type) const {
  for (const auto& set : dlcList) {
    if (set && set->DLCType == type) return set.get();
  }
  return nullptr;
}

}  // namespace DLC
