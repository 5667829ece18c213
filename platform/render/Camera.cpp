/*
 * Maps points between world, viewport and screen space for a camera, and turns viewport or screen
 * points into rays. The screen conversions only scale by the pixel size and hand over to the
 * viewport ones, which all take the view's size from HalfExtent. Depth along the camera's forward
 * axis travels in z, unscaled, so a point can be taken there and back. Enabling and disabling a
 * camera moves it in and out of the live registry that main() searches.
 */
#include "platform/render/Camera.h"

#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"

namespace engine {
namespace {

constexpr float kMinDepth = 1e-6f;

// Keeps the sign, so a point just behind the camera stays behind it; zero itself becomes
// +kMinDepth.
float AwayFromZero(float z) {
  if (std::fabs(z) >= kMinDepth) return z;
  return z < 0.f ? -kMinDepth : kMinDepth;
}

std::string OwnerName(const Component& c) { return c.gameObject() != nullptr ? c.gameObject()->name() : std::string(); }

}  // namespace

Camera* Camera::main() {
  for (Camera* camera : LiveRegistry<Camera>::All()) {
    if (camera->CompareTag("MainCamera")) return camera;
  }
  return nullptr;
}

void Camera::OnEnable() { LiveRegistry<Camera>::Join(this); }

void Camera::OnDisable() { LiveRegistry<Camera>::Leave(this); }

void Camera::SetFieldOfView(float degrees) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(degrees > 0.f && degrees < 180.f)) {
    Debug::LogError(Format("Camera {0}: field of view {1} refused", OwnerName(*this), degrees), this);
    return;
  }
  _fieldOfView = degrees;
}

void Camera::SetOrthographicSize(float size) {
  if (!(size > 0.f) || !std::isfinite(size)) {
    Debug::LogError(Format("Camera {0}: orthographic size {1} refused", OwnerName(*this), size), this);
    return;
  }
  _orthographicSize = size;
}

void Camera::SetPixelSize(int width, int height) {
  if (width <= 0 || height <= 0) {
    Debug::LogError(Format("Camera {0}: pixel size {1}x{2} refused", OwnerName(*this), width, height), this);
    return;
  }
  _pixelWidth = width;
  _pixelHeight = height;
}

// In perspective this is the half size at depth 1, to be multiplied by the depth: 90 degrees at
// aspect 2 gives {2, 1}. In orthographic mode it holds at any depth.
Vector2 Camera::HalfExtent() const {
  float halfHeight = _orthographic ? _orthographicSize : std::tan(_fieldOfView * 0.5f * math::Deg2Rad);
  return {halfHeight * aspect(), halfHeight};
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  const Transform* t = transform();
  Vector3 local = glm::inverse(t->rotation()) * (world - t->position());
  Vector2 half = HalfExtent();
  // With a half extent of 1, local (1, 0, 2) in perspective has scale 0.5 and lands at viewport x
  // 0.75.
  float scale = _orthographic ? 1.f : 1.f / AwayFromZero(local.z);
  return {0.5f + 0.5f * local.x * scale / half.x, 0.5f + 0.5f * local.y * scale / half.y, local.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
  Vector2 half = HalfExtent();
  float scale = _orthographic ? 1.f : viewport.z;
  Vector3 local{(viewport.x * 2.f - 1.f) * half.x * scale, (viewport.y * 2.f - 1.f) * half.y * scale, viewport.z};
  const Transform* t = transform();
  return t->position() + t->rotation() * local;
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& screen) const {
  return {screen.x / static_cast<float>(_pixelWidth), screen.y / static_cast<float>(_pixelHeight), screen.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& viewport) const {
  return {viewport.x * static_cast<float>(_pixelWidth), viewport.y * static_cast<float>(_pixelHeight), viewport.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

CameraRay Camera::ViewportPointToRay(const Vector3& viewport) const {
  const Transform* t = transform();
  if (_orthographic) {
    Vector3 origin = ViewportToWorldPoint({viewport.x, viewport.y, _near});
    return {origin, t->forward()};
  }
  // Any positive depth gives the same direction; at depth 0 every viewport point would collapse
  // onto the camera's position.
  Vector3 through = ViewportToWorldPoint({viewport.x, viewport.y, 1.f});
  return {t->position(), math::Normalized(through - t->position())};
}

CameraRay Camera::ScreenPointToRay(const Vector3& screen) const {
  return ViewportPointToRay(ScreenToViewportPoint(screen));
}

}  // namespace engine
