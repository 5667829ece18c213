#pragma once
// A volume standing for a named area of the level (a shop, the base): while the local player's
// trigger controller stands in it, the player's locations hold that area once for it, and the
// HUD shows the largest of them. Other bodies pass unseen.

#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Component.h"
#include "platform/physics/PhysicsEvents.h"

class EnterHeadquartersTrigger : public engine::Component, public engine::ITriggerListener {
 public:
  PlayerIndicatorsController::TriggerLocationType Location =
      PlayerIndicatorsController::TriggerLocationType::Battlefield;

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
};
