/*
 * Adds this volume's area to the list held by an entering body's InTriggerController, takes one
 * entry out on exit, and raises the list's event after each change.
 */
#include "match/EnterHeadquartersTrigger.h"

#include <algorithm>

#include "match/InTriggerController.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"

void EnterHeadquartersTrigger::OnTriggerEnter(engine::Collider& other) {
  if (auto* tracker = other.GetComponent<InTriggerController>()) {
    tracker->InLocations.MutableValue().push_back(Location);
    tracker->InLocations.Invoke();
  }
}

void EnterHeadquartersTrigger::OnTriggerExit(engine::Collider& other) {
  auto* tracker = other.GetComponent<InTriggerController>();
  if (tracker == nullptr) return;
  // One occurrence only: two volumes of the same area may overlap.
  std::vector<PlayerIndicatorsController::TriggerLocationType>& inside = tracker->InLocations.MutableValue();
  // With the area listed twice, one exit leaves one entry; an area not listed removes nothing.
  if (auto found = std::find(inside.begin(), inside.end(), Location); found != inside.end()) inside.erase(found);
  tracker->InLocations.Invoke();
}
