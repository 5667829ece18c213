#pragma once
// Tasks: C++20 coroutines that start running at the call, like C# async methods. Every copy
// of a Task shares one completion state, so one task can be awaited by any number of callers;
// each gets its own copy of the result, or the stored exception rethrown.
//
// Task states live on the main thread. Awaiters are always resumed through the scheduler's
// dispatcher, never inside the code that completed the task, so completing a task cannot
// re-enter its caller. Other threads complete tasks only through TaskCompletionSource or
// RunOnWorker, which post the completion to the main thread.
//
// g++ 12 pitfall: a lambda that captures something with a destructor must not be a temporary
// of the co_await expression itself (`co_await RunOnWorker([s] {...})` destroys `s` twice).
// Start the task in its own statement and await the named task:
//   Task<int> work = RunOnWorker([s] { return Parse(s); });
//   int value = co_await work;

#include <atomic>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/TaskScheduler.h"

namespace engine {

template <class T>
class Task;
template <class T>
class TaskCompletionSource;

namespace detail {

struct Unit {};

// Base of the promise of every Task coroutine; our awaiters only suspend such coroutines,
// because those are the frames the scheduler knows how to resume and to free.
struct TaskPromiseMarker {};
template <class P>
concept TaskPromise = std::derived_from<P, TaskPromiseMarker>;

class TaskWaiter;

class TaskStateBase {
 public:
  TaskStateBase() = default;
  TaskStateBase(const TaskStateBase&) = delete;
  TaskStateBase& operator=(const TaskStateBase&) = delete;
  ~TaskStateBase();  // logs a fault that nobody observed

  bool IsCompleted() const { return _status != Status::Pending; }
  bool IsFaulted() const { return _status == Status::Faulted; }
  // The stored exception (null unless faulted); counts as observing it.
  std::exception_ptr Observe() {
    _observed = true;
    return _error;
  }

  // Any thread: true for the one caller that may complete this state.
  bool TryClaim() { return !_claimed.exchange(true, std::memory_order_acq_rel); }
  // Main thread, after TryClaim.
  void SetError(std::exception_ptr error);

  void AddWaiter(TaskWaiter& waiter) { _waiters.push_back(&waiter); }
  void RemoveWaiter(TaskWaiter& waiter);

 protected:
  enum class Status { Pending, Succeeded, Faulted };
  void Finish(Status status);  // wakes the waiters, in the order they came

 private:
  Status _status = Status::Pending;
  std::exception_ptr _error;
  bool _observed = false;
  std::atomic<bool> _claimed{false};
  std::vector<TaskWaiter*> _waiters;
};

template <class T>
class TaskState final : public TaskStateBase {
 public:
  using Value = std::conditional_t<std::is_void_v<T>, Unit, T>;

  // Main thread, after TryClaim.
  void SetValue(Value value) {
    _value.emplace(std::move(value));
    Finish(Status::Succeeded);
  }

  // The value, or the stored exception rethrown.
  const Value& Get() {
    if (!IsCompleted()) throw std::logic_error("Task result read before the task completed");
    if (std::exception_ptr error = Observe()) std::rethrow_exception(error);
    return *_value;
  }

 private:
  std::optional<Value> _value;
};

struct TaskAccess {
  template <class T>
  static Task<T> Make(std::shared_ptr<TaskState<T>> state) {
    return Task<T>(std::move(state));
  }
  template <class T>
  static const std::shared_ptr<TaskState<T>>& State(const Task<T>& task) {
    return task._state;
  }
};

// A coroutine frame suspended at one of our awaiters. It stays linked into its scheduler until
// it resumes, so that Shutdown can destroy it if it never does; destroying the frame destroys
// the awaiter, which unlinks itself.
class SuspendedFrame {
 public:
  SuspendedFrame() = default;
  SuspendedFrame(const SuspendedFrame&) = delete;
  SuspendedFrame& operator=(const SuspendedFrame&) = delete;
  ~SuspendedFrame() { Unlink(); }

  void Link(TaskScheduler& scheduler, std::coroutine_handle<> handle);
  void Unlink();
  std::coroutine_handle<> handle() const { return _handle; }

 protected:
  TaskScheduler* _scheduler = nullptr;  // set while linked
  std::coroutine_handle<> _handle;

 private:
  friend struct SchedulerAccess;
  SuspendedFrame* _prev = nullptr;
  SuspendedFrame* _next = nullptr;
};

// Waits for a task state to complete without observing its result (await_resume is void).
class TaskWaiter : public SuspendedFrame {
 public:
  explicit TaskWaiter(std::shared_ptr<TaskStateBase> target);  // std::logic_error for an empty Task
  ~TaskWaiter();

  bool await_ready() const noexcept { return _target->IsCompleted(); }
  template <TaskPromise P>
  void await_suspend(std::coroutine_handle<P> handle) {
    Suspend(handle);
  }
  void await_resume() { Unlink(); }

