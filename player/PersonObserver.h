#pragma once
// The observer of one person: it pushes the person's values into its change events, which the
// person views, the HUD and the tutorial listen to.

#include "foundations/ObserverEvents.h"
#include "platform/core/Component.h"

class PersonObserver : public engine::Component {
 public:
  ObserverEvents& Events() { return _events; }

 private:
  ObserverEvents _events;
};
