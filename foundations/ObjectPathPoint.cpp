/*
 * Raises a point's events for the walker: the main ones at once, the additional ones through a
 * routine each, so their waits overlap instead of adding up.
 */
#include "foundations/ObjectPathPoint.h"

#include <cmath>

#include "platform/core/Debug.h"

void ObjectPathPoint::CallStayEvent() { mainEvents.stayEvent.Invoke(); }

void ObjectPathPoint::CallStartMoveEvent() { mainEvents.startMoveEvent.Invoke(); }

void ObjectPathPoint::CallEndMoveEvent() { mainEvents.endMoveEvent.Invoke(); }

void ObjectPathPoint::CallAdditionalEvents() {
  for (const AdditionalEventItem& item : additionalEvents) StartRoutine(IECallEvent(item));
}

engine::Routine ObjectPathPoint::IECallEvent(AdditionalEventItem eventItem) {
  float wait = eventItem.timeToCall;
  // NaN compares false with 0, so the finite test is needed to catch it; a time of -2 or NaN
  // becomes 0 and the event is still raised.
  if (!std::isfinite(wait) || wait < 0.f) {
    engine::Debug::LogWarning(
        engine::Format("Path point {0}: event time {1} is not a time, raised at once", name(), eventItem.timeToCall),
        this);
    wait = 0.f;
  }
  co_await engine::WaitForSeconds{wait};
  eventItem.callEvent.Invoke();
}

void ObjectPathPoint::RemapReferences(const engine::ObjectRemap& map) { map.Remap(nextPoint); }