 protected:
  std::shared_ptr<TaskStateBase> _target;

 private:
  friend class TaskStateBase;
  void Suspend(std::coroutine_handle<> handle);
  void Wake();  // the target completed: post the resumption
  bool _waiting = false;
};

// `co_await task`: the result copied out, or the task's exception rethrown.
template <class T>
class TaskAwaiter : public TaskWaiter {
 public:
  using TaskWaiter::TaskWaiter;

  T await_resume() {
    Unlink();
    auto& state = static_cast<TaskState<T>&>(*_target);
    if constexpr (std::is_void_v<T>) {
      state.Get();
    } else {
      return state.Get();
    }
  }
};

class YieldAwaiter : public SuspendedFrame {
 public:
  bool await_ready() const noexcept { return false; }
  template <TaskPromise P>
  void await_suspend(std::coroutine_handle<P> handle) {
    Suspend(handle);
  }
  void await_resume() { Unlink(); }

 private:
  void Suspend(std::coroutine_handle<> handle);
};

template <class T>
class TaskPromiseBase : public TaskPromiseMarker {
 public:
  Task<T> get_return_object() { return TaskAccess::Make(_state); }
  // Eager: the body runs at the call. The frame frees itself at the end; the state lives on.
  std::suspend_never initial_suspend() const noexcept { return {}; }
  std::suspend_never final_suspend() const noexcept { return {}; }
  void unhandled_exception() {
    if (_state->TryClaim()) _state->SetError(std::current_exception());
  }

 protected:
  std::shared_ptr<TaskState<T>> _state = std::make_shared<TaskState<T>>();
};

template <class T>
class TaskPromiseType : public TaskPromiseBase<T> {
 public:
  void return_value(T value) {
    if (this->_state->TryClaim()) this->_state->SetValue(std::move(value));
  }
};

template <>
class TaskPromiseType<void> : public TaskPromiseBase<void> {
 public:
  void return_void() {
    if (_state->TryClaim()) _state->SetValue({});
  }
};

}  // namespace detail

// T must be copyable: every awaiter gets its own copy of the result.
template <class T>
class Task {
 public:
  using promise_type = detail::TaskPromiseType<T>;
  using ResultRef = std::conditional_t<std::is_void_v<T>, void, std::add_lvalue_reference_t<const T>>;

  // An empty task: awaiting it or reading its result or exception throws std::logic_error.
  Task() = default;

  bool IsCompleted() const { return _state && _state->IsCompleted(); }
  bool IsFaulted() const { return _state && _state->IsFaulted(); }

  // After completion: the value, or the stored exception rethrown. Throws std::logic_error
  // before completion (the main thread cannot block for it).
  ResultRef Result() const {
    if constexpr (std::is_void_v<T>) {
      State().Get();
    } else {
      return State().Get();
    }
  }
  // The stored exception, null unless faulted.
  std::exception_ptr Exception() const { return State().Observe(); }

  detail::TaskAwaiter<T> operator co_await() const { return detail::TaskAwaiter<T>(_state); }

  // Same task (shared state), as in `if (co_await WhenAny(tasks) == timeout)`.
  bool operator==(const Task& other) const { return _state == other._state; }

 private:
  friend struct detail::TaskAccess;
  explicit Task(std::shared_ptr<detail::TaskState<T>> state) : _state(std::move(state)) {}

  detail::TaskState<T>& State() const {
    if (!_state) throw std::logic_error("empty Task used (default-constructed, never assigned)");
    return *_state;
  }

  std::shared_ptr<detail::TaskState<T>> _state;
};

// The producer's side of a task that is completed by hand. Copies share the task. Any thread
// may complete it: on the main thread the task completes at once, elsewhere the completion is
// posted to the main thread (and dropped if the scheduler is gone by then).
template <class T>
class TaskCompletionSource {
 public:
  using Value = typename detail::TaskState<T>::Value;

  // Needs a live TaskScheduler (std::logic_error otherwise).
  TaskCompletionSource()
      : _state(std::make_shared<detail::TaskState<T>>()),
        _dispatcher(detail::SchedulerAccess::DispatcherHandle(TaskScheduler::Current())) {}

  engine::Task<T> Task() const { return detail::TaskAccess::Make(_state); }

