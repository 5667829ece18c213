/*
 * Answers each control question by reading touch controls, keys, mouse and gamepad at the moment
 * of the call. Buttons are combined with "or" and movement is summed, while UseMobileInput and
 * isDesktop() decide which sources count for looking, firing and acting. Touch controls are
 * null-checked, so a partly built HUD still works. The control lock is a separate list of owners
 * that only the lock methods touch.
 */
#include "player/PlayerInputController.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/input/TouchButton.h"
#include "platform/input/TouchLookPad.h"
#include "player/DesktopGUIActivator.h"
#include "player/GUIButton.h"
#include "player/GUIJoystick.h"
#include "seams/TutorialAPI.h"

using engine::Input;
using engine::InputAxis;
using engine::Vector2;
using engine::Vector3;

engine::Ref<PlayerInputController> PlayerInputController::_instance;

PlayerInputController* PlayerInputController::Instance() {
  // A destroyed instance reads as null, so the next call searches the scene again. While there is
  // none, every call repeats the search.
  if (_instance.get() == nullptr) _instance = engine::FindObjectOfType<PlayerInputController>();
  return _instance.get();
}

// With no entries none_of is true, so control is free until somebody locks it.
bool PlayerInputController::CanControl() const {
  // A destroyed owner reads as null and no longer locks.
  return std::none_of(_lockObjects.begin(), _lockObjects.end(),
                      [](const engine::Ref<engine::Object>& owner) { return owner.get() != nullptr; });
}

void PlayerInputController::DisableControl(engine::Object* owner) {
  if (owner == nullptr) {
    engine::Debug::LogError("PlayerInputController: a control lock needs an owner; ignored", this);
    return;
  }
  // Entries of destroyed owners are dropped here so that the list does not grow without bound.
  std::erase_if(_lockObjects, [](const engine::Ref<engine::Object>& entry) { return entry.get() == nullptr; });
  _lockObjects.emplace_back(owner);
}

void PlayerInputController::EnableControl(engine::Object* owner) {
  if (owner == nullptr) return;
  auto it = std::find_if(_lockObjects.begin(), _lockObjects.end(),
                         [owner](const engine::Ref<engine::Object>& entry) { return entry.get() == owner; });
  // Erases a single entry, so an owner that locked twice still holds one lock. An owner without an
  // entry changes nothing.
  if (it != _lockObjects.end()) _lockObjects.erase(it);
}

bool PlayerInputController::isDesktop() { return DesktopGUIActivator::instance() != nullptr; }

Vector3 PlayerInputController::MoveInput() {
  Vector3 move(0.f);
  if (GUIJoystick* joystick = touchScreenInputs.moveJoystick.get()) move = joystick->MoveInput();
  // Added to the joystick and not clamped here: 0.6 from the stick and 0.7 from the axis give 1.3.
  move += Vector3(Input::GetAxis(InputAxis::Horizontal), 0.f, Input::GetAxis(InputAxis::Vertical));
  // Measured on the combined vector: (0.06, 0, 0.06) has length 0.085 and is not reported, (0.1,
  // 0, 0.1) with 0.141 is.
  if (glm::length(move) > kMoveReportLength) TutorialAPI::Instance()->SendMove();
  return move;
}

Vector2 PlayerInputController::LookInput() const {
  if (!UseMobileInput) {
    // The look pad and the gamepad stick are ignored in this mode. With the default sensitivity an
    // axis value of 0.02 becomes 1.
    return Vector2(Input::GetAxis(InputAxis::MouseX), Input::GetAxis(InputAxis::MouseY)) *
           static_cast<float>(keyboardInputs.MouseSensitivity);
  }
  engine::TouchLookPad* pad = touchScreenInputs.lookPad.get();
  Vector2 look = pad != nullptr ? pad->lookInput() : Vector2(0.f);
  if (isDesktop()) return look;
  return look +
         Vector2(Input::GetAxis(InputAxis::GamepadViewHorizontal), Input::GetAxis(InputAxis::GamepadViewVertical)) *
             GamepadLookScale;
}

