#pragma once
// The ammunition zone: while the local player's trigger controller stands in its volume, the
// player's locations hold AmmoShop once for it.

#include "platform/core/Component.h"
#include "platform/physics/PhysicsEvents.h"

class AmmoReplenishmentTrigger : public engine::Component, public engine::ITriggerListener {
 public:
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
};
