/*
 * Checks the coroutine Task type, the scheduler that resumes it, and the tools built on them:
 * worker jobs, completion sources, delays, yields, WhenAll and WhenAny. The flows start running
 * inside the call that creates them and, once suspended, continue only when the main thread calls
 * Tick, which lets a test look at the state just before and just after each resumption. Time is a
 * plain variable read by the scheduler's clock, so delays need no real waiting. Small recording
 * coroutines turn a task's result, failure and resuming thread into plain fields to compare.
 */
#include "platform/core/Task.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Debug.h"
#include "platform/core/WorkerJobs.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

using testsupport::LogCapture;

class TaskTest : public ::testing::Test {
 protected:
  // For work that finishes on a worker thread: Tick until `done` or the test's deadline.
  bool TickUntil(const std::function<bool()>& done) {
    // A false return lets the caller's ASSERT end the test, where a lost completion would
    // otherwise hang it.
    while (!done()) {
      if (deadline.passed()) return false;
      scheduler.Tick();
      // Gives the worker a chance to run instead of spinning through Ticks on a busy machine.
      std::this_thread::yield();
    }
    return true;
  }

  // Tests move time by assigning this; the scheduler reads it through its clock function.
  double now = 0;
  testsupport::Deadline deadline;
  TaskScheduler scheduler{[this] { return now; }};
  std::thread::id mainThread = std::this_thread::get_id();
};

// Test flows are free functions: a coroutine lambda with captures would outlive its closure.

template <class T>
struct Outcome {
  // Stays empty when the task fails, so a comparison with nullopt also proves that no value
  // slipped through.
  std::optional<T> value;
  std::string error;
  std::thread::id resumedOn;
  bool done = false;
};

// Awaits a task and writes down how it ended. The task is held by value in the frame, but out is a
// bare pointer, so the Outcome must live until the flow finishes or is destroyed.
template <class T>
Task<void> Record(Task<T> task, Outcome<T>* out) {
  try {
    out->value = co_await task;
  } catch (const std::exception& e) {
    out->error = e.what();
  }
  out->resumedOn = std::this_thread::get_id();
  out->done = true;
}

// Does not catch: if the task fails, done stays false and the failure goes into the returned task.
Task<void> MarkWhenDone(Task<void> task, bool* done) {
  co_await task;
  *done = true;
}

// The co_return is never reached, but it makes the function a coroutine. Without it the throw
// would hit the caller directly instead of being stored in the task.
Task<int> Fail(std::string message) {
  throw std::runtime_error(message);
  co_return 0;
}

// --- RunOnWorker -------------------------------------------------------------------------

TEST_F(TaskTest, RunOnWorkerResumesOnTheMainThreadWithTheResultOrTheFailure) {
  struct Case {
    const char* name;
    bool fail;
    std::optional<int> value;
    std::string error;
  };
  const Case cases[] = {
      {"result", false, 42, ""},
      {"exception", true, std::nullopt, "worker failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written on the worker and read on the main thread, hence atomic.
    std::atomic<std::thread::id> workerThread{};
    Outcome<int> out;
    // The closure refers to a local of this loop pass, so the pass must not end before the job has
    // run; the TickUntil below sees to that.
    Record(RunOnWorker([&workerThread, fail = c.fail] {
             workerThread = std::this_thread::get_id();
             if (fail) throw std::runtime_error("worker failed");
             return 42;
           }),
           &out);
    ASSERT_TRUE(TickUntil([&] { return out.done; }));
    EXPECT_NE(workerThread.load(), mainThread);
    EXPECT_EQ(out.resumedOn, mainThread);
    EXPECT_EQ(out.value, c.value);
    EXPECT_EQ(out.error, c.error);
  }
}

TEST_F(TaskTest, RunOnWorkerAcceptsVoidAndMoveOnlyWork) {
  // The unique_ptr makes the closure move-only, so RunOnWorker cannot rely on copying its work, as
  // std::function would.
  auto payload = std::make_unique<int>(5);
  std::atomic<int> seen{0};
  bool done = false;
  MarkWhenDone(RunOnWorker([&seen, p = std::move(payload)] { seen = *p; }), &done);
  ASSERT_TRUE(TickUntil([&] { return done; }));
  EXPECT_EQ(seen.load(), 5);
}

// A test steps the clock only while the workers have nothing to do: a job counts from its
// queueing until its result is posted, and a shutdown leaves none counted.
TEST_F(TaskTest, WorkerJobsCountFromTheQueueUntilTheirResultIsPosted) {
  std::atomic<bool> release{false};
  Outcome<int> out;
  // The job spins until released, which keeps it in flight for as long as the checks below need
  // it.
  Record(RunOnWorker([&release] {
           while (!release) std::this_thread::yield();
           return 7;
         }),
         &out);
  // Counted as soon as RunOnWorker returns, whether or not a worker has picked the job up yet.
  EXPECT_EQ(WorkerJobsInFlight(), 1);
  scheduler.Tick();
  EXPECT_EQ(WorkerJobsInFlight(), 1) << "still running";
  release = true;
  while (WorkerJobsInFlight() > 0 && !deadline.passed()) std::this_thread::yield();
  // The result must be posted before the count drops. In the other order, a caller that saw 0
  // could Tick once and still miss the result.
  ASSERT_EQ(WorkerJobsInFlight(), 0);
  scheduler.Tick();  // the one Tick after the count dropped hands the result on
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.value, 7);

  // The newest scheduler is the current one, so the jobs below go to its single worker. The
  // spinning job occupies that worker and the three empty ones queue behind it: 1 + 3 = 4.
  TaskScheduler one([&] { return now; }, 1);
  std::atomic<bool> go{false};
  RunOnWorker([&go] {
    while (!go) std::this_thread::yield();
  });
  for (int i = 0; i < 3; ++i) RunOnWorker([] {});
  EXPECT_EQ(WorkerJobsInFlight(), 4);
  // Must come before Shutdown, because the running job can end only once it sees this flag.
  go = true;
  one.Shutdown();  // the running job ends, the queued ones may be dropped
  EXPECT_EQ(WorkerJobsInFlight(), 0);
}