  // The Set forms throw std::logic_error if already completed; the Try forms return false.
  void SetResult(Value value) requires(!std::is_void_v<T>) {
    if (!TrySetResult(std::move(value))) ThrowCompleted();
  }
  void SetResult() requires(std::is_void_v<T>) {
    if (!TrySetResult()) ThrowCompleted();
  }
  bool TrySetResult(Value value) requires(!std::is_void_v<T>) {
    return Complete([value = std::move(value)](detail::TaskState<T>& state) { state.SetValue(value); });
  }
  bool TrySetResult() requires(std::is_void_v<T>) {
    return Complete([](detail::TaskState<T>& state) { state.SetValue({}); });
  }
  // A null exception is std::invalid_argument.
  void SetException(std::exception_ptr error) {
    if (!TrySetException(std::move(error))) ThrowCompleted();
  }
  bool TrySetException(std::exception_ptr error) {
    if (!error) throw std::invalid_argument("TaskCompletionSource::SetException needs an exception");
    return Complete([error](detail::TaskState<T>& state) { state.SetError(error); });
  }

 private:
  template <class F>
  bool Complete(F finish) {
    if (!_state->TryClaim()) return false;
    if (_dispatcher->IsMainThread()) {
      finish(*_state);
    } else {
      _dispatcher->Post([state = _state, finish]() { finish(*state); });
    }
    return true;
  }
  [[noreturn]] static void ThrowCompleted() { throw std::logic_error("TaskCompletionSource is already completed"); }

  std::shared_ptr<detail::TaskState<T>> _state;
  std::shared_ptr<MainThreadDispatcher> _dispatcher;
};

template <class T>
Task<std::decay_t<T>> FromResult(T&& value) {
  auto state = std::make_shared<detail::TaskState<std::decay_t<T>>>();
  state->TryClaim();
  state->SetValue(std::forward<T>(value));
  return detail::TaskAccess::Make(std::move(state));
}
Task<void> CompletedTask();

// Completes on the first Tick at or after now + the delay, in the scheduler's unscaled real
// time; Delay(0) completes on the next Tick. A negative or non-finite delay is logged and
// counts as 0. Main thread.
Task<void> Delay(int milliseconds);
Task<void> Delay(double seconds);

// `co_await Yield()` resumes in the next Tick's drain, never in the current one.
inline detail::YieldAwaiter Yield() { return {}; }

// Runs fn on a worker thread; its result or exception completes the task on the main thread.
// Called on the main thread. After Shutdown the task is faulted with std::logic_error.
template <class F>
auto RunOnWorker(F fn) -> Task<std::decay_t<std::invoke_result_t<F&>>> {
  using R = std::decay_t<std::invoke_result_t<F&>>;
  TaskScheduler& scheduler = detail::MainThreadScheduler("RunOnWorker");
  auto state = std::make_shared<detail::TaskState<R>>();
  state->TryClaim();
  auto work = std::make_shared<F>(std::move(fn));              // shared: a move-only fn still fits std::function
  MainThreadDispatcher* dispatcher = &scheduler.dispatcher();  // outlives the workers
  bool queued = detail::SchedulerAccess::EnqueueJob(scheduler, [work, state, dispatcher]() mutable {
    std::function<void()> complete;
    try {
      if constexpr (std::is_void_v<R>) {
        (*work)();
        complete = [state] { state->SetValue({}); };
      } else {
        complete = [state, value = R((*work)())] { state->SetValue(value); };
      }
    } catch (...) {
      complete = [state, error = std::current_exception()] { state->SetError(error); };
    }
    state.reset();  // the posted completion holds it now; only the main thread drops the last one
    dispatcher->Post(std::move(complete));
  });
  if (!queued) state->SetError(std::make_exception_ptr(std::logic_error("RunOnWorker after TaskScheduler::Shutdown")));
  return detail::TaskAccess::Make(std::move(state));
}

// Completes when every task has; the values in the order of the tasks. If any failed, throws
// the failure of the earliest failed task in the list, after all have completed.
template <class T>
requires(!std::is_void_v<T>) Task<std::vector<T>> WhenAll(std::vector<Task<T>> tasks) {
  std::vector<T> values;
  values.reserve(tasks.size());
  std::exception_ptr firstError;
  for (const Task<T>& task : tasks) {
    try {
      values.push_back(co_await task);
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
  co_return values;
}
Task<void> WhenAll(std::vector<Task<void>> tasks);

namespace detail {
template <class T>
Task<void> SignalWhenDone(Task<T> task, TaskCompletionSource<Task<T>> first) {
  co_await TaskWaiter(TaskAccess::State(task));  // does not observe a fault: the winner's reader will
  first.TrySetResult(task);
}
}  // namespace detail

// The first task to complete (the earliest in the list if some already have). Never throws for
// the tasks' failures: the returned task is the faulted one. An empty list faults with
// std::invalid_argument.
template <class T>
Task<Task<T>> WhenAny(std::vector<Task<T>> tasks) {
  if (tasks.empty()) throw std::invalid_argument("WhenAny needs at least one task");
  for (const Task<T>& task : tasks) {
    if (task.IsCompleted()) co_return task;
  }
  TaskCompletionSource<Task<T>> first;
  for (const Task<T>& task : tasks) detail::SignalWhenDone(task, first);
  co_return co_await first.Task();
}

}  // namespace engine
