/*
 * Collects input set from code and hands it over one sample at a time. The setters check their
 * values and keep two kinds of state: lasting (held keys, analog channels, mouse, finger slots)
 * and one-shot (press and release edges). Sample copies the first and uses up the second, and it
 * also moves the positions that the next deltas are measured from. A second caller of Sample would
 * therefore miss whatever the first one took.
 */
#include "platform/input/InputSource.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"

namespace engine {

namespace {

// Indexed by InputAxis, so the order must follow the enum. An axis added there without a name here
// gets an empty entry, which FindAxis would match to an empty name.
constexpr std::string_view kAxisNames[kAxisCount] = {
    "Horizontal",          "Vertical",    "Mouse X",      "Mouse Y", "Mouse ScrollWheel", "GamepadViewHorizontal",
    "GamepadViewVertical", "LeftTrigger", "RightTrigger",
};

bool FiniteVector(const Vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

std::string_view AxisName(InputAxis axis) {
  auto index = static_cast<int>(axis);
  return index >= 0 && index < kAxisCount ? kAxisNames[index] : std::string_view{};
}

bool FindAxis(std::string_view name, InputAxis& axis) {
  for (int i = 0; i < kAxisCount; ++i) {
    if (kAxisNames[i] == name) {
      axis = static_cast<InputAxis>(i);
      return true;
    }
  }
  return false;
}

void ScriptedInput::PressKey(KeyCode key) {
  if (!IsValidKey(key)) {
    Debug::LogError(Format("ScriptedInput: key code {0} is out of range", static_cast<int>(key)));
    return;
  }
  auto code = static_cast<std::size_t>(key);
  // Repeating a press on a held key makes no new edge. Press, release, press before one sample
  // leaves the key held with both edges set.
  if (_held.test(code)) return;
  _held.set(code);
  _pressed.set(code);
}

void ScriptedInput::ReleaseKey(KeyCode key) {
  if (!IsValidKey(key)) {
    Debug::LogError(Format("ScriptedInput: key code {0} is out of range", static_cast<int>(key)));
    return;
  }
  auto code = static_cast<std::size_t>(key);
  // A key that is not held gives no release edge, so each release follows a real press.
  if (!_held.test(code)) return;
  _held.reset(code);
  _released.set(code);
}

bool ScriptedInput::IsKeyHeld(KeyCode key) const {
  return IsValidKey(key) && _held.test(static_cast<std::size_t>(key));
}

void ScriptedInput::SetAxis(InputAxis axis, float value) {
  auto index = static_cast<int>(axis);
  if (index < 0 || index >= kAxisCount) {
    Debug::LogError(Format("ScriptedInput: axis {0} is out of range", index));
    return;
  }
  // Tested before the clamp, which NaN would pass through since it compares false with both
  // bounds; the mouse channels have no clamp at all.
  if (!std::isfinite(value)) {
    Debug::LogError(Format("ScriptedInput: a non-finite value for \"{0}\" is refused", AxisName(axis)));
    return;
  }
  switch (axis) {
    case InputAxis::LeftTrigger:
    case InputAxis::RightTrigger:
      value = std::clamp(value, 0.f, 1.f);
      break;
    case InputAxis::MouseX:
    case InputAxis::MouseY:
    case InputAxis::MouseScrollWheel:
      break;
    // The four stick axes: 1.5 is stored as 1.
    default:
      value = std::clamp(value, -1.f, 1.f);
      break;
  }
  _analog[index] = value;
}

bool ScriptedInput::SetAxis(std::string_view name, float value) {
  InputAxis axis{};
  if (!FindAxis(name, axis)) {
    Debug::LogError(Format("ScriptedInput: there is no axis \"{0}\"", name));
    return false;
  }
  SetAxis(axis, value);
  return true;
}

void ScriptedInput::SetMousePosition(const Vector2& position) {
  if (!FiniteVector(position)) {
    Debug::LogError("ScriptedInput: a non-finite mouse position is refused");
    return;
  }
  _mouse = position;
}

KeyCode ScriptedInput::MouseKey(int button) {
  // Button 6 gives code 329, the last mouse code; 7 would land on JoystickButton0 at 330.
  if (button < 0 || button > 6) return KeyCode::None;  // refused by PressKey with its line
  return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button);
}

ScriptedInput::Finger* ScriptedInput::FindFinger(int fingerId) {
  for (Finger& finger : _fingers) {
    // An ended finger keeps its slot until it is sampled but is no longer found here, so the same
    // id can go down again at once in another slot.
    if (finger.live && !finger.ended && finger.id == fingerId) return &finger;
  }
  return nullptr;
}

void ScriptedInput::BeginTouch(int fingerId, const Vector2& position) {
  if (!FiniteVector(position)) {
    Debug::LogError("ScriptedInput: a non-finite touch position is refused");
    return;
  }
  if (FindFinger(fingerId) != nullptr) {
    Debug::LogError(Format("ScriptedInput: finger {0} is already down; the touch moves instead", fingerId));
    MoveTouch(fingerId, position);
    return;
  }
  for (Finger& finger : _fingers) {
    if (finger.live) continue;
    // Both positions start at the touch point, so later movement is measured from there.
    finger = Finger{fingerId, position, position, true, false, true};
    return;
  }
  Debug::LogError(Format("ScriptedInput: no room for finger {0}: {1} touches are down", fingerId, kMaxTouches));
}

void ScriptedInput::MoveTouch(int fingerId, const Vector2& position) {
  Finger* finger = FindFinger(fingerId);
  if (finger == nullptr) {
    Debug::LogError(Format("ScriptedInput: finger {0} is not down", fingerId));
    return;
  }
  if (!FiniteVector(position)) {
    Debug::LogError("ScriptedInput: a non-finite touch position is refused");
    return;
  }
  finger->position = position;
}

void ScriptedInput::EndTouch(int fingerId) {
  Finger* finger = FindFinger(fingerId);
  if (finger == nullptr) {
    Debug::LogError(Format("ScriptedInput: finger {0} is not down", fingerId));
    return;
  }
  // Only marked: the slot must stay live for Sample to report the Ended phase and then free it.
  finger->ended = true;
}

// Unsampled edges are dropped too, and live touches vanish without an Ended phase. The mouse and
// its sampled position both return to zero, so the reset shows no mouse delta.
void ScriptedInput::Clear() { *this = ScriptedInput(); }

void ScriptedInput::Sample(InputSample& sample) {
  sample.held = _held;
  sample.pressed = _pressed;
  sample.released = _released;
  _pressed.reset();
  _released.reset();
  sample.analog = _analog;
  sample.mousePosition = _mouse;
  // Net movement between samples: from 10 to 30 and back to 25 reads as 15.
  sample.mouseDelta = _mouse - _sampledMouse;
  _sampledMouse = _mouse;

  sample.touchCount = 0;
  for (Finger& finger : _fingers) {
    if (!finger.live) continue;
    // Can't run past the array, as there are as many finger slots as touches. Entries from
    // touchCount on are not written.
    Touch& touch = sample.touches[sample.touchCount++];
    touch.fingerId = finger.id;
    touch.position = finger.position;
    // A finger put down at (5, 5) and moved to (9, 5) before its first sample reports (9, 5) with
    // a zero delta.
    touch.deltaPosition = finger.began ? Vector2(0.f) : finger.position - finger.sampledPosition;
    if (finger.began) {
      touch.phase = TouchPhase::Began;  // one that also ended reads as ended at the next sample
      finger.began = false;
    } else if (finger.ended) {
      touch.phase = TouchPhase::Ended;
      finger.live = false;
    } else {
      touch.phase = touch.deltaPosition == Vector2(0.f) ? TouchPhase::Stationary : TouchPhase::Moved;
    }
    finger.sampledPosition = finger.position;
  }
}

}  // namespace engine
