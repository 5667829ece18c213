/*
 * Runs posted functions on the thread that built the dispatcher, a bounded number per drain. Post
 * and PostNextFrame fill two queues; Drain moves the deferred items into the ordinary queue once,
 * at its start, then pops and runs one item at a time. Close raises its flag before emptying both
 * queues, so a drain under way stops after the item it is running.
 */
#include "platform/core/MainThreadDispatcher.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/core/Debug.h"

namespace engine {

// At least 1: with a limit of 0 each drain would stop before its first item.
MainThreadDispatcher::MainThreadDispatcher(std::size_t maxItemsPerDrain)
    : _mainThread(std::this_thread::get_id()), _maxItemsPerDrain(std::max<std::size_t>(1, maxItemsPerDrain)) {}

bool MainThreadDispatcher::Post(std::function<void()> item) {
  if (_closed.load()) return false;
  _queue.Push(std::move(item));
  return true;
}

bool MainThreadDispatcher::PostNextFrame(std::function<void()> item) {
  if (_closed.load()) return false;
  _nextFrame.Push(std::move(item));
  return true;
}

void MainThreadDispatcher::Drain() {
  if (!IsMainThread()) {
    Debug::LogError("MainThreadDispatcher::Drain called off the main thread; nothing ran");
    return;
  }
  if (_draining) {
    Debug::LogError("MainThreadDispatcher::Drain called from an item it is running; ignored");
    return;
  }
  _draining = true;
  // Drain has several ways out, and a flag left set would make it refuse to run from then on.
  struct ResetOnExit {
    bool& flag;
    ~ResetOnExit() { flag = false; }
  } resetOnExit{_draining};

  // Items deferred during earlier frames join this drain; those deferred from now on wait.
  std::vector<std::function<void()>> deferred;
  _nextFrame.DrainTo(deferred);
  for (auto& item : deferred) _queue.Push(std::move(item));
  deferred.clear();

  std::size_t ran = 0;
  while (!_closed.load()) {
    if (ran == _maxItemsPerDrain) {
      if (!_queue.Empty()) {
        Debug::LogErrorFormat(
            "MainThreadDispatcher ran {0} items in one drain; the rest wait for the next frame "
            "(does an item keep posting itself?)",
            ran);
      }
      return;
    }
    std::function<void()> item;
    if (!_queue.TryPop(item)) return;
    // Counted before the call, so items that throw use up the limit too.
    ++ran;
    try {
      item();
    } catch (...) {
      Debug::LogException(std::current_exception());
    }
  }
}

void MainThreadDispatcher::Close() {
  _closed.store(true);
  // Destroyed here, outside the queues' locks: a dropped item's destructor may post (refused).
  std::vector<std::function<void()>> dropped;
  _queue.DrainTo(dropped);
  _nextFrame.DrainTo(dropped);
}

}  // namespace engine
