#pragma once
// Test fixture: an engine on a manual clock, and a capture of every log line.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Task.h"
#include "platform/core/WorkerJobs.h"
#include "tests/support/Deadline.h"

namespace testsupport {

// Records the log lines written while it exists (only those of one type, when given).
class LogCapture {
 public:
  LogCapture() : LogCapture(std::nullopt) {}
  explicit LogCapture(std::optional<engine::LogType> only);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<engine::LogEntry> entries() const;
  std::vector<std::string> messages() const;
  // Lines of this type whose message contains `text`.
  int Count(engine::LogType type, std::string_view text) const;
  bool Has(engine::LogType type, std::string_view text) const { return Count(type, text) > 0; }
  // Lines of type Error or Exception.
  int ErrorCount() const;
  void Clear();

 private:
  mutable std::mutex _mutex;
  std::vector<engine::LogEntry> _entries;
  std::optional<engine::LogType> _only;
  int _id;
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();
  ~EngineTest() override;

  engine::Engine& engine() { return *_engine; }
  engine::ManualClock& clock() { return *_engine->manualClock(); }
  LogCapture& logs() { return _logs; }
  // A list for recording components to write into; it outlives the engine's objects.
  std::vector<std::string>& calls() { return _calls; }
  bool HasLog(engine::LogType type, std::string_view text) const { return _logs.Has(type, text); }

  // Advances the clock by `seconds` and steps one frame.
  void Step(float seconds = 1.f / 60.f);
  void StepFrames(int frames, float seconds = 1.f / 60.f);
  // Steps frames of `seconds` until `done` is true or `maxFrames` have passed; returns done().
  template <class Pred>
  bool StepUntil(Pred done, int maxFrames = 1000, float seconds = 1.f / 60.f) {
    for (int i = 0; i < maxFrames && !done(); ++i) Step(seconds);
    return done();
  }
  // For work on worker threads (downloads, file reads, requests): steps frames until `done` is
  // true or the test's deadline passes. The clock stands still while a worker job is in flight
  // and moves `seconds` a frame otherwise, so outside work takes no game time however slow the
  // machine is, and the game's own timers see the same time on every machine. (A test that
  // wants game time to pass while a worker is held up on purpose steps it with StepUntil.)
  template <class Pred>
  bool StepUntilWorkersFinish(Pred done, float seconds = 1.f / 60.f) {
    while (!done() && !_deadline.passed()) {
      Step(engine::WorkerJobsInFlight() > 0 ? 0.f : seconds);
      std::this_thread::yield();
    }
    return done();
  }
  // Steps with the clock standing still until no worker job is in flight and two frames that
  // hand the finished ones' results on start no new one (a result's continuation may start the
  // next job of a chain).
  bool StepUntilWorkersIdle() {
    int quietFrames = 0;
    while (quietFrames < 2) {
      if (!StepUntilWorkersFinish([] { return engine::WorkerJobsInFlight() == 0; }, 0.f)) return false;
      Step(0.f);
      quietFrames = engine::WorkerJobsInFlight() == 0 ? quietFrames + 1 : 0;
    }
    return true;
  }
  // The wall bound is the whole test's, not a guess per wait.
  template <class Pred>
  bool StepUntilWorkersFinish(Pred done, double wallSeconds) = delete;
  template <class Pred>
  bool StepUntilWorkersFinish(Pred done, double wallSeconds, float seconds) = delete;

  // Steps frames with the clock standing still until `task` completes, and gives its value; a
  // task that faults, or is not done by the test's deadline, fails the test and gives T{}.
  template <class T>
  T AwaitValue(engine::Task<T> task) {
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return task.IsCompleted(); }, 0.f));
    if (!task.IsCompleted() || task.IsFaulted()) {
      ADD_FAILURE() << "the task did not complete with a value";
      return T{};
    }
    return task.Result();
  }
  // The bound of every wait of this test on outside work.
  const Deadline& deadline() const { return _deadline; }

 private:
  LogCapture _logs;
  Deadline _deadline;
  std::vector<std::string> _calls;
  std::unique_ptr<engine::Engine> _engine;  // after the members its objects may write into
};

}  // namespace testsupport
