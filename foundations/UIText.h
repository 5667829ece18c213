#pragma once
// A text label of the user interface. The engine has no UI layer yet; until it has, this holds
// the shown text so that the game's components can set it.

#include <string>

#include "platform/core/Component.h"

class UIText : public engine::Component {
 public:
  std::string text;
};
