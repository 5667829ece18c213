#pragma once
// The floating move joystick of the match HUD: a ring (joystickBase) and a knob (stick) that jump
// to where the finger touches and follow its drag within dragRadius canvas units. Coordinates()
// is the knob's deflection: growing linearly to length 1 inside the radius, a unit vector at the
// rim, zero right after a press until the first drag.
//
// On the desktop (DesktopGUIActivator present) the "Horizontal"/"Vertical" axes move the visible
// knob each frame, so keyboard and gamepad movement flows through Coordinates() like a touch; the
// joystick hides shortly after the keys are released.
//
// Clear() asks for a reset of ring and knob, carried out at the next physics step.

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/input/TouchControl.h"
#include "platform/ui/UIEvent.h"

namespace engine {
class RectTransform;
class Transform;
}  // namespace engine

class GUIJoystick : public engine::TouchControl {
 public:
  // Ring and knob, each with an image; set when the HUD is built.
  engine::Ref<engine::RectTransform> joystickBase;
  engine::Ref<engine::RectTransform> stick;
  // The knob's travel in canvas units; a value that is not above 0 reads as the default.
  float dragRadius = 65.f;
  // Hide ring and knob while the joystick is not held.
  bool HideOnRelease = false;

  // Listeners are not copied with the joystick: a clone of the HUD binds its own.
  engine::UIEvent<GUIJoystick*, engine::Vector2> OnStartJoystickMovement;
  engine::UIEvent<GUIJoystick*, engine::Vector2> OnJoystickMovement;
  engine::UIEvent<GUIJoystick*> OnEndJoystickMovement;

  engine::Vector2 Coordinates() const;
  // (Coordinates.x, 0, Coordinates.y).
  engine::Vector3 MoveInput() const;
  void Clear() { _returnHandle = true; }
  bool IsPressed() const { return pressed; }
  // Turns `target` towards the joystick's direction by frame time x speed (nothing while at rest).
  void Rotate(engine::Transform& target, float speed) const;
  // Disables (or enables again) the images of ring and knob.
  void Hide(bool hidden);
  static bool isDesktop();

  void Awake() override;
  void Update() override;
  void FixedUpdate() override;
  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
  // Switched off while held (the HUD hidden under a finger), it lets go as at a release.
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  float Radius() const;
  void Release();

  bool _returnHandle = false;
  bool pressed = false;
  engine::Vector2 _initialStickPosition{0.f};
  engine::Vector2 _intermediateStickPosition{0.f};
  engine::Vector2 _initialBasePosition{0.f};
  engine::Ref<engine::RectTransform> _baseTransform;
  engine::Ref<engine::RectTransform> _stickTransform;
  // A press or release came after the last drag: the deflection reads as zero.
  bool _isPointerDown = false;
  float diffMagnitude = 0.f;
  float _hideTime = 0.f;
  float _hideTimeMax = 0.1f;
};