// --- failures travel through awaits --------------------------------------------------------

Task<void> ThrowNextFrame(std::string message) {
  // Puts the throw on a later frame, when the flows above it are already suspended. The failure
  // then has to travel through real resumptions and not through a plain call stack.
  co_await Yield();
  throw std::runtime_error(message);
}
Task<int> Middle(std::string message) {
  // With no handler here the exception ends this flow and is stored in its task, so the value 1 is
  // never produced.
  co_await ThrowNextFrame(message);
  co_return 1;
}
Task<std::string> Outer(std::string message) {
  std::string result = "no failure";
  try {
    co_await Middle(message);
  } catch (const std::runtime_error& e) {
    result = std::string("caught: ") + e.what();
  }
  co_return result;
}

TEST_F(TaskTest, FailureTwoAwaitsDeepReachesTheOutermostFlow) {
  LogCapture exceptions(LogType::Exception);
  Task<std::string> flow = Outer("disk full");
  EXPECT_FALSE(flow.IsCompleted());
  // One Tick is enough: the innermost flow fails, and each awaiting flow resumes in the same
  // drain.
  scheduler.Tick();
  ASSERT_TRUE(flow.IsCompleted());
  EXPECT_EQ(flow.Result(), "caught: disk full");
  // Every task on the way was awaited, so nothing counts as unobserved.
  EXPECT_TRUE(exceptions.messages().empty());
}

// --- unobserved faults ---------------------------------------------------------------------

Task<void> Swallow(Task<int> task) {
  try {
    co_await task;
  } catch (const std::exception&) {
  }
}

