/*
 * Answers input questions from one sample per frame, shared by all callers. A question goes
 * through EnsureSampled, which on the first call of a frame fills the sample from the current
 * source, completes it with joystick and touch data, and moves the smoothed key axes on. Later
 * questions in the frame read the same stored state. That state lives for the process and not for
 * one engine, so Reset or a new InputWorld marks it as unsampled.
 */
#include "platform/input/Input.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Singleton.h"

namespace engine {

// The per-frame hook: samples the source in its Update when no question has done it yet.
class InputWorld final : public Component {
 public:
  void Update() override { Input::EnsureSampled(); }
};

namespace {

constexpr float kKeyAxisSpeed = 3.f;  // sensitivity and gravity of the keys' part of an axis
constexpr float kMouseAxisScale = 0.1f;

struct State {
  InputSource* source = nullptr;
  ScriptedInput scripted;
  bool mobile = false;
  InputSample sample;
  std::array<float, kAxisCount> smoothed{};
  // -1 matches no frame, so the next question takes a sample.
  int sampledFrame = -1;
  std::vector<std::string> reportedNames;
};

State& S() {
  static State state;
  return state;
}

bool Bit(const std::bitset<kKeyCodeCount>& bits, KeyCode key) {
  // The range check comes first because bitset::test throws on an index out of range; an invalid
  // key reads as up.
  return IsValidKey(key) && bits.test(static_cast<std::size_t>(key));
}

// Opposite keys cancel out: D with A gives 0, while D with the right arrow is still 1.
float KeyRaw(const InputSample& sample, InputAxis axis) {
  auto held = [&](KeyCode key) { return Bit(sample.held, key); };
  switch (axis) {
    case InputAxis::Horizontal:
      return (held(KeyCode::D) || held(KeyCode::RightArrow) ? 1.f : 0.f) -
             (held(KeyCode::A) || held(KeyCode::LeftArrow) ? 1.f : 0.f);
    case InputAxis::Vertical:
      return (held(KeyCode::W) || held(KeyCode::UpArrow) ? 1.f : 0.f) -
             (held(KeyCode::S) || held(KeyCode::DownArrow) ? 1.f : 0.f);
    default:
      return 0.f;
  }
}

// Compares sizes but keeps the sign: 0.4 and -0.7 give -0.7. On a tie the first one, the keys'
// part, wins.
float Larger(float a, float b) { return std::abs(a) >= std::abs(b) ? a : b; }

// Joystick buttons read for "any joystick" too; the first touch stands in for the mouse on phones.
void Complete(InputSample& sample, bool mobile, const Vector2& previousMouse) {
  for (int button = 0; button < kJoystickButtons; ++button) {
    auto any = static_cast<std::size_t>(JoystickButton(0, button));
    for (int joystick = 1; joystick <= kJoysticks; ++joystick) {
      auto code = static_cast<std::size_t>(JoystickButton(joystick, button));
      if (sample.held.test(code)) sample.held.set(any);
      if (sample.pressed.test(code)) sample.pressed.set(any);
      if (sample.released.test(code)) sample.released.set(any);
    }
  }
  if (!mobile) return;
  auto mouse0 = static_cast<std::size_t>(KeyCode::Mouse0);
  // The source's own button 0 is wiped, so in mobile mode the first touch alone decides it.
  sample.held.reset(mouse0);
  sample.pressed.reset(mouse0);
  sample.released.reset(mouse0);
  if (sample.touchCount == 0) {
    // With no finger down the pointer stays where it was in the last sample, with no movement.
    sample.mousePosition = previousMouse;
    sample.mouseDelta = Vector2(0.f);
    return;
  }
  const Touch& first = sample.touches[0];
  sample.mousePosition = first.position;
  sample.mouseDelta = first.deltaPosition;
  // In the frame a touch ends, button 0 is already up and reads as released.
  sample.held.set(mouse0, first.phase != TouchPhase::Ended);
  sample.pressed.set(mouse0, first.phase == TouchPhase::Began);
  sample.released.set(mouse0, first.phase == TouchPhase::Ended);
}

// At 0.1 seconds a frame the step is 0.3, so a held key reads 0.3, 0.6, 0.9, then 1, where min
// stops it at the target. Letting go leads back to 0 by the same steps.
void Smooth(State& state, float seconds) {
  for (InputAxis axis : {InputAxis::Horizontal, InputAxis::Vertical}) {
    float& value = state.smoothed[static_cast<int>(axis)];
    float target = KeyRaw(state.sample, axis);
    // From -0.6 with the opposite key held, the value drops to 0 and reaches 0.3 in this same
    // call.
    if (target != 0.f && value * target < 0.f) value = 0.f;  // reversing goes through 0 at once
    float step = kKeyAxisSpeed * seconds;
    if (value < target) {
      value = std::min(value + step, target);
    } else if (value > target) {
      value = std::max(value - step, target);
    }
  }
}

void EnsureWorld() {
  if (Engine::TryCurrent() == nullptr || Singleton<InputWorld>::Peek() != nullptr) return;
  Singleton<InputWorld>::Get({.objectName = "[Input]",
                              .persistent = true,
                              // A new world is a new engine (or its first use): its frames count afresh.
                              .onCreated = [](InputWorld&) { S().sampledFrame = -1; }});
}

// Each unknown name is remembered, so a question repeated every frame logs one error until Reset
// clears the list.
bool ResolveAxis(std::string_view name, InputAxis& axis) {
  if (FindAxis(name, axis)) return true;
  auto& reported = S().reportedNames;
  if (std::find(reported.begin(), reported.end(), name) == reported.end()) {
    reported.emplace_back(name);
    Debug::LogError(Format("Input: there is no axis \"{0}\"; it reads 0", name));
  }
  return false;
}

const InputSample& Current() {
  Input::EnsureSampled();
  return S().sample;
}

}  // namespace

void Input::EnsureSampled() {
  if (Engine::TryCurrent() == nullptr) return;  // no frames, nothing to sample for
  // Must come before the frame check: creating the world sets sampledFrame to -1, which forces a
  // fresh sample for a new engine.
  EnsureWorld();
  State& state = S();
  int frame = Time::frameCount();
  if (state.sampledFrame == frame) return;
  // Marked before sampling, so a source that asks an input question itself doesn't start a second
  // sample.
  state.sampledFrame = frame;
  // Copied before the source overwrites the sample, as Complete may need the old position.
  Vector2 previousMouse = state.sample.mousePosition;
  InputSource* source = state.source != nullptr ? state.source : &state.scripted;
  source->Sample(state.sample);
  Complete(state.sample, state.mobile, previousMouse);
  // Unscaled time, so the game's time scale doesn't change how fast the key axes move.
  Smooth(state, Time::unscaledDeltaTime());
}

bool Input::GetKey(KeyCode key) { return Bit(Current().held, key); }
bool Input::GetKeyDown(KeyCode key) { return Bit(Current().pressed, key); }
bool Input::GetKeyUp(KeyCode key) { return Bit(Current().released, key); }
bool Input::anyKey() { return Current().held.any(); }

static KeyCode MouseButtonKey(int button) {
  // Buttons 0 to 6 map to consecutive key codes from Mouse0; other numbers ask for KeyCode::None.
  if (button < 0 || button > 6) return KeyCode::None;
  return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button);
}

