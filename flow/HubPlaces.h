#pragma once
// The home base's places as the headless base offers them: with no body to walk into the
// shops' zones, a row of buttons walks the player between them (the walk takes kWalkSeconds of
// game time). The player's zone tracker takes the place, so the HUD shows that place's buttons
// and the tutorial hears the shop entered or left, as a walk into the zone would tell them.
//
//   HubPlaces::Build(*menuRoot);  // in the home base's scene

#include <vector>

#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/ui/Button.h"

class InTriggerController;

class HubPlaces : public engine::Component {
 public:
  using Location = PlayerIndicatorsController::TriggerLocationType;
  struct Place {
    engine::Ref<engine::Button> button;
    Location location = Location::Base;
  };

  // The button labels, which a player reads.
  static constexpr const char* kWeaponShop = "WEAPON SHOP";
  static constexpr const char* kMapsShop = "MAPS SHOP";
  static constexpr const char* kOutside = "OUTSIDE";
  static constexpr float kWalkSeconds = 0.5f;

  // The places of the base built last (a scene being built is not searched yet).
  static inline engine::Ref<HubPlaces> instance;

  std::vector<Place> places;
  engine::Ref<InTriggerController> player;  // the zone tracker of the player at the base

  // The places' buttons under `parent` and the player's zone tracker, standing in the base.
  static HubPlaces* Build(engine::GameObject& parent);

  // Stands the player in the base and, unless it is the base itself, in `location`.
  void MoveTo(Location location);

  void Start() override;

 private:
  engine::Routine WalkTo(Location location);
};
