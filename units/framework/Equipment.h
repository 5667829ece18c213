#pragma once
// The base of what a component unit carries in its hands: a piece of its template instantiated
// from the unit's equipment list and attached to a named placement.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace UniUnit {

class Unit;

class Equipment : public engine::Component {
 public:
  std::string nameId;
  // `config` is the equipment's entry of the unit's document, or null.
  virtual void Init(Unit* unit, const nlohmann::json* /*config*/) { _unit = unit; }

 protected:
  engine::Ref<Unit> _unit;
};

}  // namespace UniUnit
