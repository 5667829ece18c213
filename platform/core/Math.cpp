/*
 * Converts between Euler angles and quaternions, and measures and normalises vectors with guards
 * for zero-length input.
 */
#include "platform/core/Math.h"

#include <algorithm>
#include <cmath>

namespace engine::math {

Quaternion Euler(const Vector3& degrees) {
  Vector3 r = degrees * Deg2Rad;
  Quaternion qx = glm::angleAxis(r.x, Right());
  Quaternion qy = glm::angleAxis(r.y, Up());
  Quaternion qz = glm::angleAxis(r.z, Forward());
  return qy * qx * qz;
}

namespace {
float Wrap360(float degrees) {
  float w = std::fmod(degrees, 360.f);
  if (w < 0.f) w += 360.f;
  // A tiny negative such as -1e-6 plus 360 rounds to exactly 360 in float, which is outside the
  // range, so it becomes 0.
  return w >= 360.f ? 0.f : w;
}
}  // namespace

Vector3 EulerAngles(const Quaternion& q) {
  // Decomposes R = Ry * Rx * Rz.
  glm::mat3 m = glm::mat3_cast(q);
  // m[col][row]; R(1,2) = -sin(x)
  float sx = -m[2][1];
  // Rounding can push the sine just past 1, where asin gives NaN.
  sx = std::clamp(sx, -1.f, 1.f);
  float x = std::asin(sx);
  float y, z;
  // Above 0.9999, when x is within about 0.8 degrees of a right angle, cos(x) is so small that
  // both atan2 calls would work on rounding noise.
  if (std::abs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: put the whole turn into y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.f;
  }
  return {Wrap360(x * Rad2Deg), Wrap360(y * Rad2Deg), Wrap360(z * Rad2Deg)};
}

float Angle(const Vector3& from, const Vector3& to) {
  float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (denom < 1e-15f) return 0.f;
  float c = std::clamp(glm::dot(from, to) / denom, -1.f, 1.f);
  return std::acos(c) * Rad2Deg;
}

Vector3 Normalized(const Vector3& v) {
  float len = glm::length(v);
  return len > 1e-5f ? v / len : Vector3{0.f};
}

}  // namespace engine::math
