#pragma once
// An awaitable semaphore for main-thread code, like C#'s SemaphoreSlim: WaitAsync takes a slot
// or waits for one, and waiters get slots strictly in the order they asked (a newcomer never
// takes a slot while others wait).

#include <climits>
#include <coroutine>
#include <memory>
#include <optional>

#include "platform/core/Task.h"

namespace engine {

class AsyncSemaphore {
  struct Core;  // shared with the Releasers, so one may outlive the semaphore

 public:
  // Gives the slot back when destroyed (or at Release()), for `auto lock = co_await sem.LockAsync();`.
  class Releaser {
   public:
    Releaser(Releaser&& other) noexcept = default;
    Releaser& operator=(Releaser&& other) noexcept;
    ~Releaser();
    void Release();  // early; later calls do nothing

   private:
    friend class AsyncSemaphore;
    explicit Releaser(std::shared_ptr<Core> core) : _core(std::move(core)) {}
    std::shared_ptr<Core> _core;
  };

  // Takes the slot when awaited, not when created, so an unawaited lock holds nothing.
  class [[nodiscard]] LockAwaiter {
   public:
    LockAwaiter(const LockAwaiter&) = delete;
    LockAwaiter& operator=(const LockAwaiter&) = delete;

    bool await_ready() {
      _wait.emplace(detail::TaskAccess::State(Acquire(_core)));
      return _wait->await_ready();
    }
    template <detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> handle) {
      _wait->await_suspend(handle);
    }
    Releaser await_resume() {
      _wait->await_resume();
      return Releaser(_core);
    }

   private:
    friend class AsyncSemaphore;
    explicit LockAwaiter(std::shared_ptr<Core> core) : _core(std::move(core)) {}
    std::shared_ptr<Core> _core;
    std::optional<detail::TaskAwaiter<void>> _wait;
  };

  // std::invalid_argument unless 0 <= initialCount <= maxCount and maxCount >= 1.
  explicit AsyncSemaphore(int initialCount, int maxCount = INT_MAX);
  AsyncSemaphore(const AsyncSemaphore&) = delete;
  AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

  // Completed at once if a slot is free and nobody waits; otherwise completes when a Release
  // reaches this waiter (resumed on a later drain, like every continuation).
  Task<void> WaitAsync() { return Acquire(_core); }
  LockAwaiter LockAsync() { return LockAwaiter(_core); }

  // Hands `count` slots to the oldest waiters, the rest back to the count. std::invalid_argument
  // for count < 1; std::logic_error (and nothing released) if the count would pass maxCount.
  void Release(int count = 1) { Release(*_core, count); }
  int CurrentCount() const;

 private:
  static Task<void> Acquire(const std::shared_ptr<Core>& core);
  static void Release(Core& core, int count);

  std::shared_ptr<Core> _core;
};

}  // namespace engine
