/*
 * Adds an AmmoShop entry to a controller's locations when its collider enters, takes one out when
 * it leaves, and raises the change each time.
 */
#include "match/AmmoReplenishmentTrigger.h"

#include <algorithm>

#include "match/InTriggerController.h"
#include "platform/physics/Collider.h"

void AmmoReplenishmentTrigger::OnTriggerEnter(engine::Collider& other) {
  auto* controller = other.GetComponent<InTriggerController>();
  if (controller == nullptr) return;
  controller->InLocations.MutableValue().push_back(InTriggerController::Location::AmmoShop);
  controller->InLocations.Invoke();
}

void AmmoReplenishmentTrigger::OnTriggerExit(engine::Collider& other) {
  auto* controller = other.GetComponent<InTriggerController>();
  if (controller == nullptr) return;
  auto& locations = controller->InLocations.MutableValue();
  auto entry = std::find(locations.begin(), locations.end(), InTriggerController::Location::AmmoShop);
  // One entry goes per exit, so overlapping zones keep their own; with no entry, listeners are
  // still told.
  if (entry != locations.end()) locations.erase(entry);
  controller->InLocations.Invoke();
}
