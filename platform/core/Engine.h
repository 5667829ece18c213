#pragma once
// The engine: one per process (tests make one per test), stepping frames on the main thread.
//
// One frame, in this order:
//   1. time       read the clock; delta = unscaled delta (at most maximumDeltaTime) * timeScale
//   2. scenes     pending synchronous loads, then the asynchronous queue (progress, activation)
//   3. Start      for components enabled since the last frame
//   4. fixed      as many fixed steps as the accumulated game time holds (at most
//                 maximumDeltaTime of them): FixedUpdate, then routines waiting for the step
//   5. Update
//   6. routines   every routine whose wait is over
//   7. tasks      due Delays, then the main-thread queue (posted work, task continuations)
//   8. LateUpdate
//   9. destroys   objects and components destroyed during the frame (or whose delay ran out)
// Time::frameCount() counts frames from 1, the first frame stepped.

#include <memory>

#include "platform/core/Routine.h"
#include "platform/core/TaskScheduler.h"
#include "platform/core/detail/World.h"

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since some fixed start.
  virtual double Now() = 0;
  // Waits until Now() reaches `time`; a manual clock jumps there instead.
  virtual void SleepUntil(double time) = 0;
};

class RealClock final : public Clock {
 public:
  RealClock();
  double Now() override;
  void SleepUntil(double time) override;

 private:
  double _origin;
};

// A clock that moves only when told to; tests drive time with it.
class ManualClock final : public Clock {
 public:
  double Now() override { return _now; }
  void SleepUntil(double time) override {
    if (time > _now) _now = time;
  }
  void Advance(double seconds) { _now += seconds; }

 private:
  double _now = 0.0;
};

class Engine {
 public:
  explicit Engine(std::unique_ptr<Clock> clock = std::make_unique<RealClock>());
  // Counts as a quit (requests in flight give up), then joins the workers and destroys
  // everything.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static Engine* TryCurrent();

  // Steps one frame at the clock's current time.
  void Step();
  // Steps frames at the target frame rate until Application::Quit, gives the quit notices, saves
  // the preferences and returns the exit code.
  int Run();
  // Safe to call from a signal handler: the loop quits with exit code 0 before its next frame.
  static void QuitFromSignal();
  // The clock if it is a manual one, else null.
  ManualClock* manualClock() { return _manualClock; }
  Clock& clock() { return *_clock; }

  detail::World& world() { return *_world; }
  detail::RoutineScheduler& routines() { return *_routines; }
  TaskScheduler& tasks() { return *_tasks; }

 private:
  friend class Time;
  void AdvanceTime();
  void RunFixedSteps();

  std::unique_ptr<Clock> _clock;
  ManualClock* _manualClock = nullptr;
  std::unique_ptr<TaskScheduler> _tasks;
  std::unique_ptr<detail::RoutineScheduler> _routines;
  std::unique_ptr<detail::World> _world;

  double _startTime = 0.0;
  double _lastFrameTime = 0.0;
  double _time = 0.0;
  double _unscaledTime = 0.0;
  double _fixedTime = 0.0;
  float _deltaTime = 0.f;
  float _unscaledDeltaTime = 0.f;
  float _fixedDeltaTime = 0.02f;
  float _maximumDeltaTime = 1.f / 3.f;
  float _timeScale = 1.f;
  int _frameCount = 0;
  bool _inFixedStep = false;
  bool _firstFrame = true;
};

// The frame's time, as the engine's Time class.
class Time {
 public:
  static float time();       // game time at the start of this frame
  static float deltaTime();  // game seconds of this frame (the fixed step inside FixedUpdate)
  static float unscaledTime();
  static float unscaledDeltaTime();
  static float fixedTime();
  static float fixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  static float maximumDeltaTime();
  static void SetMaximumDeltaTime(float seconds);
  static float timeScale();
  static void SetTimeScale(float scale);  // >= 0
  static int frameCount();
  static double realtimeSinceStartup();  // read from the clock now, not at the frame start
  static bool inFixedTimeStep();
};

}  // namespace engine
