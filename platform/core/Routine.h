#pragma once
// Frame-stepped routines: coroutines owned by a component and resumed by the frame loop.
//
//   engine::Routine Blink(Light* light) {
//     while (true) {
//       light->Toggle();
//       co_await engine::WaitForSeconds{0.5f};
//     }
//   }
//   component->StartRoutine(Blink(light));
//
// A routine runs at once up to its first wait; every wait is checked from the next frame on,
// after Update (the fixed-step wait after FixedUpdate). It stops when its component's object is
// deactivated or destroyed, or by StopRoutine/StopAllRoutines; a stopped routine's frame is
// destroyed at its current wait. An exception thrown inside it is logged and ends it.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Component.h"

namespace engine {

template <class T>
class Task;

// Waits `seconds` of game time (scaled; never ends while the time scale is 0).
struct WaitForSeconds {
  float seconds = 0.f;
};
// Waits `seconds` of real time, unaffected by the time scale.
struct WaitForSecondsRealtime {
  float seconds = 0.f;
};
// Waits for the next frame.
struct NextFrame {};
// Waits for the end of the next fixed step.
struct WaitForFixedUpdate {};
// Waits until the predicate is true (checked once per frame).
struct WaitUntil {
  std::function<bool()> predicate;
};
// Waits while the predicate is true (checked once per frame).
struct WaitWhile {
  std::function<bool()> predicate;
};

namespace detail {

enum class WaitKind { None, Frame, Seconds, Realtime, Fixed, Until, While, Done };

struct RoutineState {
  int id = 0;
  Component* owner = nullptr;
  std::size_t ownerSlot = 0;     // index in the owner's list of routines
  std::size_t slot = 0;          // index in the scheduler's lists, in start order
  std::coroutine_handle<> root;  // owned
  std::coroutine_handle<> leaf;  // the innermost nested routine, the one to resume
  long long waitFixedStep = 0;   // the wait started after this fixed step
  std::function<bool()> predicate;
  bool running = false;
  bool finished = false;
  bool stopRequested = false;
};

// What the frame scan reads of one routine, kept apart from its state so that the scan walks one
// dense array and touches a state only to resume it or to ask its predicate.
struct RoutineWait {
  double until = 0.0;
  int frame = 0;                   // the wait started in this frame
  WaitKind kind = WaitKind::None;  // None while it runs, Done once it is gone
};

class RoutineScheduler {
 public:
  RoutineScheduler();
  ~RoutineScheduler();
  static RoutineScheduler& Current();

  RoutineHandle Start(Component& owner, Routine routine);
  void Stop(Component& owner, RoutineHandle handle);
  void StopAll(Component& owner);
  // Resumes every routine whose wait is over (after Update).
  void RunFrame();
  // Resumes routines waiting for the fixed step (after each FixedUpdate pass).
  void RunFixedStep();
  long long fixedStepCount() const { return _fixedSteps; }
  std::size_t count() const;
  void Clear();
  // Called by a routine as it suspends on a wait.
  void BeginWait(RoutineState& state, WaitKind kind, double until = 0.0, std::function<bool()> predicate = nullptr);

 private:
  void Resume(RoutineState& state);
  void Kill(RoutineState& state);
  // Whether a WaitUntil/WaitWhile is over.
  bool Ask(RoutineState& state, WaitKind kind);
  void Compact();
  static void Detach(RoutineState& state);

  // Parallel lists in start order: _waits[i] belongs to *_states[i].
  std::vector<std::unique_ptr<RoutineState>> _states;
  std::vector<RoutineWait> _waits;
  // Slots of the routines that wait for the fixed step (any order; stale entries are skipped).
  std::vector<std::size_t> _fixedWaiters;
  std::vector<std::size_t> _fixedDue;
  RoutineState* _asking = nullptr;  // the routine whose predicate is being called
  std::size_t _gone = 0;            // ended routines still in the lists
  int _nextId = 1;
  long long _fixedSteps = 0;
};

}  // namespace detail

namespace detail {
struct RoutinePromise;
}

class Routine {
 public:
  using promise_type = detail::RoutinePromise;
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle handle) : _handle(handle) {}
  Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (_handle) _handle.destroy();
      _handle = std::exchange(other._handle, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (_handle) _handle.destroy();
  }

  Handle handle() const { return _handle; }
  Handle release() { return std::exchange(_handle, {}); }

 private:
  Handle _handle;
};

namespace detail {

struct SimpleWait {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  void await_resume() const noexcept {}
};

struct NestedWait {
  Routine child;
  bool await_ready() const noexcept { return !child.handle() || child.handle().done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<RoutinePromise> parent) noexcept;
  void await_resume() const noexcept {}
};

struct RoutinePromise {
  RoutineState* state = nullptr;
  std::coroutine_handle<> parent;

  Routine get_return_object() { return Routine(Routine::Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<RoutinePromise> self) noexcept;
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception();

  SimpleWait await_transform(WaitForSeconds wait);
  SimpleWait await_transform(WaitForSecondsRealtime wait);
  SimpleWait await_transform(NextFrame wait);
  SimpleWait await_transform(WaitForFixedUpdate wait);
  SimpleWait await_transform(WaitUntil wait);
  SimpleWait await_transform(WaitWhile wait);
  NestedWait await_transform(Routine child) { return NestedWait{std::move(child)}; }
  // A task is waited for frame by frame; read its result from the task afterwards.
  template <class T>
  SimpleWait await_transform(const Task<T>& task) {
    Task<T> copy = task;
    return await_transform(WaitUntil{[copy] { return copy.IsCompleted(); }});
  }
};

}  // namespace detail

// Runs `step` once a frame, after Update with the other routines, until its owner stops it: how
// the engine's per-frame worlds (navigation, animation, audio, particles, tweens) step.
//   void TweenWorld::OnEnable() { StartRoutine(EachFrame([this] { Step(); })); }
Routine EachFrame(std::function<void()> step);

}  // namespace engine
