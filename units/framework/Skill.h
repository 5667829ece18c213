#pragma once
// The base of every skill of a component unit: a component on the unit's scripts root, linked by
// its name to its section of the unit's document and to the remote calls.

#include <string>

#include "platform/core/Component.h"

namespace UniUnit {

class Skill : public engine::Component {
 public:
  std::string skillName;
};

}  // namespace UniUnit
