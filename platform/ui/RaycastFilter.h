#pragma once
// A component beside a graphic that decides, per point, whether a ray may hit that graphic: the
// event system skips the graphic where any enabled filter on its object says no.

#include "platform/core/Math.h"

namespace engine {

class ICanvasRaycastFilter {
 public:
  virtual ~ICanvasRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(const Vector2& screenPoint) const = 0;
};

}  // namespace engine
