/*
 * Pointer handlers write pending state, and HandOver turns it into the view that the questions
 * read, then empties the edges and the movement. TouchButton adds its toggle on top of the base's
 * press handling.
 */
#include "platform/input/TouchControl.h"

#include "platform/core/Engine.h"
#include "platform/input/TouchButton.h"

namespace engine {

bool TouchControl::isPressed() const {
  HandOver();
  return _held;
}

bool TouchControl::pressedThisFrame() const {
  HandOver();
  return _pressed;
}

bool TouchControl::releasedThisFrame() const {
  HandOver();
  return _released;
}

Vector2 TouchControl::dragDelta() const {
  HandOver();
  return _delta;
}

void TouchControl::OnPointerDown(PointerEventData& eventData) {
  if (_down || eventData.button != InputButton::Left) return;  // one finger at a time
  eventData.Use();
  _down = true;
  _pointerId = eventData.pointerId;
  _position = eventData.position;
  _pressEvent = true;
}

void TouchControl::OnDrag(PointerEventData& eventData) {
  if (!_down || eventData.pointerId != _pointerId) return;
  eventData.Use();
  // Summed over the drag events, since several may come between two views.
  _moved += eventData.position - _position;
  _position = eventData.position;
}

void TouchControl::OnPointerUp(PointerEventData& eventData) {
  if (!_down || eventData.pointerId != _pointerId) return;
  _down = false;
  _pointerId = -1;
  _releaseEvent = true;
}

// Clears the view as well as the pending state, so no release is reported for a press cut off
// here.
void TouchControl::OnDisable() {
  _down = false;
  _pointerId = -1;
  _pressEvent = _releaseEvent = false;
  _moved = Vector2(0.f);
  _held = _pressed = _released = false;
  _delta = Vector2(0.f);
}

void TouchControl::HandOver() const {
  int frame = Time::frameCount();
  if (_viewFrame == frame) return;
  // Set before the hook runs, so an OnFrameView that asks isPressed() or dragDelta() returns here
  // early instead of recursing.
  _viewFrame = frame;
  // A tap that began and ended since the last view gives held false with pressed and released both
  // true.
  _held = _down;
  _pressed = _pressEvent;
  _released = _releaseEvent;
  // Movement before a release in the same frame still counts.
  _delta = (_down || _releaseEvent) ? _moved : Vector2(0.f);
  _pressEvent = _releaseEvent = false;
  _moved = Vector2(0.f);
  // The view is made from const questions; the hook belongs to the control itself.
  const_cast<TouchControl*>(this)->OnFrameView();
}

void TouchButton::OnPointerDown(PointerEventData& eventData) {
  // Read before the base call, which stores the new finger's id; afterwards a fresh press could
  // not be told from a finger already holding the button.
  bool wasDown = pointerId() >= 0;
  TouchControl::OnPointerDown(eventData);
  if (!wasDown && pointerId() == eventData.pointerId) _toggle = !_toggle;
}

}  // namespace engine
