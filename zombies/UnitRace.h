#pragma once
// A race equips a freshly spawned skin-template unit for its network role. The unit calls
// InitServerUnit once on the server at spawn and InitClientUnit once on every client when the
// client starts the unit's networked object; a host runs both on the same object. Races are
// stateless assets shared by every unit of their types: each call works on the unit it is given.

#include <string>

#include "platform/core/Object.h"

class UnitV1;
class UnitTypeV1;

class UnitRace : public engine::Object {
 public:
  // The first race made installs the unit type's set-up hooks, which call the unit's race.
  explicit UnitRace(std::string name);

  virtual void InitServerUnit(UnitV1& unit, UnitTypeV1& type) = 0;
  virtual void InitClientUnit(UnitV1& unit, UnitTypeV1& type) = 0;
};
