#pragma once
// A camera as data: what it would show and how world points map to its screen. Nothing is drawn.
//
// Conventions (those of platform/core/Math.h): the camera looks along its transform's +z with +y
// up. Screen points are in pixels from the bottom left, viewport points in [0, 1] over the view;
// the z of either is the distance in front of the camera along its forward axis (negative
// behind it). The camera's pose is its transform's position and rotation; scale plays no part.
// A point in the camera's own plane (depth 0) of a perspective camera maps as if it lay a hair
// in front of it: far off the screen, never NaN.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

// A ray from a screen point into the world (direction of unit length).
struct CameraRay {
  Vector3 origin{0.f};
  Vector3 direction{0.f, 0.f, 1.f};
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
 public:
  // The main camera: the first enabled camera (in the order they were enabled) whose object is
  // tagged "MainCamera"; null when there is none. An untagged camera never counts.
  static Camera* main();

  float depth() const { return _depth; }
  void SetDepth(float depth) { _depth = depth; }
  // Vertical field of view in degrees, in (0, 180): other values are refused with an error line.
  float fieldOfView() const { return _fieldOfView; }
  void SetFieldOfView(float degrees);
  bool orthographic() const { return _orthographic; }
  void SetOrthographic(bool orthographic) { _orthographic = orthographic; }
  // Half the view's height in world units when orthographic; above 0.
  float orthographicSize() const { return _orthographicSize; }
  void SetOrthographicSize(float size);
  float nearClipPlane() const { return _near; }
  void SetNearClipPlane(float distance) { _near = distance; }
  float farClipPlane() const { return _far; }
  void SetFarClipPlane(float distance) { _far = distance; }
  // The size of the screen it renders to, in pixels (1920 by 1080 until set); both above 0.
  int pixelWidth() const { return _pixelWidth; }
  int pixelHeight() const { return _pixelHeight; }
  void SetPixelSize(int width, int height);
  float aspect() const { return static_cast<float>(_pixelWidth) / static_cast<float>(_pixelHeight); }

  Vector3 WorldToViewportPoint(const Vector3& world) const;
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  // The world point at screen or viewport (x, y) and distance z in front of the camera.
  Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  // From the camera (perspective) or from the near plane's point (orthographic) through the
  // screen point, along the view.
  CameraRay ScreenPointToRay(const Vector3& screen) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  Vector3 ScreenToViewportPoint(const Vector3& screen) const;
  Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
  CameraRay ViewportPointToRay(const Vector3& viewport) const;
  // Half the view's width and height at distance 1 (perspective) or in world units (orthographic).
  Vector2 HalfExtent() const;

  float _depth = 0.f;
  float _fieldOfView = 60.f;
  bool _orthographic = false;
  float _orthographicSize = 5.f;
  float _near = 0.3f;
  float _far = 1000.f;
  int _pixelWidth = 1920;
  int _pixelHeight = 1080;
};

}  // namespace engine