Vector2 PlayerInputController::ShotInput() const {
  if (!UseMobileInput || isDesktop()) return Vector2(0.f);
  engine::TouchButton* button = touchScreenInputs.shotButton.get();
  return button != nullptr ? button->dragDelta() : Vector2(0.f);
}

bool PlayerInputController::Shoot() const {
  if (Input::GetKey(GamepadShootButton)) return true;
  // The two shoot keys exclude each other: the mobile key is not read here, and the desktop key is
  // not read below.
  if (!UseMobileInput || isDesktop()) return Input::GetKey(keyboardInputs.ShootKeyDesktop);
  engine::TouchButton* button = touchScreenInputs.shotButton.get();
  return Input::GetKey(keyboardInputs.ShootKeyMobile) || (button != nullptr && button->isPressed());
}

bool PlayerInputController::Action() const {
  if (Input::GetKey(GamepadActionButton)) return true;
  // The key is the same on both paths; this one only leaves out the touch button.
  if (!UseMobileInput || isDesktop()) return Input::GetKey(keyboardInputs.ActionKey);
  engine::TouchButton* button = touchScreenInputs.actionButton.get();
  return Input::GetKey(keyboardInputs.ActionKey) || (button != nullptr && button->isPressed());
}

bool PlayerInputController::ActionClick() {
  bool action = Action();
  bool click = action && !_oldAction;
  // Stored on every call, so a press is reported to one caller only: a second call in the same
  // frame already gets false. Held over three calls, the result is true, false, false.
  _oldAction = action;
  return click;
}

bool PlayerInputController::Reload() const {
  engine::TouchButton* button = touchScreenInputs.reloadButton.get();
  // The key answers true on every call while held, the button only in the frame of its release.
  return Input::GetKey(keyboardInputs.ReloadKey) || (button != nullptr && button->releasedThisFrame());
}

bool PlayerInputController::Jump() const {
  engine::TouchButton* button = touchScreenInputs.jumpButton.get();
  // The comparison is strict, so a trigger at exactly 0.5 does not jump.
  return Input::GetAxis(InputAxis::RightTrigger) > TriggerThreshold || Input::GetKey(keyboardInputs.JumpKey) ||
         (button != nullptr && button->isPressed());
}

bool PlayerInputController::Crouch() const {
  engine::TouchButton* button = touchScreenInputs.crouchButton.get();
  // Letting go of the key does not end the crouch while the button's toggle is on.
  return Input::GetKey(keyboardInputs.CrouchKey) || (button != nullptr && button->toggle());
}

bool PlayerInputController::Zoom() const {
  GUIButton* button = touchScreenInputs.zoomButton.get();
  return Input::GetAxis(InputAxis::LeftTrigger) > TriggerThreshold || Input::GetKey(keyboardInputs.ZoomKey) ||
         (button != nullptr && button->Toggle());
}

// Affects the button alone; Zoom() stays true while the trigger or the key is held.
void PlayerInputController::ZoomSwitch(bool state) {
  if (GUIButton* button = touchScreenInputs.zoomButton.get()) button->ToggleSwitch(state);
}

void PlayerInputController::JoystickClear() {
  if (GUIJoystick* joystick = touchScreenInputs.moveJoystick.get()) joystick->Clear();
}

// A control added to TouchScreenInputs needs its own line here, or its reference is not remapped.
void PlayerInputController::RemapReferences(const engine::ObjectRemap& map) {
  TouchScreenInputs& t = touchScreenInputs;
  map.Remap(t.moveJoystick);
  map.Remap(t.lookPad);
  map.Remap(t.runButton);
  map.Remap(t.jumpButton);
  map.Remap(t.crouchButton);
  map.Remap(t.shotButton);
  map.Remap(t.reloadButton);
  map.Remap(t.actionButton);
  map.Remap(t.zoomButton);
}
