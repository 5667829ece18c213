#pragma once
// What the first-person weapons hear of the loadout, which lives above the player: its two
// ammunition refill events. The loadout derives from this; a weapon finds it among the scene's
// objects when its ammunition is set up, and none in a scene without one.

#include "platform/core/Component.h"
#include "platform/core/Event.h"

class WeaponLoadout : public engine::Component {
 public:
  // Refill the ammunition of every first-person weapon.
  engine::Event<> OnRefreshWeaponAmmo;
  // Refill the ammunition of the weapon in hand.
  engine::Event<> OnRefreshActiveWeaponAmmo;

  // The scene's loadout, or null.
  static WeaponLoadout* Find();
};
