#include "zombies/UnitRace.h"

#include <utility>

#include "zombies/UnitTypeV1.h"

UnitRace::UnitRace(std::string name) : Object(std::move(name)) {
  // The type layer cannot see the races, so it calls them through these hooks.
  if (!UnitTypeV1::InitServerUnit) {
    UnitTypeV1::InitServerUnit = [](UnitRace& race, UnitV1& unit, UnitTypeV1& type) {
      race.InitServerUnit(unit, type);
    };
  }
  if (!UnitTypeV1::InitClientUnit) {
    UnitTypeV1::InitClientUnit = [](UnitRace& race, UnitV1& unit, UnitTypeV1& type) {
      race.InitClientUnit(unit, type);
    };
  }
}
