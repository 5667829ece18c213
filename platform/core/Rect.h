#pragma once
// An axis-aligned rectangle: its lower-left corner and its size, as the engine's Rect.

#include "platform/core/Math.h"

namespace engine {

struct Rect {
  float x = 0.f, y = 0.f, width = 0.f, height = 0.f;

  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 min() const { return {x, y}; }
  Vector2 max() const { return {x + width, y + height}; }
  Vector2 size() const { return {width, height}; }
  Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges included, so that a point on the border of two touching rects hits both.
  bool Contains(const Vector2& p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  bool operator==(const Rect&) const = default;
};

}  // namespace engine
