#pragma once
// Markers on a unit's template: an effect template's name, and an attachment point of the model
// ("LEFT_HAND", "RIGHT_HAND") that equipment is attached to.

#include <string>

#include "platform/core/Component.h"

namespace UniUnit {

class UnitItem : public engine::Component {
 public:
  std::string itemName;
};

class UnitItemPlacement : public engine::Component {
 public:
  std::string placement;
};

}  // namespace UniUnit
