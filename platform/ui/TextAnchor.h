#pragma once
// Where content sits in a rect: a text's alignment, a layout group's child alignment.

#include <cstdint>

#include "platform/core/Math.h"

namespace engine {

enum class TextAnchor : std::uint8_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

// The anchor as a fraction of the free space: x from the left, y from the top.
inline Vector2 AnchorFraction(TextAnchor anchor) {
  auto index = static_cast<int>(anchor);
  return {static_cast<float>(index % 3) * 0.5f, static_cast<float>(index / 3) * 0.5f};
}

}  // namespace engine
