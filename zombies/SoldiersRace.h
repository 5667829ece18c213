#pragma once
// The soldiers race: allied soldiers. Besides the standard race, each client shows the soldier
// through a person observer fed by the unit state and a soldier view holding a third-person
// weapon in the soldier's right hand; a respawned soldier is put at its last synchronised pose.
//
// A weapon name the weapon registry lacks leaves the soldier unarmed (weapon id 0, nothing
// logged); a missing hand bone logs "<hand> not found".

#include <string>
#include <string_view>

#include "player/ThirdPersonWeaponController.h"
#include "zombies/StandardRace.h"

class SoldiersRace : public StandardRace {
 public:
  using StandardRace::StandardRace;

  void InitServerUnit(UnitV1& unit, UnitTypeV1& type) override;
  void InitClientUnit(UnitV1& unit, UnitTypeV1& type) override;

  // A copy of the named weapon template in the unit's hand, or null.
  ThirdPersonWeaponController* TakeWeapon(UnitV1& unit, std::string_view weaponName) const;

  std::string RightHandName = "Hand_Right_jnt";  // the bone that holds the weapon
};
