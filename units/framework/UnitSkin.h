#pragma once
// The root of a skin template: the unit's visible body, found by its name.

#include <string>

#include "platform/core/Component.h"

namespace UniUnit {

class UnitSkin : public engine::Component {
 public:
  std::string skinName;
};

}  // namespace UniUnit
