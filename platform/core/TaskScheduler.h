#pragma once
// The task runtime of one engine: the main-thread dispatcher that resumes continuations, the
// Delay timers, the worker threads behind RunOnWorker, and a list of every Task coroutine frame
// suspended at an await, so that Shutdown can free frames that would otherwise never resume.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/MainThreadDispatcher.h"

namespace engine {

namespace detail {
class SuspendedFrame;
template <class T>
class TaskState;
struct SchedulerAccess;
}  // namespace detail

class TaskScheduler {
 public:
  // realtimeSeconds: the engine clock's unscaled real time. workerThreads 0 uses the hardware's
  // thread count, at least 2. The constructing thread is the main thread.
  explicit TaskScheduler(std::function<double()> realtimeSeconds, unsigned workerThreads = 0);
  ~TaskScheduler();  // Shutdown()
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;

  // The most recently constructed scheduler that is still alive; throws std::logic_error if none.
  static TaskScheduler& Current();
  static TaskScheduler* TryCurrent();

  MainThreadDispatcher& dispatcher() { return *_dispatcher; }
  double Now() const { return _clock(); }
  bool IsMainThread() const { return std::this_thread::get_id() == _mainThread; }

  // Main thread, once per frame: completes the Delays that are due, then drains the dispatcher.
  void Tick();

  // Drops queued work without running it, joins the workers (a job in flight finishes, its
  // result is dropped) and destroys every suspended Task frame. Safe to call again.
  void Shutdown();

 private:
  friend struct detail::SchedulerAccess;

  void WorkerLoop();
  void StopWorkers();
  void CompleteDueDelays();

  std::function<double()> _clock;
  std::thread::id _mainThread;
  // Shared so that a TaskCompletionSource on another thread can post after we are gone.
  std::shared_ptr<MainThreadDispatcher> _dispatcher;
  // Due time -> Delay state; weak so that a dropped Delay costs nothing until it is due.
  std::multimap<double, std::weak_ptr<detail::TaskState<void>>> _delays;
  detail::SuspendedFrame* _frames = nullptr;  // head of an intrusive list
  bool _shutDown = false;

  std::mutex _jobsMutex;
  std::condition_variable _jobsReady;
  std::deque<std::function<void()>> _jobs;
  bool _stopping = false;
  std::vector<std::thread> _workers;
};

namespace detail {

// What the task machinery (partly templates in Task.h) needs from the scheduler; not for game code.
struct SchedulerAccess {
  static void LinkFrame(TaskScheduler& scheduler, SuspendedFrame& frame);
  static void UnlinkFrame(TaskScheduler& scheduler, SuspendedFrame& frame);
  static void AddDelay(TaskScheduler& scheduler, double dueTime, std::weak_ptr<TaskState<void>> state);
  // False once the scheduler is shut down (the job is dropped).
  static bool EnqueueJob(TaskScheduler& scheduler, std::function<void()> job);
  static std::shared_ptr<MainThreadDispatcher> DispatcherHandle(TaskScheduler& scheduler) {
    return scheduler._dispatcher;
  }
};

// The current scheduler, checked to be called on its main thread; `what` names the caller in
// the std::logic_error thrown otherwise.
TaskScheduler& MainThreadScheduler(const char* what);

}  // namespace detail

}  // namespace engine
