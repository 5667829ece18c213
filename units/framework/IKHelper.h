#pragma once
// Marks a transform of a skin template as one part of the aiming chain, so that the unit's aiming
// handler finds it without knowing the skin's bone names.

#include <cstdint>

#include "platform/core/Component.h"

namespace UniUnit {

enum class IKHelperType : std::int32_t {
  AimTarget = 0,
  AimRotator = 1,
  AimTransform = 2,
  BaseBone = 3,
  BaseBone2 = 4,
  AimBone = 5,
};

class IKHelper final : public engine::Component {
 public:
  IKHelperType type = IKHelperType::AimTarget;
};

}  // namespace UniUnit
