/*
 * Turns the pointer events of one finger into held, toggle, pulse and movement values. The pointer
 * handlers record the finger's state and position; OnFrameView then derives the pulses, the
 * movement, the alpha and, for a Dynamic button, the position. OnPress, OnRelease and MoveInput
 * call HandOver() before they read those frame values, while the held and toggle states are read
 * directly.
 */
#include "player/GUIButton.h"

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

using engine::RectTransform;
using engine::RectTransformUtility;
using engine::Vector2;
using engine::Vector3;

void GUIButton::Start() {
  canvasGroup = GetComponent<engine::CanvasGroup>();
  if (engine::CanvasGroup* group = canvasGroup.get()) group->SetAlpha(defaultAlpha);
  rect = GetComponent<RectTransform>();
  if (RectTransform* r = rect.get()) defaultPos = r->anchoredPosition();
}

bool GUIButton::OnPress() const {
  HandOver();
  return _clicked;
}

bool GUIButton::OnRelease() const {
  HandOver();
  return _released;
}

Vector2 GUIButton::MoveInput() const {
  HandOver();
  return touchInput;
}

void GUIButton::OnPointerDown(engine::PointerEventData& eventData) {
  // Read before the base call, which may take the finger: afterwards a new hold and an old one
  // would look alike.
  bool wasHeld = pointerId() >= 0;
  TouchControl::OnPointerDown(eventData);
  if (wasHeld || pointerId() != eventData.pointerId) return;  // another finger holds it
  eventData.Use();
  _isPressed = true;
  _toggle = !_toggle;
  // Both points start at the touch, so the movement does not include the jump from where the last
  // hold ended.
  prevDelta = eventData.position;
  dragInput = eventData.position;
}

void GUIButton::OnDrag(engine::PointerEventData& eventData) {
  if (!_isPressed || pointerId() != eventData.pointerId) return;
  TouchControl::OnDrag(eventData);
  eventData.Use();
  dragInput = eventData.position;
}

void GUIButton::OnPointerUp(engine::PointerEventData& eventData) {
  bool mine = _isPressed && pointerId() == eventData.pointerId;
  TouchControl::OnPointerUp(eventData);
  if (!mine) return;
  touchInput = Vector2(0.f);
  _isPressed = false;
}

void GUIButton::OnDisable() {
  TouchControl::OnDisable();
  _isPressed = false;
  touchInput = Vector2(0.f);
  // With both points equal, the next frame view finds no leftover movement.
  prevDelta = dragInput;
}

void GUIButton::OnFrameView() {
  // The press and release pulses are the frame view's own: each holds for exactly one frame.
  _clicked = pressedThisFrame();
  _released = releasedThisFrame();
  // A finger that went from (100, 200) to (112, 197) since the last view gives (12, -3).
  touchInput = dragInput - prevDelta;
  prevDelta = dragInput;

  if (engine::CanvasGroup* group = canvasGroup.get()) {
    // A pressed button that is not Interactable takes neither branch and keeps the alpha it has.
    if (!_isPressed) {
      group->SetAlpha(defaultAlpha);
    } else if (Interactable) {
      group->SetAlpha(activeAlpha);
    }
  }

  if (!Dynamic) return;
  RectTransform* own = rect.get();
  if (own == nullptr) return;
  if (!_isPressed) {
    own->SetAnchoredPosition(defaultPos);
    return;
  }
  engine::Canvas* canvas = myCanvas.get();
  RectTransform* canvasRect = canvas != nullptr ? canvas->GetComponent<RectTransform>() : nullptr;
  if (canvasRect == nullptr) return;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*canvasRect, dragInput, targetPos)) return;
  // The canvas's point in the world, then the button's pivot moved onto it.
  Vector3 world = canvas->transform()->TransformPoint(Vector3(targetPos, 0.f));
  Vector2 local(0.f);
  // The point is measured from the button's own pivot: an anchored position of (50, 20) and a
  // local point of (8, -3) give (58, 17).
  if (RectTransformUtility::ScreenPointToLocalPointInRectangle(*own, RectTransformUtility::WorldToScreenPoint(world),
                                                               local)) {
    own->SetAnchoredPosition(own->anchoredPosition() + local);
  }
}

void GUIButton::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(myCanvas);
  map.Remap(canvasGroup);
  map.Remap(rect);
}
