#pragma once
// A set of animation clips that replaces a controller's placeholders, found by asset name.

#include "platform/core/Object.h"

namespace UniUnit {

class UnitAnimationsPack : public engine::Object {
 public:
  using Object::Object;
};

}  // namespace UniUnit
