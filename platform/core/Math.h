#pragma once
// Vectors, quaternions and colours of the engine, on glm. Rotations follow the engine's
// conventions: forward is +z, up is +y, Euler angles in degrees applied z, then x, then y.

#include <cmath>
#include <limits>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4x4 = glm::mat4;

struct Color {
  float r = 0.f, g = 0.f, b = 0.f, a = 1.f;
  bool operator==(const Color&) const = default;
};

namespace math {
inline constexpr float Deg2Rad = 0.017453292f;
inline constexpr float Rad2Deg = 57.29578f;

inline Vector3 Forward() { return {0.f, 0.f, 1.f}; }
inline Vector3 Up() { return {0.f, 1.f, 0.f}; }
inline Vector3 Right() { return {1.f, 0.f, 0.f}; }
inline Quaternion Identity() { return {1.f, 0.f, 0.f, 0.f}; }

// Rotation by Euler angles in degrees: z first, then x, then y.
Quaternion Euler(const Vector3& degrees);
inline Quaternion Euler(float x, float y, float z) { return Euler(Vector3{x, y, z}); }
// Euler angles in degrees, each in [0, 360), such that Euler(EulerAngles(q)) == q.
Vector3 EulerAngles(const Quaternion& rotation);
// Angle in degrees between two directions.
float Angle(const Vector3& from, const Vector3& to);
// Normalised vector, or zero for a vector too short to normalise.
Vector3 Normalized(const Vector3& v);
// True when no component is a NaN or an infinity: values from outside are checked with it.
inline bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// True when the value's whole part is an int, so that converting it to int is defined (NaN and
// infinities are not).
inline bool FitsInt(double value) { return value >= -2147483648.0 && value < 2147483648.0; }
// a + b, held at the int range instead of overflowing.
inline int SaturatingAdd(int a, int b) {
  int sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}
}  // namespace math

}  // namespace engine
