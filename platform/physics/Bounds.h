/*
 * Stores a box as centre and half size, so overlap tests compare centre distances with extents,
 * and converts to corners to grow it.
 */
#pragma once
// Axis-aligned boxes and rays in world space.

#include <algorithm>

#include "platform/core/Math.h"

namespace engine {

struct Bounds {
  Vector3 center{0.f};
  Vector3 extents{0.f};  // half the size on each axis, metres, >= 0

  static Bounds FromMinMax(const Vector3& min, const Vector3& max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  Vector3 size() const { return extents * 2.f; }
  bool Contains(const Vector3& point) const {
    Vector3 d = glm::abs(point - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
  }
  bool Intersects(const Bounds& other) const {
    // Touching counts: centres 3 apart with extents 1 and 2 still intersect.
    Vector3 d = glm::abs(other.center - center);
    Vector3 reach = extents + other.extents;
    return d.x <= reach.x && d.y <= reach.y && d.z <= reach.z;
  }
  // A default box is the point at the origin, which stays inside: adding (4, 0, 0) gives centre x
  // 2 and extent 2.
  void Encapsulate(const Vector3& point) { *this = FromMinMax(glm::min(min(), point), glm::max(max(), point)); }
};

struct Ray {
  Vector3 origin{0.f};
  Vector3 direction = math::Forward();  // unit length
  Ray() = default;
  // `towards` is a direction, not a target point; unit length makes GetPoint's argument a true
  // distance.
  Ray(const Vector3& from, const Vector3& towards) : origin(from), direction(math::Normalized(towards)) {}
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace engine
