/*
 * Counts free slots in a shared Core and queues a completion source for each request that finds
 * none. Release serves the oldest waiters first and adds only the remainder to the count. Nothing
 * here locks, so calls must stay on one thread.
 */
#include "platform/core/AsyncSemaphore.h"

#include <deque>
#include <exception>
#include <stdexcept>

#include "platform/core/Debug.h"

namespace engine {

struct AsyncSemaphore::Core {
  int count;
  int max;
  std::deque<TaskCompletionSource<void>> waiters;  // oldest first; non-empty only while count == 0
};

AsyncSemaphore::AsyncSemaphore(int initialCount, int maxCount) {
  if (maxCount < 1 || initialCount < 0 || initialCount > maxCount) {
    throw std::invalid_argument(
        fmt::format("AsyncSemaphore({}, {}): needs 0 <= initial <= max and max >= 1", initialCount, maxCount));
  }
  _core = std::make_shared<Core>(Core{initialCount, maxCount, {}});
}

int AsyncSemaphore::CurrentCount() const { return _core->count; }

Task<void> AsyncSemaphore::Acquire(const std::shared_ptr<Core>& core) {
  if (core->count > 0) {
    --core->count;
    return CompletedTask();
  }
  TaskCompletionSource<void> waiter;
  core->waiters.push_back(waiter);
  return waiter.Task();
}

void AsyncSemaphore::Release(Core& core, int count) {
  if (count < 1)
    throw std::invalid_argument(fmt::format("AsyncSemaphore::Release({}): needs a count of at least 1", count));
  // Subtracting avoids the overflow that `core.count + count` could reach when the maximum is
  // INT_MAX.
  if (count > core.max - core.count) {
    throw std::logic_error(fmt::format("AsyncSemaphore::Release({}) would raise the count {} past its maximum {}",
                                       count, core.count, core.max));
  }
  // With two waiters, Release(3) completes both and leaves a count of 1.
  while (count > 0 && !core.waiters.empty()) {
    TaskCompletionSource<void> waiter = std::move(core.waiters.front());
    core.waiters.pop_front();
    waiter.TrySetResult();
    --count;
  }
  core.count += count;
}

AsyncSemaphore::Releaser& AsyncSemaphore::Releaser::operator=(Releaser&& other) noexcept {
  // Without this test, a self-move would give the slot back.
  if (this != &other) {
    Release();
    _core = std::move(other._core);
  }
  return *this;
}

AsyncSemaphore::Releaser::~Releaser() { Release(); }

void AsyncSemaphore::Releaser::Release() {
  // Moving the pointer out first makes a second call find null and return.
  std::shared_ptr<Core> core = std::move(_core);
  if (!core) return;
  try {
    AsyncSemaphore::Release(*core, 1);
  } catch (const std::exception& e) {
    // Someone released this slot by hand as well; a destructor must not throw.
    Debug::LogException(e);
  }
}

}  // namespace engine
