#pragma once
// Keys, mouse buttons and joystick buttons, numbered as the engine's KeyCode.

#include <cstddef>

namespace engine {

enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  A = 97,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Delete = 127,
  UpArrow = 273,
  DownArrow,
  RightArrow,
  LeftArrow,
  F1 = 282,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  RightShift = 303,
  LeftShift,
  RightControl,
  LeftControl,
  RightAlt,
  LeftAlt,
  Mouse0 = 323,
  Mouse1,
  Mouse2,
  Mouse3,
  Mouse4,
  Mouse5,
  Mouse6,
  // A button of any joystick, then the buttons of joysticks 1 to 4.
  JoystickButton0 = 330,
  Joystick1Button0 = 350,
  Joystick2Button0 = 370,
  Joystick3Button0 = 390,
  Joystick4Button0 = 410,
};

inline constexpr int kJoystickButtons = 20;
inline constexpr int kJoysticks = 4;
inline constexpr std::size_t kKeyCodeCount = 430;

// Button `button` (0 to 19) of joystick `joystick` (1 to 4; 0 for any joystick).
constexpr KeyCode JoystickButton(int joystick, int button) {
  return static_cast<KeyCode>(static_cast<int>(KeyCode::JoystickButton0) + joystick * kJoystickButtons + button);
}

constexpr bool IsValidKey(KeyCode key) {
  auto code = static_cast<int>(key);
  return code > 0 && static_cast<std::size_t>(code) < kKeyCodeCount;
}

}  // namespace engine
