/*
 * Compares the synchronised count with the last one shown, which starts at -1 so that the first
 * pass applies.
 */
#include "match/SupplyVisual.h"

void SupplyVisual::Update() {
  if (_sync.countObjects == _oldCountObjects) return;
  _oldCountObjects = _sync.countObjects;
  for (std::size_t i = 0; i < VisualObjects.size(); ++i) {
    if (VisualObjects[i]) VisualObjects[i]->SetActive(static_cast<int>(i) < _oldCountObjects);
  }
}
