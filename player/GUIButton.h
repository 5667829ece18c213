#pragma once
// An on-screen button of the match HUD (the zoom button): held, a one-frame pulse on press and on
// release, a toggle that flips at every press, and the finger's movement over the last frame.
// Its canvas group shows defaultAlpha released and activeAlpha pressed. A Dynamic button follows
// the finger while held and goes back to its place when released.
//
// Pointer events arrive from the UI event system for one finger at a time; the per-frame values
// are worked out once a frame, when the frame's view is made (see engine::TouchControl).

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/input/TouchControl.h"

namespace engine {
class Canvas;
class CanvasGroup;
class RectTransform;
}  // namespace engine

class GUIButton : public engine::TouchControl {
 public:
  // The canvas the button follows the finger on (Dynamic only).
  engine::Ref<engine::Canvas> myCanvas;
  float defaultAlpha = 0.5f;
  float activeAlpha = 1.f;
  // A pressed button shows activeAlpha only when set.
  bool Interactable = true;
  bool Dynamic = false;

  bool IsPressed() const { return _isPressed; }
  // True in the one frame after a press (a release).
  bool OnPress() const;
  bool OnRelease() const;
  bool Toggle() const { return _toggle; }
  void ToggleSwitch(bool state) { _toggle = state; }
  // The pointer's movement in the last frame, in screen pixels.
  engine::Vector2 MoveInput() const;

  void Start() override;
  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
  // Switched off while held, it is left released (its toggle stays).
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  void OnFrameView() override;

 private:
  bool _isPressed = false;
  bool _toggle = false;
  bool _clicked = false;
  bool _released = false;
  engine::Ref<engine::CanvasGroup> canvasGroup;
  // The pointer's movement over the last frame (kept as a distance, not a speed, so that a frame
  // of no time divides nothing).
  engine::Vector2 touchInput{0.f};
  engine::Vector2 prevDelta{0.f};
  engine::Vector2 dragInput{0.f};
  engine::Vector2 defaultPos{0.f};
  engine::Vector2 targetPos{0.f};
  engine::Ref<engine::RectTransform> rect;
};
