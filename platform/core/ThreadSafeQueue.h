#pragma once
// A mutex-backed first-in-first-out queue that any thread may push to and pop from.
// Items are never destroyed under the lock, so an item's destructor may push again.

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

template <class T>
class ThreadSafeQueue {
 public:
  void Push(T item) {
    std::lock_guard lock(_mutex);
    _items.push_back(std::move(item));
  }

  // Moves the oldest item into `out`; false when the queue is empty.
  bool TryPop(T& out) {
    std::deque<T> taken;
    {
      std::lock_guard lock(_mutex);
      if (_items.empty()) return false;
      // Splice the node out so that `out`'s old value dies outside the lock.
      taken.push_back(std::move(_items.front()));
      _items.pop_front();
    }
    out = std::move(taken.front());
    return true;
  }

  std::size_t Size() const {
    std::lock_guard lock(_mutex);
    return _items.size();
  }
  bool Empty() const { return Size() == 0; }

  // Appends every queued item to `out`, oldest first, and empties the queue.
  void DrainTo(std::vector<T>& out) {
    std::deque<T> taken;
    {
      std::lock_guard lock(_mutex);
      taken.swap(_items);
    }
    out.reserve(out.size() + taken.size());
    for (T& item : taken) out.push_back(std::move(item));
  }

 private:
  mutable std::mutex _mutex;
  std::deque<T> _items;
};

}  // namespace engine
