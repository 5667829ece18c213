#pragma once
// A value that tells its listeners about every assignment, equal values included. Each
// listener belongs to a component and is dropped once that component is destroyed.
// Main thread only.
//
//   EventValue<int> coins;
//   coins.AddListenerAndRun(this, [this](const int& value) { ShowCoins(value); });
//   coins.SetValue(coins.Value() + 10);
//
// Holders of a collection change it through MutableValue() and then call Invoke().

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Debug.h"

template <class T>
class EventValue {
 public:
  using Callback = std::function<void(const T&)>;

  EventValue() = default;

  const T& Value() const { return _value; }
  T& MutableValue() { return _value; }

  // No comparison with the old value: listeners rely on hearing every assignment.
  void SetValue(T value) {
    _value = std::move(value);
    Invoke();
  }

  // Calls every live listener with the current value and drops the listeners whose owner is
  // gone. An exception from a callback ends the walk and leaves the table as it was.
  void Invoke() {
    bool metDead = false;
    {
      WalkGuard guard(_walkDepth);
      // Only the entries present at the start are called; a callback may register on this
      // value (the table grows) or assign it again (a nested walk) without breaking the walk.
      const std::size_t count = _listeners.size();
      for (std::size_t i = 0; i < count; ++i) {
        if (!_listeners[i].owner) {
          metDead = true;
          continue;
        }
        // Callbacks sit behind a pointer so that they stay put while the table grows under them.
        (*_listeners[i].callback)(_value);
      }
    }
    // Removing shifts indices, so only the outermost walk does it.
    if (metDead && _walkDepth == 0) {
      std::erase_if(_listeners, [](const Listener& l) { return !l.owner; });
    }
  }

  // Calls `callback` with the current value at once, then keeps it for later changes unless
  // `owner` already listens (one callback per owner; the first one stays).
  void AddListenerAndRun(engine::Component* owner, Callback callback) {
    if (!callback) {
      engine::Debug::LogError("EventValue listener without a callback is ignored", owner);
      return;
    }
    callback(_value);
    if (owner == nullptr) {
      engine::Debug::LogError("EventValue listener needs an owner component; it was called once and not kept");
      return;
    }
    for (const Listener& l : _listeners) {
      if (l.owner.get() == owner) {
        engine::Debug::LogError("EventValue already contains event from current owner", owner);
        return;
      }
    }
    _listeners.push_back(
        Listener{engine::Ref<engine::Component>(owner), std::make_shared<const Callback>(std::move(callback))});
  }

 private:
  struct Listener {
    engine::Ref<engine::Component> owner;
    std::shared_ptr<const Callback> callback;
  };

  struct WalkGuard {
    explicit WalkGuard(int& depth) : _depth(depth) { ++_depth; }
    ~WalkGuard() { --_depth; }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;
    int& _depth;
  };

  T _value{};
  std::vector<Listener> _listeners;
  int _walkDepth = 0;
};
