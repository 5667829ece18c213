/*
 * Implements completion of task states and the parking and waking of coroutines that await them. A
 * suspending awaiter links its frame into the scheduler and adds itself to the state's waiters;
 * Finish hands each waiter to Wake, which posts the resumption. Delay instead leaves a pending
 * state with the scheduler, along with its due time.
 */
#include "platform/core/Task.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"

namespace engine {
namespace detail {

TaskStateBase::~TaskStateBase() {
  if (_status == Status::Faulted && !_observed) Debug::LogException(_error);
}

void TaskStateBase::SetError(std::exception_ptr error) {
  // Stored before Finish, so a state never reads as faulted without its exception.
  _error = std::move(error);
  Finish(Status::Faulted);
}

void TaskStateBase::RemoveWaiter(TaskWaiter& waiter) { std::erase(_waiters, &waiter); }

void TaskStateBase::Finish(Status status) {
  _status = status;
  std::vector<TaskWaiter*> waiters;
  // The list is emptied before waking, and each `_waiting` flag is cleared, so an awaiter
  // destroyed later doesn't try to remove itself from this state.
  waiters.swap(_waiters);
  for (TaskWaiter* waiter : waiters) {
    waiter->_waiting = false;
    waiter->Wake();
  }
}

void SuspendedFrame::Link(TaskScheduler& scheduler, std::coroutine_handle<> handle) {
  _scheduler = &scheduler;
  _handle = handle;
  SchedulerAccess::LinkFrame(scheduler, *this);
}

void SuspendedFrame::Unlink() {
  // A null `_scheduler` means not linked, which makes a second call harmless: await_resume
  // unlinks, then the destructor calls this again.
  if (_scheduler == nullptr) return;
  SchedulerAccess::UnlinkFrame(*_scheduler, *this);
  _scheduler = nullptr;
}

TaskWaiter::TaskWaiter(std::shared_ptr<TaskStateBase> target) : _target(std::move(target)) {
  if (!_target) throw std::logic_error("co_await of an empty Task (default-constructed, never assigned)");
}

TaskWaiter::~TaskWaiter() {
  // Our frame is being destroyed while still waiting: the state must not wake it later.
  if (_waiting) _target->RemoveWaiter(*this);
}

void TaskWaiter::Suspend(std::coroutine_handle<> handle) {
  TaskScheduler& scheduler = MainThreadScheduler("co_await of a pending Task");
  Link(scheduler, handle);
  _target->AddWaiter(*this);
  _waiting = true;
}

void TaskWaiter::Wake() {
  // Stays linked until it resumes: if Shutdown comes first, the frame is destroyed instead
  // (Shutdown drops this posted resumption before destroying frames).
  _scheduler->dispatcher().Post([handle = _handle] { handle.resume(); });
}

void YieldAwaiter::Suspend(std::coroutine_handle<> handle) {
  TaskScheduler& scheduler = MainThreadScheduler("co_await Yield()");
  Link(scheduler, handle);
  scheduler.dispatcher().PostNextFrame([handle] { handle.resume(); });
}

}  // namespace detail

Task<void> CompletedTask() {
  auto state = std::make_shared<detail::TaskState<void>>();
  state->TryClaim();
  state->SetValue({});
  return detail::TaskAccess::Make(std::move(state));
}

// Dividing by 1000.0 keeps the fraction (250 becomes 0.25) and selects the double overload; an int
// quotient would call this function again.
Task<void> Delay(int milliseconds) { return Delay(milliseconds / 1000.0); }

Task<void> Delay(double seconds) {
  TaskScheduler& scheduler = detail::MainThreadScheduler("Delay");
  // NaN compares false with `< 0`, so the isfinite test is what catches it.
  if (!std::isfinite(seconds) || seconds < 0) {
    Debug::LogErrorFormat("Delay({0} s) is not a valid duration; waiting for the next Tick instead", seconds);
    seconds = 0;
  }
  auto state = std::make_shared<detail::TaskState<void>>();
  // The due time is absolute: 0.25 s asked for at 12.0 gives 12.25.
  detail::SchedulerAccess::AddDelay(scheduler, scheduler.Now() + seconds, state);
  return detail::TaskAccess::Make(std::move(state));
}

Task<void> WhenAll(std::vector<Task<void>> tasks) {
  std::exception_ptr firstError;
  // Awaiting in turn costs no extra time because the tasks already run: delays of 1 s and 3 s take
  // about 3 s together. Catching inside the loop lets the remaining tasks finish and marks their
  // faults as observed, so the state's destructor doesn't log them.
  for (const Task<void>& task : tasks) {
    try {
      co_await task;
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace engine
