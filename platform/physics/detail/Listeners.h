#pragma once
// Internal to platform/physics: how the physics world's events and a character controller's
// hits reach the components that listen for them.

#include <exception>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Debug.h"
#include "platform/core/Object.h"

namespace engine::physics_detail {

// Calls `tell` on each of `listeners` that is enabled when its turn comes. They are held by weak
// reference, so one destroyed by an earlier call is skipped, never read; one that throws is
// logged and the others still hear.
template <class Listener, class Tell>
void TellEach(const std::vector<Listener*>& listeners, Tell&& tell) {
  std::vector<Ref<Listener>> held(listeners.begin(), listeners.end());
  for (const Ref<Listener>& listener : held) {
    auto* component = dynamic_cast<Component*>(listener.get());
    if (component == nullptr || !component->isActiveAndEnabled()) continue;
    try {
      tell(*listener);
    } catch (...) {
      Debug::LogException(std::current_exception(), dynamic_cast<Component*>(listener.get()));
    }
  }
}

}  // namespace engine::physics_detail
