#pragma once
// The listener list of a UI control (a button's click, a slider's change). A copy starts with no
// listeners: listeners capture the object they were added for, so a cloned control binds its own.

#include <utility>

#include "platform/core/Event.h"

namespace engine {

template <class... Args>
class UIEvent : public Event<Args...> {
 public:
  UIEvent() = default;
  UIEvent(const UIEvent&) : Event<Args...>() {}
  UIEvent& operator=(const UIEvent&) { return *this; }

  int AddListener(typename Event<Args...>::Handler handler) { return this->Add(std::move(handler)); }
  void RemoveListener(int id) { this->Remove(id); }
  void RemoveAllListeners() { this->Clear(); }
};

}  // namespace engine
