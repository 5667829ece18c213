#pragma once
// The local player's one input source: the on-screen controls (the move joystick and zoom button,
// the touch kit's look pad and buttons), keyboard and mouse, and a gamepad, merged into the
// questions that movement, camera and weapons ask every frame. Every query reads the input layer
// when it is asked, so headless play (tests, bots) drives it through engine::Input::Scripted()
// and synthetic pointer events.
//
// The control lock: windows, the tutorial and scripted camera moves take control away by
// registering themselves as lock owners and give it back by removing themselves. An owner that
// is destroyed while it holds a lock stops counting at once. The input queries do not look at
// the lock; their callers ask CanControl().
//
//   auto* input = PlayerInputController::Instance();
//   input->DisableControl(this);  // a window opens
//   if (input != nullptr && input->CanControl()) Move(input->MoveInput());
//
// CanShoot only tells the HUD whether to offer firing where the player stands; the weapons do not
// read it. Main thread only.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/input/KeyCode.h"

namespace engine {
class TouchButton;
class TouchLookPad;
}  // namespace engine

class GUIButton;
class GUIJoystick;

class PlayerInputController : public engine::Component {
 public:
  // The HUD's touch controls, set when the HUD is built; any of them may be missing.
  struct TouchScreenInputs {
    engine::Ref<GUIJoystick> moveJoystick;
    engine::Ref<engine::TouchLookPad> lookPad;
    engine::Ref<engine::TouchButton> runButton;  // not read: running is not offered
    engine::Ref<engine::TouchButton> jumpButton;
    engine::Ref<engine::TouchButton> crouchButton;
    engine::Ref<engine::TouchButton> shotButton;
    engine::Ref<engine::TouchButton> reloadButton;
    engine::Ref<engine::TouchButton> actionButton;
    engine::Ref<GUIButton> zoomButton;
  };

  struct KeyboardInputs {
    engine::KeyCode CrouchKey = engine::KeyCode::C;
    engine::KeyCode RunKey = engine::KeyCode::LeftShift;  // not read
    engine::KeyCode JumpKey = engine::KeyCode::Space;
    engine::KeyCode ReloadKey = engine::KeyCode::R;
    engine::KeyCode ShootKeyMobile = engine::KeyCode::LeftControl;
    engine::KeyCode ShootKeyDesktop = engine::KeyCode::Mouse0;
    engine::KeyCode ZoomKey = engine::KeyCode::V;
    engine::KeyCode ActionKey = engine::KeyCode::E;
    int MouseSensitivity = 50;
  };

  // Fire and action buttons of the gamepad (joystick 1).
  static constexpr engine::KeyCode GamepadShootButton = engine::JoystickButton(1, 5);
  static constexpr engine::KeyCode GamepadActionButton = engine::JoystickButton(1, 6);
  // Look from the gamepad's right stick, per unit of axis.
  static constexpr float GamepadLookScale = 20.f;
  // Triggers count as held above this.
  static constexpr float TriggerThreshold = 0.5f;

  // The input source of the scene (found once and cached); null when the scene has none.
  static PlayerInputController* Instance();

  // Touch controls (with keyboard and gamepad beside them) instead of mouse look.
  bool UseMobileInput = true;
  TouchScreenInputs touchScreenInputs;
  KeyboardInputs keyboardInputs;

  // The control lock. An owner may lock more than once; each EnableControl removes one of its
  // entries. A null owner is refused with an error line.
  bool CanControl() const;
  void DisableControl(engine::Object* owner);
  void EnableControl(engine::Object* owner);

  // Whether the HUD offers firing; set by the HUD and the level's triggers.
  bool CanShoot() const { return _canShoot; }
  void SetCanShoot(bool value) { _canShoot = value; }

  // The desktop marker (DesktopGUIActivator) is in the scene.
  static bool isDesktop();

  // The move joystick plus the "Horizontal"/"Vertical" axes, as (x, 0, y).
  // Also tells the tutorial that the player moved, above kMoveReportLength.
  engine::Vector3 MoveInput();
  static constexpr float kMoveReportLength = 0.1f;
  // Mouse look times MouseSensitivity without UseMobileInput; otherwise the look pad, plus the
  // gamepad's right stick on a phone.
  engine::Vector2 LookInput() const;
  // The finger's drag on the fire button this frame (aiming while firing); zero without
  // UseMobileInput, on the desktop or without a fire button.
  engine::Vector2 ShotInput() const;
  bool Shoot() const;
  bool Action() const;
  // Action() now and not at the previous call (every call stores the value).
  bool ActionClick();
  // The reload key held, or the reload button released this frame.
  bool Reload() const;
  // Running is not offered: always false.
  bool Run() const { return false; }
  bool Jump() const;
  // The crouch key held, or the crouch button's toggle.
  bool Crouch() const;
  // The left trigger, the zoom key, or the zoom button's toggle.
  bool Zoom() const;
  // Sets the zoom button's toggle.
  void ZoomSwitch(bool state);
  // Snaps the move joystick back to rest (at its next physics step).
  void JoystickClear();

  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  static engine::Ref<PlayerInputController> _instance;
  std::vector<engine::Ref<engine::Object>> _lockObjects;
  bool _oldAction = false;
  bool _canShoot = true;
};
