#pragma once
// Where the input layer's keys, axes, mouse and touches come from: an input source, sampled by
// Input once a frame (see Input.h for when), and the scriptable source that tests and headless
// bots drive.

#include <array>
#include <bitset>
#include <string_view>

#include "platform/core/Math.h"
#include "platform/input/KeyCode.h"

namespace engine {

// The named axes, in the order of their analog channels.
enum class InputAxis : int {
  Horizontal,             // "Horizontal": A/D, left/right arrows, the left stick's x
  Vertical,               // "Vertical": S/W, down/up arrows, the left stick's y
  MouseX,                 // "Mouse X": mouse movement (0.1 a pixel), or the channel
  MouseY,                 // "Mouse Y"
  MouseScrollWheel,       // "Mouse ScrollWheel"
  GamepadViewHorizontal,  // "GamepadViewHorizontal": the right stick's x
  GamepadViewVertical,    // "GamepadViewVertical": the right stick's y
  LeftTrigger,            // "LeftTrigger": 0 to 1
  RightTrigger,           // "RightTrigger": 0 to 1
  Count,
};
inline constexpr int kAxisCount = static_cast<int>(InputAxis::Count);
// The axis's name as Input::GetAxis takes it.
std::string_view AxisName(InputAxis axis);
// The axis of that name; false when there is none.
bool FindAxis(std::string_view name, InputAxis& axis);

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
  int fingerId = 0;
  Vector2 position{0.f};
  Vector2 deltaPosition{0.f};  // since the previous sample
  TouchPhase phase = TouchPhase::Began;
};
inline constexpr int kMaxTouches = 10;

// What a source hands over at one sample.
struct InputSample {
  std::bitset<kKeyCodeCount> held;      // down now
  std::bitset<kKeyCodeCount> pressed;   // went down since the previous sample (even if up again)
  std::bitset<kKeyCodeCount> released;  // went up since the previous sample
  std::array<float, kAxisCount> analog{};
  Vector2 mousePosition{0.f};
  Vector2 mouseDelta{0.f};  // since the previous sample
  std::array<Touch, kMaxTouches> touches{};
  int touchCount = 0;
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Fills `sample` with the state now and what happened since the previous call.
  virtual void Sample(InputSample& sample) = 0;
};

// Input set from code. Presses and releases between two samples are all seen: a key pressed and
// released before a sample reads as down and up in that sample's frame, and not held.
// Values that can't be used (a key out of range, a non-finite axis, a touch beyond the tenth)
// are refused with an error line.
class ScriptedInput final : public InputSource {
 public:
  void PressKey(KeyCode key);
  void ReleaseKey(KeyCode key);
  void SetKey(KeyCode key, bool down) { down ? PressKey(key) : ReleaseKey(key); }
  bool IsKeyHeld(KeyCode key) const;

  // Sticks are held to -1..1, triggers to 0..1; the mouse and wheel channels are free.
  void SetAxis(InputAxis axis, float value);
  // False (with an error line) for a name that is no axis.
  bool SetAxis(std::string_view name, float value);

  void SetMousePosition(const Vector2& position);
  void PressMouseButton(int button) { PressKey(MouseKey(button)); }
  void ReleaseMouseButton(int button) { ReleaseKey(MouseKey(button)); }

  void BeginTouch(int fingerId, const Vector2& position);
  void MoveTouch(int fingerId, const Vector2& position);
  void EndTouch(int fingerId);

  // Everything up, centred and still.
  void Clear();

  void Sample(InputSample& sample) override;

 private:
  struct Finger {
    int id = 0;
    Vector2 position{0.f};
    Vector2 sampledPosition{0.f};
    bool began = false;  // not yet sampled since it began
    bool ended = false;
    bool live = false;
  };
  static KeyCode MouseKey(int button);
  Finger* FindFinger(int fingerId);

  std::bitset<kKeyCodeCount> _held, _pressed, _released;
  std::array<float, kAxisCount> _analog{};
  Vector2 _mouse{0.f};
  Vector2 _sampledMouse{0.f};
  std::array<Finger, kMaxTouches> _fingers{};
};

}  // namespace engine
