#pragma once
// A multicast event: handlers added with an id, removed by id, called in the order added.
// Handlers may add or remove handlers while the event is being raised: a removed handler is
// not called again, an added one is called from the next raise on.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  int Add(Handler handler) {
    int id = _nextId++;
    _handlers.push_back(std::make_shared<Entry>(Entry{id, std::move(handler), true}));
    return id;
  }
  // Operator forms for code that reads like the engine's events.
  int operator+=(Handler handler) { return Add(std::move(handler)); }

  void Remove(int id) {
    for (auto it = _handlers.begin(); it != _handlers.end(); ++it) {
      if ((*it)->id == id) {
        (*it)->live = false;
        _handlers.erase(it);
        return;
      }
    }
  }
  void Clear() {
    for (auto& entry : _handlers) entry->live = false;
    _handlers.clear();
  }

  bool Empty() const { return _handlers.empty(); }
  std::size_t Count() const { return _handlers.size(); }

  void Invoke(Args... args) const {
    auto snapshot = _handlers;
    for (auto& entry : snapshot) {
      if (entry->live) entry->handler(args...);
    }
  }
  void operator()(Args... args) const { Invoke(std::forward<Args>(args)...); }

 private:
  struct Entry {
    int id;
    Handler handler;
    bool live;
  };
  std::vector<std::shared_ptr<Entry>> _handlers;
  int _nextId = 1;
};

}  // namespace engine
