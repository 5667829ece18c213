#pragma once
// The rectangle of a UI element, laid out in its parent's rectangle.
//
// A RectTransform is a component beside the object's Transform, not a kind of Transform: it owns
// the layout (anchors, pivot, anchored position, size delta) and drives the x and y of the
// Transform's local position from it (z, rotation and scale stay the Transform's). Setting a
// layout value moves this element and its children at once; the queries below bring the whole
// chain of parents up to date first, so a reparented element or a resized screen is seen without
// a frame step.
//
// Units: the root canvas's rectangle is the screen divided by the canvas's scale factor, and a
// screen-space canvas maps its rectangle onto the screen, so world x and y are screen pixels
// (origin bottom-left).

#include <array>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Rect.h"

namespace engine {

class GameObject;

class RectTransform final : public Component {
 public:
  Vector2 anchorMin() const { return _anchorMin; }
  Vector2 anchorMax() const { return _anchorMax; }
  Vector2 pivot() const { return _pivot; }
  Vector2 anchoredPosition() const { return _anchoredPosition; }
  Vector2 sizeDelta() const { return _sizeDelta; }
  void SetAnchorMin(const Vector2& value);
  void SetAnchorMax(const Vector2& value);
  void SetAnchors(const Vector2& min, const Vector2& max);
  void SetPivot(const Vector2& value);
  void SetAnchoredPosition(const Vector2& value);
  void SetSizeDelta(const Vector2& value);

  // The lower-left and upper-right corners relative to the anchors.
  Vector2 offsetMin() const { return _anchoredPosition - _sizeDelta * _pivot; }
  Vector2 offsetMax() const { return _anchoredPosition + _sizeDelta * (Vector2(1.f) - _pivot); }
  void SetOffsetMin(const Vector2& value);
  void SetOffsetMax(const Vector2& value);

  // The rectangle in this element's local space (the pivot is at the origin).
  Rect rect() const;
  // Corners in this element's local space and in world space, in the order bottom-left,
  // top-left, top-right, bottom-right.
  std::array<Vector3, 4> GetLocalCorners() const;
  std::array<Vector3, 4> GetWorldCorners() const;

  // The rect transform of the parent object, or null.
  RectTransform* parentRect() const;

  // The object's rect transform, added when it has none.
  static RectTransform* Ensure(GameObject& object);

  // Writes the layout of this element and of its subtree into their transforms.
  void ApplyLayout();
  // Brings this element and its parents up to date (parents first).
  void Refresh() const;

 private:
  friend class Canvas;
  void Changed();
  void ApplyLocalPosition() const;
  Vector2 ParentSize() const;

  Vector2 _anchorMin{0.5f};
  Vector2 _anchorMax{0.5f};
  Vector2 _pivot{0.5f};
  Vector2 _anchoredPosition{0.f};
  Vector2 _sizeDelta{100.f};
};

class RectTransformUtility {
 public:
  // The screen point as a point of the rectangle's local space, through its plane as a screen-space
  // canvas sees it (looking along +z). False when the plane is edge-on to the screen.
  static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                                 Vector2& localPoint);
  static bool RectangleContainsScreenPoint(const RectTransform& rect, const Vector2& screenPoint);
  // Where a world point shows on the screen (a screen-space canvas: its x and y).
  static Vector2 WorldToScreenPoint(const Vector3& world) { return {world.x, world.y}; }
};

}  // namespace engine
