#pragma once
// The monsters race: the standard race, and on clients the melee animator driver (bound to the
// unit state's attack and scream messages) and the contact attacks on the local player.

#include "zombies/StandardRace.h"

class MonstersRace : public StandardRace {
 public:
  using StandardRace::StandardRace;

  void InitServerUnit(UnitV1& unit, UnitTypeV1& type) override;
  void InitClientUnit(UnitV1& unit, UnitTypeV1& type) override;
};
