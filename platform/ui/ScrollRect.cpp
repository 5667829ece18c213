/*
 * Moves a content rect under a viewport by changing its anchored position. OnBeginDrag() records
 * the pointer and content positions, and OnDrag() adds the pointer's travel to that start. Drags
 * and SetNormalizedPosition() both end in SetContentAnchoredPosition(), which applies the axis
 * locks and the clamp and then notifies. Bounds() supplies the measurements, in the viewport's
 * local space, for the clamp and the normalized position.
 */
#include "platform/ui/ScrollRect.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace engine {

void ScrollRect::RemapReferences(const ObjectRemap& map) {
  map.Remap(_content);
  map.Remap(_viewport);
}

RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* view = _viewport.get()) return view;
  return GetComponent<RectTransform>();
}

bool ScrollRect::Bounds(Rect& content, Rect& view) const {
  RectTransform* contentRect = _content.get();
  RectTransform* viewRectangle = viewRect();
  if (contentRect == nullptr || viewRectangle == nullptr) return false;
  view = viewRectangle->rect();
  // The corners are converted through the viewport's transform, which must be up to date; rect()
  // above does not depend on it.
  viewRectangle->Refresh();
  Vector2 low{0.f}, high{0.f};
  bool first = true;
  for (const Vector3& corner : contentRect->GetWorldCorners()) {
    Vector3 local = viewRectangle->transform()->InverseTransformPoint(corner);
    Vector2 p{local.x, local.y};
    // The first corner seeds both limits, otherwise the zero point would count as part of the
    // content. Taking all four corners gives an upright box even for rotated content.
    low = first ? p : glm::min(low, p);
    high = first ? p : glm::max(high, p);
    first = false;
  }
  content = Rect{low.x, low.y, high.x - low.x, high.y - low.y};
  return true;
}

Vector2 ScrollRect::normalizedPosition() const {
  Rect content, view;
  if (!Bounds(content, view)) return Vector2(0.f);
  Vector2 result{0.f};
  for (int axis = 0; axis < 2; ++axis) {
    float hidden = content.size()[axis] - view.size()[axis];
    // Content that fits has nothing hidden to divide by, so the result is one of the two ends.
    if (hidden <= 0.f) {
      result[axis] = view.min()[axis] > content.min()[axis] ? 1.f : 0.f;
    } else {
      // For a view from -50 to 50 and content 300 wide starting at -150, 200 is hidden and the
      // result is (-50 + 150) / 200 = 0.5.
      result[axis] = (view.min()[axis] - content.min()[axis]) / hidden;
    }
  }
  return result;
}

void ScrollRect::SetNormalizedPosition(const Vector2& position) {
  Rect content, view;
  if (!Bounds(content, view)) return;
  Vector2 offset{0.f};
  for (int axis = 0; axis < 2; ++axis) {
    float hidden = content.size()[axis] - view.size()[axis];
    // The reverse of normalizedPosition(): in the same example 0.25 gives a target of -50 - 50 =
    // -100, so the content moves by 50.
    float target = view.min()[axis] - std::clamp(position[axis], 0.f, 1.f) * hidden;
    offset[axis] = target - content.min()[axis];
  }
  SetContentAnchoredPosition(_content->anchoredPosition() + offset);
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left || !isActiveAndEnabled() || _content.get() == nullptr) return;
  RectTransform* view = viewRect();
  // From where the finger went down, so that the distance before the drag began is not lost.
  if (view == nullptr ||
      !RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, eventData.pressPosition, _pointerStart)) {
    return;
  }
  _contentStart = _content->anchoredPosition();
  _dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
  if (!_dragging || eventData.button != InputButton::Left || !isActiveAndEnabled() || _content.get() == nullptr) {
    return;
  }
  Vector2 pointer;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*viewRect(), eventData.position, pointer)) return;
  // Measured from the start of the drag, not from the last event, so movement lost to the clamp
  // does not build up and the content stays in step with the pointer.
  Vector2 position = _contentStart + (pointer - _pointerStart);
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left) return;
  _dragging = false;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
  RectTransform* content = _content.get();
  if (content == nullptr) return;
  Vector2 current = content->anchoredPosition();
  if (!_horizontal) position.x = current.x;
  if (!_vertical) position.y = current.y;
  if (_movementType == MovementType::Clamped) {
    // Placed at the wanted position first, so that Bounds() can measure where the content would
    // land; the correction follows from that.
    content->SetAnchoredPosition(position);
    Rect bounds, view;
    if (Bounds(bounds, view)) {
      for (int axis = 0; axis < 2; ++axis) {
        float size = bounds.size()[axis];
        float viewLow = view.min()[axis];
        float viewHigh = view.max()[axis];
        // The range allowed for the content's low edge. With a view from -50 to 50, a size of 300
        // allows -250 to -50, so a low edge at -20 is moved by -30. A size of 40 allows -50 to 10.
        float low = size >= viewHigh - viewLow ? viewHigh - size : viewLow;
        float high = size >= viewHigh - viewLow ? viewLow : viewHigh - size;
        float min = bounds.min()[axis];
        position[axis] += std::clamp(min, low, high) - min;
      }
    }
  }
  content->SetAnchoredPosition(position);
  // Compared with the position before the trial move, so pushing against an edge without effect
  // stays silent.
  if (position != current) onValueChanged.Invoke(normalizedPosition());
}

}  // namespace engine
