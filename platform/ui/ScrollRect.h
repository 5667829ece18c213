#pragma once
// A scroll view: dragging moves its content inside the viewport (its own rect when it has no
// viewport). The drag callbacks are virtual so that a view built on it (a snapping carousel) can
// add to them. Moves are immediate: no inertia or elastic bounce, the content follows the finger
// and, when clamped, never leaves the viewport uncovered (or, smaller than it, never leaves it).
//
// The content is a child of the viewport.
//
// normalizedPosition: 0 shows the content's left / bottom edge, 1 its right / top edge.

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Rect.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/UIEvent.h"

namespace engine {

class RectTransform;

class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  enum class MovementType { Unrestricted, Clamped };

  ScrollRect() = default;
  // A copy takes the settings and references, and is not being dragged.
  ScrollRect(const ScrollRect& other)
      : Component(other),
        _content(other._content),
        _viewport(other._viewport),
        _horizontal(other._horizontal),
        _vertical(other._vertical),
        _movementType(other._movementType) {}

  UIEvent<Vector2> onValueChanged;

  RectTransform* content() const { return _content.get(); }
  void SetContent(RectTransform* content) { _content = Ref<RectTransform>(content); }
  RectTransform* viewport() const { return _viewport.get(); }
  void SetViewport(RectTransform* viewport) { _viewport = Ref<RectTransform>(viewport); }
  bool horizontal() const { return _horizontal; }
  void SetHorizontal(bool value) { _horizontal = value; }
  bool vertical() const { return _vertical; }
  void SetVertical(bool value) { _vertical = value; }
  MovementType movementType() const { return _movementType; }
  void SetMovementType(MovementType type) { _movementType = type; }
  bool dragging() const { return _dragging; }

  Vector2 normalizedPosition() const;
  void SetNormalizedPosition(const Vector2& position);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  float verticalNormalizedPosition() const { return normalizedPosition().y; }

  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;
  void OnDisable() override { _dragging = false; }
  void RemapReferences(const ObjectRemap& map) override;

 protected:
  // Moves the content to this anchored position (clamped as set) and tells the listeners.
  void SetContentAnchoredPosition(Vector2 position);

 private:
  RectTransform* viewRect() const;
  // The content's bounds and the viewport's, in the viewport's space.
  bool Bounds(Rect& content, Rect& view) const;

  Ref<RectTransform> _content;
  Ref<RectTransform> _viewport;
  bool _horizontal = true;
  bool _vertical = true;
  MovementType _movementType = MovementType::Clamped;
  bool _dragging = false;
  Vector2 _pointerStart{0.f};
  Vector2 _contentStart{0.f};
};

}  // namespace engine
