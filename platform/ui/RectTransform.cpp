/*
 * Turns anchors, pivot, anchored position and size delta into a rectangle and a local position.
 * Sizes are computed on demand by SizeOf(), which climbs the parents without reading a transform,
 * while positions are written into the Transform by ApplyLocalPosition(). A setter stores its
 * value and calls Changed(), which refreshes the parents and then pushes the layout down the
 * subtree. World-space queries call Refresh() first, because they read those transforms.
 */
#include "platform/ui/RectTransform.h"

#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"

namespace engine {

namespace {

// The canvas this element is the rect of, when that canvas is a root one.
Canvas* RootCanvasOf(const RectTransform& rect) {
  Canvas* canvas = rect.GetComponent<Canvas>();
  return canvas != nullptr && canvas->isRootCanvas() ? canvas : nullptr;
}

// The size of an element's rect without touching any transform: it depends only on the layout
// values up the chain and the screen.
Vector2 SizeOf(const RectTransform& rect) {
  if (Canvas* canvas = RootCanvasOf(rect)) return Canvas::screenSize() / canvas->scaleFactor();
  // With no parent rect the size is just sizeDelta. Otherwise the anchors take a share of the
  // parent: width 400, anchors 0.25 to 0.75 and a delta of -20 give 400 * 0.5 - 20 = 180.
  Vector2 parentSize{0.f};
  if (RectTransform* parent = rect.parentRect()) parentSize = SizeOf(*parent);
  return parentSize * (rect.anchorMax() - rect.anchorMin()) + rect.sizeDelta();
}

}  // namespace

void RectTransform::SetAnchorMin(const Vector2& value) {
  _anchorMin = value;
  Changed();
}

void RectTransform::SetAnchorMax(const Vector2& value) {
  _anchorMax = value;
  Changed();
}

void RectTransform::SetAnchors(const Vector2& min, const Vector2& max) {
  _anchorMin = min;
  _anchorMax = max;
  Changed();
}

void RectTransform::SetPivot(const Vector2& value) {
  _pivot = value;
  Changed();
}

void RectTransform::SetAnchoredPosition(const Vector2& value) {
  _anchoredPosition = value;
  Changed();
}

void RectTransform::SetSizeDelta(const Vector2& value) {
  _sizeDelta = value;
  Changed();
}

void RectTransform::SetOffsetMin(const Vector2& value) {
  // Moves the lower-left corner and leaves offsetMax as it was: the size shrinks by the offset and
  // the pivot shifts by its share. With pivot 0.5, position 0 and size 100, setting -30 gives an
  // offset of 20, size 80 and position 10, so the corners are at -30 and 50.
  Vector2 offset = value - offsetMin();
  _sizeDelta -= offset;
  _anchoredPosition += offset * (Vector2(1.f) - _pivot);
  Changed();
}

void RectTransform::SetOffsetMax(const Vector2& value) {
  // The mirror case: the size grows by the offset and the position moves by the pivot's share,
  // which leaves offsetMin unchanged.
  Vector2 offset = value - offsetMax();
  _sizeDelta += offset;
  _anchoredPosition += offset * _pivot;
  Changed();
}

Rect RectTransform::rect() const {
  Vector2 size = SizeOf(*this);
  return Rect{-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y};
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
  Rect r = rect();
  return {Vector3{r.xMin(), r.yMin(), 0.f}, Vector3{r.xMin(), r.yMax(), 0.f}, Vector3{r.xMax(), r.yMax(), 0.f},
          Vector3{r.xMax(), r.yMin(), 0.f}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  Refresh();
  std::array<Vector3, 4> corners = GetLocalCorners();
  for (Vector3& corner : corners) corner = transform()->TransformPoint(corner);
  return corners;
}

// Looks at the direct parent only. A plain object in between ends the chain, and the element is
// then laid out as if it had no parent rect.
RectTransform* RectTransform::parentRect() const {
  Transform* parent = transform()->parent();
  return parent != nullptr ? parent->gameObject()->GetComponent<RectTransform>() : nullptr;
}

RectTransform* RectTransform::Ensure(GameObject& object) {
  if (auto* existing = object.GetComponent<RectTransform>()) return existing;
  return object.AddComponent<RectTransform>();
}

void RectTransform::ApplyLayout() {
  ApplyLocalPosition();
  for (Transform* child : transform()->children()) {
    if (auto* rect = child->gameObject()->GetComponent<RectTransform>()) rect->ApplyLayout();
  }
}

// Climbs to the top before writing, and leaves children alone; ApplyLayout() is the one that goes
// down.
void RectTransform::Refresh() const {
  if (RectTransform* parent = parentRect()) parent->Refresh();
  ApplyLocalPosition();
}

void RectTransform::Changed() {
  // Without an object there is no transform to drive, so the value is only stored.
  if (gameObject() == nullptr) return;
  if (RectTransform* parent = parentRect()) parent->Refresh();
  ApplyLayout();
}

void RectTransform::ApplyLocalPosition() const {
  if (Canvas* canvas = RootCanvasOf(*this)) {
    // A root canvas places its own rect, so the layout values here are not used for it.
    canvas->DriveRoot();
    return;
  }
  Vector2 position = _anchoredPosition;
  if (RectTransform* parent = parentRect()) {
    Vector2 parentSize = SizeOf(*parent);
    // The parent's local origin is its pivot, so its lower-left corner lies at minus pivot times
    // size. For width 400 and pivot 0.5 that is -200; with both anchors at 1 the reference point
    // is 200, and an anchored position of -10 gives x = 190.
    Vector2 parentMin = -parent->_pivot * parentSize;
    Vector2 anchorLow = parentMin + parentSize * _anchorMin;
    Vector2 anchorHigh = parentMin + parentSize * _anchorMax;
    position += anchorLow + (anchorHigh - anchorLow) * _pivot;
  }
  Vector3 local = transform()->localPosition();
  transform()->SetLocalPosition({position.x, position.y, local.z});
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                                              Vector2& localPoint) {
  rect.Refresh();
  const Transform* t = rect.transform();
  Vector3 normal = t->rotation() * math::Forward();
  Vector3 origin{screenPoint.x, screenPoint.y, 0.f};
  float facing = normal.z;  // dot((0, 0, 1), normal)
  if (std::abs(facing) < 1e-6f) return false;
  // Distance along z from the screen point to the rect's plane. For a rect parallel to the screen
  // it is simply the rect's z. The check above keeps a nearly edge-on plane from dividing by
  // almost zero.
  float along = glm::dot(t->position() - origin, normal) / facing;
  Vector3 local = t->InverseTransformPoint(origin + Vector3{0.f, 0.f, along});
  if (!math::Finite(local)) return false;
  localPoint = {local.x, local.y};
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, const Vector2& screenPoint) {
  Vector2 local;
  // The order matters: local is set only when the conversion succeeds.
  return ScreenPointToLocalPointInRectangle(rect, screenPoint, local) && rect.rect().Contains(local);
}

}  // namespace engine