TEST_F(TaskTest, UnobservedFaultIsLoggedOnceWhenTheLastHandleGoes) {
  struct Case {
    const char* name;
    std::function<void(Task<int>&)> use;
    bool logged;
  };
  // A fault is observed by whatever hands out the exception: Result, Exception or co_await. Asking
  // IsFaulted only reveals that there is one. The copies share one task, so four handles still
  // lead to a single log entry.
  const Case cases[] = {
      {"dropped", [](Task<int>&) {}, true},
      {"copies dropped", [](Task<int>& t) { std::vector<Task<int>> copies(3, t); }, true},
      {"IsFaulted is not observing", [](Task<int>& t) { EXPECT_TRUE(t.IsFaulted()); }, true},
      {"Result", [](Task<int>& t) { EXPECT_THROW(t.Result(), std::runtime_error); }, false},
      {"Exception", [](Task<int>& t) { EXPECT_NE(t.Exception(), nullptr); }, false},
      {"co_await", [](Task<int>& t) { EXPECT_TRUE(Swallow(t).IsCompleted()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture exceptions(LogType::Exception);
    {
      // The task is already faulted here. The enclosing block ends its last handle, and that is
      // the moment the log entry is due.
      Task<int> task = Fail("lost save");
      c.use(task);
      EXPECT_TRUE(exceptions.messages().empty()) << "logged while a handle still exists";
    }
    std::vector<std::string> expected;
    // The logged text is the exception's type name, a colon and its message.
    if (c.logged) expected.push_back("std::runtime_error: lost save");
    EXPECT_EQ(exceptions.messages(), expected);
  }
}

// --- awaiting and TaskCompletionSource ------------------------------------------------------

TEST_F(TaskTest, EveryAwaiterGetsTheResultOnALaterDrainNotInsideSetResult) {
  TaskCompletionSource<std::string> source;
  Outcome<std::string> outs[3];
  // The returned handles are dropped on purpose: a suspended flow stays alive without one.
  for (auto& out : outs) Record(source.Task(), &out);
  source.SetResult("ready");
  // Resuming inside SetResult would run the awaiters' code in the middle of the caller's, so
  // completion only queues them.
  for (auto& out : outs) EXPECT_FALSE(out.done) << "resumed inside SetResult";
  scheduler.Tick();
  for (auto& out : outs) {
    EXPECT_TRUE(out.done);
    EXPECT_EQ(out.value, "ready");
  }
  // Once completed, a new await continues at once.
  Outcome<std::string> late;
  // No Tick is needed, as awaiting a completed task does not suspend.
  Record(source.Task(), &late);
  EXPECT_TRUE(late.done);
  EXPECT_EQ(late.value, "ready");
}

// co_await binds tighter than +, so this adds 1 to the awaited value.
Task<int> Step(Task<int> inner) { co_return co_await inner + 1; }

TEST_F(TaskTest, ChainOfContinuationsCompletesInOneTick) {
  TaskCompletionSource<int> source;
  // 10 passes through three steps as 11, 12 and 13. Each finished step queues the next one into
  // the drain that is still running.
  Task<int> chain = Step(Step(Step(source.Task())));
  source.SetResult(10);
  scheduler.Tick();
  ASSERT_TRUE(chain.IsCompleted());
  EXPECT_EQ(chain.Result(), 13);
}

TEST_F(TaskTest, CompletionFromAnotherThreadResumesTheAwaiterOnTheMainThread) {
  struct Case {
    const char* name;
    std::function<void(TaskCompletionSource<int>&)> complete;
    std::optional<int> value;
    std::string error;
  };
  const Case cases[] = {
      {"result", [](TaskCompletionSource<int>& s) { s.SetResult(7); }, 7, ""},
      {"exception",
       [](TaskCompletionSource<int>& s) { s.SetException(std::make_exception_ptr(std::runtime_error("offline"))); },
       std::nullopt, "offline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskCompletionSource<int> source;
    Outcome<int> out;
    Record(source.Task(), &out);
    // The source is captured by value, and its copies complete the same task. The lambda is
    // mutable because complete takes a non-const reference to the captured copy.
    std::thread producer([source, complete = c.complete]() mutable { complete(source); });
    // Joining first proves that the completion was already handed over, so the checks below do not
    // pass merely because the thread was slow.
    producer.join();
    EXPECT_FALSE(out.done) << "completed off the main thread";
    // Even the task's own state changes on the main thread only, during a Tick.
    EXPECT_FALSE(source.Task().IsCompleted());
    scheduler.Tick();
    ASSERT_TRUE(out.done);
    EXPECT_EQ(out.resumedOn, mainThread);
    EXPECT_EQ(out.value, c.value);
    EXPECT_EQ(out.error, c.error);
  }
}

TEST_F(TaskTest, CompletionSourceCompletesOnlyOnce) {
  TaskCompletionSource<int> source;
  // The Try forms report a lost race by returning false; the plain forms throw for the same
  // situation.
  EXPECT_TRUE(source.TrySetResult(1));
  EXPECT_FALSE(source.TrySetResult(2));
  EXPECT_FALSE(source.TrySetException(std::make_exception_ptr(std::runtime_error("late"))));
  EXPECT_THROW(source.SetResult(3), std::logic_error);
  // The source is already completed, yet the error is about the argument: a null exception is
  // rejected before the state is looked at.
  EXPECT_THROW(source.SetException(nullptr), std::invalid_argument);
  EXPECT_EQ(source.Task().Result(), 1);
}

TEST_F(TaskTest, MisusedTasksFailWithAClearError) {
  TaskCompletionSource<int> pending;
  // Result never blocks. Waiting on the main thread could not succeed, since that thread has to
  // call Tick for the task to complete.
  EXPECT_THROW(pending.Task().Result(), std::logic_error);
  EXPECT_THROW(Task<int>().Result(), std::logic_error);

  // Awaiting an empty task faults the awaiting flow instead of crashing it.
  Outcome<int> out;
  Record(Task<int>(), &out);
  EXPECT_TRUE(out.done);
  EXPECT_NE(out.error.find("empty Task"), std::string::npos) << out.error;
}

// --- Delay and Yield ------------------------------------------------------------------------

TEST_F(TaskTest, DelayCompletesOnTheFirstTickAtOrAfterItsDueTime) {
  struct Case {
    const char* name;
    double startAt;
    // A function and not a ready task, so that Delay is called after the case has set the clock.
    std::function<Task<void>()> start;
    std::vector<double> tickAt;
    std::size_t completesOnTick;  // index into tickAt
    bool errorLogged;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The argument's type picks the unit: an integer is milliseconds and a double is seconds.
  // Delay(500) from time 0 is due at 0.5, so it misses 0.499 and completes on the tick at index 2.
  // Delay(0.25) from time 10 is due at 10.25, so 10.2 is too early and 10.3 completes it.
  const Case cases[] = {
      {"milliseconds", 0, [] { return Delay(500); }, {0.1, 0.499, 0.5, 0.6}, 2, false},
      {"seconds, counted from the call", 10, [] { return Delay(0.25); }, {10.2, 10.3}, 1, false},
      {"past due by a lot", 0, [] { return Delay(0.1); }, {50}, 0, false},
      {"zero waits for the next tick", 3, [] { return Delay(0); }, {3}, 0, false},
      {"negative counts as zero", 0, [] { return Delay(-5); }, {0}, 0, true},
      {"NaN counts as zero", 0, [nan] { return Delay(nan); }, {0}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture errors(LogType::Error);
    // May set the clock back from the previous case. That does no harm, as each case's delay has
    // completed by its last tick.
    now = c.startAt;
    bool done = false;
    MarkWhenDone(c.start(), &done);
    EXPECT_FALSE(done) << "completed before any Tick";
    for (std::size_t i = 0; i < c.tickAt.size(); ++i) {
      now = c.tickAt[i];
      scheduler.Tick();
      // Also checks the ticks after the completing one, where done must stay true.
      EXPECT_EQ(done, i >= c.completesOnTick) << "at tick " << i << ", time " << now;
    }
    // A negative or NaN duration is reported once but still gives a task that completes, so the
    // awaiting flow is not stuck.
    EXPECT_EQ(errors.messages().size(), c.errorLogged ? 1u : 0u);
  }
}

Task<void> CountFrames(int yields, int* frames) {
  for (int i = 0; i < yields; ++i) {
    // If a Yield could resume in the drain that is running, all rounds of this loop would finish
    // in one Tick.
    co_await Yield();
    ++*frames;
  }
}

TEST_F(TaskTest, YieldResumesOnTheNextTickNotInTheSameDrain) {
  int frames = 0;
  Task<void> flow = CountFrames(3, &frames);
  EXPECT_EQ(frames, 0);
  for (int tick = 1; tick <= 3; ++tick) {
    scheduler.Tick();
    EXPECT_EQ(frames, tick);
  }
  EXPECT_TRUE(flow.IsCompleted());
}

// --- WhenAll / WhenAny ----------------------------------------------------------------------

TEST_F(TaskTest, WhenAllWaitsForEveryTaskThenGivesValuesOrTheEarliestFailure) {
  struct Case {
    const char* name;
    std::vector<bool> fails;         // per task
    std::vector<std::size_t> order;  // the order in which the tasks complete
    std::vector<int> values;         // when none fails
    std::string error;               // else
  };
  // In the second row task 1 fails first, but the result waits for 0 and 2. In the third, task 2
  // fails first and task 0 last, and task 0's error is the one reported because it stands earlier
  // in the list.
  const Case cases[] = {
      {"values in list order", {false, false, false}, {2, 0, 1}, {1, 2, 3}, ""},
      {"one failure waits for the rest", {false, true, false}, {1, 0, 2}, {}, "task 1 failed"},
      {"earliest in the list wins, not earliest in time", {true, false, true}, {2, 1, 0}, {}, "task 0 failed"},
      {"empty", {}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TaskCompletionSource<int>> sources(c.fails.size());
    std::vector<Task<int>> tasks;
    for (auto& s : sources) tasks.push_back(s.Task());
    Outcome<std::vector<int>> out;
    Record(WhenAll(tasks), &out);
    for (std::size_t index : c.order) {
      EXPECT_FALSE(out.done) << "completed before task " << index;
      if (c.fails[index]) {
        sources[index].SetException(std::make_exception_ptr(std::runtime_error(fmt::format("task {} failed", index))));
      } else {
        // The value is the index plus 1, so it tells which task it came from. Completing in the
        // order 2, 0, 1 sets 3, 1, 2, and the result must still read 1, 2, 3.
        sources[index].SetResult(static_cast<int>(index) + 1);
      }
      scheduler.Tick();
    }
    // The empty list never enters the loop, so it has to complete without a single Tick.
    ASSERT_TRUE(out.done);
    EXPECT_EQ(out.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(out.value, c.values);
    }
  }
}

TEST_F(TaskTest, WhenAllOfVoidTasksThrowsTheFailure) {
  TaskCompletionSource<void> ok, failing;
  Outcome<int> out;
  // Gives the void task an int result, since Outcome needs a value type that std::optional can
  // hold. The lambda captures nothing, so its coroutine does not depend on the closure staying
  // alive.
  auto asInt = [](Task<void> all) -> Task<int> {
    co_await all;
    co_return 0;
  };
  Record(asInt(WhenAll({ok.Task(), failing.Task()})), &out);
  failing.SetException(std::make_exception_ptr(std::runtime_error("no route")));
  scheduler.Tick();
  // The failure is already known, but the other task is still pending and is waited for.
  EXPECT_FALSE(out.done);
  ok.SetResult();
  scheduler.Tick();
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.error, "no route");
}

TEST_F(TaskTest, WhenAnyGivesTheFirstTaskToComplete) {
  TaskCompletionSource<int> slow, fast;
  std::vector<Task<int>> tasks{slow.Task(), fast.Task()};
  // The result is the winning task itself and not its value, so the caller can tell which one won
  // and look at a failure.
  Task<Task<int>> any = WhenAny(tasks);
  fast.SetResult(2);
  scheduler.Tick();
  ASSERT_TRUE(any.IsCompleted());
  // Compares task identity, so another task with the same value would not pass.
  EXPECT_TRUE(any.Result() == tasks[1]);
  slow.SetResult(1);  // a later completion changes nothing
  scheduler.Tick();
  EXPECT_EQ(any.Result().Result(), 2);

  // Already completed ones: the earliest in the list, at once.
  Task<Task<int>> ready =
      WhenAny(std::vector<Task<int>>{TaskCompletionSource<int>().Task(), FromResult(5), FromResult(6)});
  // The first task is pending and never completes, so it is passed over. Of the two ready ones, 5
  // stands before 6.
  ASSERT_TRUE(ready.IsCompleted());
  EXPECT_EQ(ready.Result().Result(), 5);
}

TEST_F(TaskTest, WhenAnyDoesNotThrowForAFaultedWinner) {
  TaskCompletionSource<int> never, failing;
  Task<Task<int>> any = WhenAny(std::vector<Task<int>>{never.Task(), failing.Task()});
  failing.SetException(std::make_exception_ptr(std::runtime_error("timeout")));
  scheduler.Tick();
  ASSERT_TRUE(any.IsCompleted());
  // The fault belongs to the winner alone. The outer task succeeded, because finding the first
  // completed task did not fail.
  ASSERT_FALSE(any.IsFaulted());
  const Task<int>& winner = any.Result();
  EXPECT_TRUE(winner.IsFaulted());
  EXPECT_THROW(winner.Result(), std::runtime_error);

  // With no tasks there can be no winner, so the call gives a faulted task instead of one that
  // stays pending forever.
  Task<Task<int>> none = WhenAny(std::vector<Task<int>>{});
  EXPECT_TRUE(none.IsFaulted());
  EXPECT_THROW(none.Result(), std::invalid_argument);
}

// --- scheduler lifetime ---------------------------------------------------------------------

// `sentinel` lives in the frame: it expires exactly when the frame is destroyed.
Task<void> Hold(Task<void> task, std::shared_ptr<int> /*sentinel*/, bool* resumed) {
  co_await task;
  *resumed = true;
}
Task<void> HoldYield(std::shared_ptr<int> /*sentinel*/, bool* resumed) {
  co_await Yield();
  *resumed = true;
}

TEST_F(TaskTest, ShutdownDestroysEverySuspendedFrameWithoutResumingIt) {
  bool resumed = false;
  auto sentinel = std::make_shared<int>(0);
  std::weak_ptr<int> watch = sentinel;
  // Declared outside the block so that it can be completed after the flows have suspended.
  TaskCompletionSource<void> completedButNotResumed;
  {
    // Each flow keeps a sentinel copy in its frame; the sources are dropped here.
    TaskCompletionSource<void> forever;
    Task<void> waitingOnForever = Hold(forever.Task(), sentinel, &resumed);
    Hold(waitingOnForever, sentinel, &resumed);  // waits on a suspended flow
    Hold(Delay(1000.0), sentinel, &resumed);
    Hold(completedButNotResumed.Task(), sentinel, &resumed);
    HoldYield(sentinel, &resumed);
    // Drops the test's own reference, leaving the copies in the coroutine frames as the only
    // owners.
    sentinel.reset();
  }
  completedButNotResumed.SetResult();  // its resumption is queued, not yet run
  // One copy per suspended frame: four from Hold and one from HoldYield.
  EXPECT_EQ(watch.use_count(), 5);

  // The five frames are suspended in different places: on a source, on another flow, on a timer,
  // in the queue of resumptions and on the next frame. Shutdown has to reach each of them.
  scheduler.Shutdown();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(resumed);
  scheduler.Shutdown();  // again: nothing left to do
  scheduler.Tick();
  EXPECT_FALSE(resumed);
}

TEST_F(TaskTest, ShutdownDropsTheResultOfAJobInFlight) {
  std::atomic<bool> started{false};
  Outcome<int> out;
  Record(RunOnWorker([&started] {
           started = true;
           return 1;
         }),
         &out);
  while (!started && !deadline.passed()) std::this_thread::yield();
  // The job must be running before Shutdown, or the test would cover a queued job instead of one
  // in flight.
  ASSERT_TRUE(started);
  scheduler.Shutdown();
  scheduler.Tick();
  // Any result the job produced is discarded, so the awaiting flow is not resumed even by a later
  // Tick.
  EXPECT_FALSE(out.done);

  // No workers any more: new work fails at once instead of waiting forever.
  Task<int> late = RunOnWorker([] { return 2; });
  EXPECT_TRUE(late.IsFaulted());
  EXPECT_THROW(late.Result(), std::logic_error);
}

// Uses no fixture, because the fixture's own scheduler would be live and the first check needs
// there to be none.
TEST(TaskSchedulerTest, CurrentIsTheNewestLiveScheduler) {
  EXPECT_EQ(TaskScheduler::TryCurrent(), nullptr);
  try {
    TaskScheduler::Current();
    FAIL() << "no scheduler, no throw";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("No live TaskScheduler"), std::string::npos);
  }
  // A delay needs a scheduler to register with, so it throws from the call itself and does not
  // return a faulted task.
  EXPECT_THROW(Delay(1), std::logic_error);

  double now = 0;
  TaskScheduler outer([&] { return now; }, 2);
  {
    TaskScheduler inner([&] { return now; }, 2);
    EXPECT_EQ(&TaskScheduler::Current(), &inner);
  }
  // Destroying the inner scheduler makes the outer one current again.
  EXPECT_EQ(&TaskScheduler::Current(), &outer);
  EXPECT_THROW(TaskScheduler(std::function<double()>{}), std::invalid_argument);
}

TEST(TaskSchedulerTest, TaskUsedOffTheMainThreadFailsClearly) {
  double now = 0;
  TaskScheduler scheduler([&] { return now; }, 2);
  std::string error;
  std::thread other([&error] {
    try {
      // Caught inside the thread, since an exception leaving a std::thread's function ends the
      // whole program.
      Delay(1);
    } catch (const std::logic_error& e) {
      error = e.what();
    }
  });
  // Joining also makes it valid to read error here without a lock.
  other.join();
  EXPECT_EQ(error, "Delay off the main thread");
}

}  // namespace
}  // namespace engine
