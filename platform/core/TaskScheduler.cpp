#include "platform/core/TaskScheduler.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>

#include "platform/core/Debug.h"
#include "platform/core/Task.h"
#include "platform/core/WorkerJobs.h"

namespace engine {
namespace {

// Worker jobs queued or running, in every scheduler.
std::atomic<int> g_jobsInFlight{0};

// Live schedulers, oldest first; a mutex because a worker may ask while the main thread
// constructs or destroys one.
std::mutex g_liveMutex;
std::vector<TaskScheduler*> g_live;

}  // namespace

TaskScheduler::TaskScheduler(std::function<double()> realtimeSeconds, unsigned workerThreads)
    : _clock(std::move(realtimeSeconds)),
      _mainThread(std::this_thread::get_id()),
      _dispatcher(std::make_shared<MainThreadDispatcher>()) {
  if (!_clock) throw std::invalid_argument("TaskScheduler needs a clock (realtimeSeconds is empty)");
  unsigned count = workerThreads != 0 ? workerThreads : std::max(2u, std::thread::hardware_concurrency());
  try {
    _workers.reserve(count);
    for (unsigned i = 0; i < count; ++i) _workers.emplace_back([this] { WorkerLoop(); });
  } catch (...) {
    StopWorkers();
    throw;
  }
  std::lock_guard lock(g_liveMutex);
  g_live.push_back(this);
}

TaskScheduler::~TaskScheduler() {
  Shutdown();
  std::lock_guard lock(g_liveMutex);
  std::erase(g_live, this);
}

TaskScheduler* TaskScheduler::TryCurrent() {
  std::lock_guard lock(g_liveMutex);
  return g_live.empty() ? nullptr : g_live.back();
}

TaskScheduler& TaskScheduler::Current() {
  TaskScheduler* current = TryCurrent();
  if (current == nullptr) {
    throw std::logic_error("No live TaskScheduler: tasks need one (the engine owns it; a test constructs its own)");
  }
  return *current;
}

void TaskScheduler::Tick() {
  if (!IsMainThread()) {
    Debug::LogError("TaskScheduler::Tick called off the main thread; ignored");
    return;
  }
  if (_shutDown) return;
  CompleteDueDelays();
  _dispatcher->Drain();
}

void TaskScheduler::CompleteDueDelays() {
  const double now = Now();
  while (!_delays.empty() && _delays.begin()->first <= now) {
    std::shared_ptr<detail::TaskState<void>> state = _delays.begin()->second.lock();
    _delays.erase(_delays.begin());
    // Only posts the waiters' resumptions, so the map cannot change under us.
    if (state && state->TryClaim()) state->SetValue({});
  }
}

void TaskScheduler::Shutdown() {
  if (!IsMainThread()) Debug::LogWarning("TaskScheduler::Shutdown called off the main thread");
  _shutDown = true;
  StopWorkers();
  // Closed before the frames go: nothing queued from here on (not even by the frames'
  // destructors) may run, as it could resume a destroyed frame.
  _dispatcher->Close();
  _delays.clear();
  // A frame's destructors may suspend new frames here (they never resume); the loop takes them too.
  while (_frames != nullptr) {
    detail::SuspendedFrame& frame = *_frames;
    std::coroutine_handle<> handle = frame.handle();
    frame.Unlink();
    handle.destroy();
  }
}

void TaskScheduler::WorkerLoop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(_jobsMutex);
      _jobsReady.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      if (_stopping) return;
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    try {
      job();
    } catch (...) {
      Debug::LogException(std::current_exception());
    }
    job = nullptr;  // what it held goes before it stops counting
    g_jobsInFlight.fetch_sub(1);
  }
}

void TaskScheduler::StopWorkers() {
  std::deque<std::function<void()>> dropped;  // destroyed on this thread, after the join
  {
    std::lock_guard lock(_jobsMutex);
    _stopping = true;
    dropped.swap(_jobs);
    g_jobsInFlight.fetch_sub(static_cast<int>(dropped.size()));
  }
  _jobsReady.notify_all();
  for (std::thread& worker : _workers) {
    if (worker.joinable()) worker.join();
  }
  _workers.clear();
}

namespace detail {

void SchedulerAccess::LinkFrame(TaskScheduler& scheduler, SuspendedFrame& frame) {
  frame._prev = nullptr;
  frame._next = scheduler._frames;
  if (scheduler._frames != nullptr) scheduler._frames->_prev = &frame;
  scheduler._frames = &frame;
}

void SchedulerAccess::UnlinkFrame(TaskScheduler& scheduler, SuspendedFrame& frame) {
  if (frame._prev != nullptr) {
    frame._prev->_next = frame._next;
  } else {
    scheduler._frames = frame._next;
  }
  if (frame._next != nullptr) frame._next->_prev = frame._prev;
  frame._prev = frame._next = nullptr;
}

void SchedulerAccess::AddDelay(TaskScheduler& scheduler, double dueTime, std::weak_ptr<TaskState<void>> state) {
  scheduler._delays.emplace(dueTime, std::move(state));
}

bool SchedulerAccess::EnqueueJob(TaskScheduler& scheduler, std::function<void()> job) {
  {
    std::lock_guard lock(scheduler._jobsMutex);
    if (scheduler._stopping) return false;
    scheduler._jobs.push_back(std::move(job));
    g_jobsInFlight.fetch_add(1);
  }
  scheduler._jobsReady.notify_one();
  return true;
}

TaskScheduler& MainThreadScheduler(const char* what) {
  TaskScheduler& scheduler = TaskScheduler::Current();
  if (!scheduler.IsMainThread()) throw std::logic_error(fmt::format("{} off the main thread", what));
  return scheduler;
}

}  // namespace detail

int WorkerJobsInFlight() { return g_jobsInFlight.load(); }

}  // namespace engine
