#pragma once
// The base of the on-screen touch controls (the look pad, the buttons, and the game's own
// joystick and buttons built on them): a UI component that takes pointer-down, drag and
// pointer-up events from the event system for one finger at a time.
//
// Frame view: the events are gathered as they come and handed over once a frame, at the first
// question of the frame and at the latest in the control's LateUpdate. Every question in a frame
// sees that one view: a press (or a release) shows in exactly one frame, and the drag delta is
// the finger's movement since the previous view. Events sent between frames are seen in the
// next frame.
//
// Extending: the event handlers are virtual (an override calls the base first to keep the
// state), and OnFrameView runs once at each hand-over with the frame's values in place.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/EventHandlers.h"

namespace engine {

class TouchControl : public Component, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler {
 public:
  TouchControl() = default;
  // A copy is not held by the original's finger.
  TouchControl(const TouchControl& other) : Component(other) {}

  // Held in this frame's view.
  bool isPressed() const;
  // Went down (up) since the previous frame's view; a tap between two frames shows both.
  bool pressedThisFrame() const;
  bool releasedThisFrame() const;
  // The finger's movement in this frame, in screen pixels; zero when not touched.
  Vector2 dragDelta() const;
  // Where the finger is (or was last), in screen pixels, as the events tell it.
  Vector2 pointerPosition() const { return _position; }
  // The finger holding the control, or -1.
  int pointerId() const { return _pointerId; }

  void OnPointerDown(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void LateUpdate() override { HandOver(); }
  // A control switched off lets go of its finger: nothing is left pressed.
  void OnDisable() override;

 protected:
  virtual void OnFrameView() {}
  // Makes this frame's view if it has not been made.
  void HandOver() const;

 private:
  // Gathered since the last view (taken by the view, which const questions make).
  mutable bool _pressEvent = false;
  mutable bool _releaseEvent = false;
  mutable Vector2 _moved{0.f};
  bool _down = false;
  int _pointerId = -1;
  Vector2 _position{0.f};
  // The frame's view.
  mutable int _viewFrame = -1;
  mutable bool _held = false;
  mutable bool _pressed = false;
  mutable bool _released = false;
  mutable Vector2 _delta{0.f};
};

}  // namespace engine
