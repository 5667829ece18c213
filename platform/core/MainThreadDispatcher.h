#pragma once
// Work that must run on the main thread: any thread posts, the main thread drains once per
// frame. Task continuations go through here so that they never run inside the code that
// completed the task.

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

#include "platform/core/ThreadSafeQueue.h"

namespace engine {

class MainThreadDispatcher {
 public:
  // A drain stops after this many items (the rest wait for the next frame), so an item that
  // keeps re-posting itself slows the game down instead of hanging it.
  static constexpr std::size_t kDefaultMaxItemsPerDrain = 100000;

  // The constructing thread is the main thread.
  explicit MainThreadDispatcher(std::size_t maxItemsPerDrain = kDefaultMaxItemsPerDrain);
  MainThreadDispatcher(const MainThreadDispatcher&) = delete;
  MainThreadDispatcher& operator=(const MainThreadDispatcher&) = delete;

  // Any thread. Runs in the current drain if one is under way, else in the next one.
  // False (and the item is dropped) once the dispatcher is closed.
  bool Post(std::function<void()> item);
  // Any thread. Runs in the next drain that starts, never in the current one.
  bool PostNextFrame(std::function<void()> item);

  // Main thread: runs queued items until the queue is empty, including items that they post.
  // An item that throws is logged and the drain goes on.
  void Drain();

  // Drops everything queued without running it and refuses later posts.
  void Close();

  bool IsMainThread() const { return std::this_thread::get_id() == _mainThread; }

 private:
  std::thread::id _mainThread;
  std::size_t _maxItemsPerDrain;
  ThreadSafeQueue<std::function<void()>> _queue;
  ThreadSafeQueue<std::function<void()>> _nextFrame;
  std::atomic<bool> _closed{false};
  bool _draining = false;
};

}  // namespace engine
