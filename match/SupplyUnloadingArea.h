#pragma once
// The area of the delivery mode where a player hands in the crates carried: they go back to the
// pool, the area's stack shows them, and the player's and the match record's delivered counts
// grow by as many.

#include "match/AbstractArea.h"
#include "platform/core/Object.h"

class SupplyVisual;

class SupplyUnloadingArea : public AbstractAreaOf<SupplyUnloadingArea> {
 public:
  // Server: every crate the player carries is handed in; the player's list is emptied always.
  void ActionFromClientInServer(engine::NetworkIdentity& player) override;

  // The stack on the same object, taken when the area wakes; null without one.
  SupplyVisual* Visual() const { return _visual.get(); }

  void Awake() override;

 private:
  engine::Ref<SupplyVisual> _visual;
};
