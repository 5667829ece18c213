#pragma once
// Listens to an engine event on behalf of a component: once the component is destroyed, the
// handler is skipped when the event is raised. For subscribers of long-lived events (the HUD
// model, the tutorial facade) that add a listener when they start and never remove it.
//
//   AddOwnedListener(TutorialAPI::Instance()->Events.DeathScreenActivated, this, [this] { Death(); });

#include <utility>

#include "platform/core/Component.h"
#include "platform/core/Event.h"

template <class... Args, class Handler>
int AddOwnedListener(engine::Event<Args...>& event, engine::Component* owner, Handler handler) {
  return event.Add([owner = engine::Ref<engine::Component>(owner), handler = std::move(handler)](Args... args) {
    if (owner) handler(args...);
  });
}