bool Input::GetMouseButton(int button) { return GetKey(MouseButtonKey(button)); }
bool Input::GetMouseButtonDown(int button) { return GetKeyDown(MouseButtonKey(button)); }
bool Input::GetMouseButtonUp(int button) { return GetKeyUp(MouseButtonKey(button)); }

Vector3 Input::mousePosition() {
  Vector2 position = Current().mousePosition;
  return {position.x, position.y, 0.f};
}

float Input::GetAxisRaw(InputAxis axis) {
  const InputSample& sample = Current();
  auto index = static_cast<int>(axis);
  if (index < 0 || index >= kAxisCount) return 0.f;
  float analog = sample.analog[index];
  // Movement and channel are added here, unlike the key axes: a movement of 12 with a channel of
  // 0.5 gives 1.7.
  if (axis == InputAxis::MouseX) return sample.mouseDelta.x * kMouseAxisScale + analog;
  if (axis == InputAxis::MouseY) return sample.mouseDelta.y * kMouseAxisScale + analog;
  return Larger(KeyRaw(sample, axis), analog);
}

float Input::GetAxis(InputAxis axis) {
  const InputSample& sample = Current();
  auto index = static_cast<int>(axis);
  if (index < 0 || index >= kAxisCount) return 0.f;
  if (axis == InputAxis::Horizontal || axis == InputAxis::Vertical) {
    // Current() above has to run first, as it also brings the smoothed values up to this frame.
    return Larger(S().smoothed[index], sample.analog[index]);
  }
  return GetAxisRaw(axis);
}

float Input::GetAxisRaw(std::string_view name) {
  InputAxis axis{};
  return ResolveAxis(name, axis) ? GetAxisRaw(axis) : 0.f;
}

float Input::GetAxis(std::string_view name) {
  InputAxis axis{};
  return ResolveAxis(name, axis) ? GetAxis(axis) : 0.f;
}

int Input::touchCount() { return Current().touchCount; }

Touch Input::GetTouch(int index) {
  const InputSample& sample = Current();
  if (index < 0 || index >= sample.touchCount) {
    Debug::LogError(Format("Input: no touch {0} ({1} touches this frame)", index, sample.touchCount));
    return Touch{.fingerId = -1, .phase = TouchPhase::Stationary};
  }
  return sample.touches[index];
}

bool Input::mobileInput() { return S().mobile; }

// Takes effect at the next sample; one already taken this frame stays as it is.
void Input::SetMobileInput(bool on) { S().mobile = on; }

ScriptedInput& Input::Scripted() {
  EnsureWorld();
  return S().scripted;
}

void Input::SetSource(InputSource* source) {
  EnsureWorld();
  // A sample already taken this frame is kept, so the new source is first asked at the next one.
  S().source = source;
}

void Input::Reset() {
  State& state = S();
  state.source = nullptr;
  state.scripted.Clear();
  state.mobile = false;
  state.sample = InputSample{};
  state.smoothed.fill(0.f);
  // Lets the next question sample again, even within the same frame.
  state.sampledFrame = -1;
  state.reportedNames.clear();
}

}  // namespace engine
