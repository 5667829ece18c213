#pragma once
// One point of a path placed in a scene: how long a walker stays, where it goes next and how,
// where the camera may look meanwhile, and the events raised on the way. ObjectMoverBase walks
// a chain of them.

#include <cstddef>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/tween/Easing.h"

class ObjectPathPoint : public engine::Component {
 public:
  using Event = engine::Event<>;

  // The direction and width (degrees) of the allowed look cone about each axis.
  struct AngleLimits {
    float horizontalDirection = 0.f;
    float horizontalRange = 360.f;
    float verticalDirection = 0.f;
    float verticalRange = 170.f;
  };
  struct MainEvents {
    Event stayEvent;       // on arrival for a stay
    Event startMoveEvent;  // when the move to the next point starts
    Event endMoveEvent;    // when that move ends
  };
  // An event raised `timeToCall` seconds of game time after the stay begins.
  struct AdditionalEventItem {
    float timeToCall = 0.f;
    Event callEvent;
  };

  bool stop = false;  // the walk halts here until the mover is told to go on
  float timeToStay = 0.f;
  AngleLimits cameraAngleLimitsWhenStay;
  engine::Ref<ObjectPathPoint> nextPoint;  // none ends the path
  float timeToMoveToNextPoint = 1.f;
  engine::EaseType moveEasingType = engine::EaseType::linear;
  AngleLimits cameraAngleLimitsWhenMoving;
  MainEvents mainEvents;
  std::vector<AdditionalEventItem> additionalEvents;

  void CallStayEvent();
  void CallStartMoveEvent();
  void CallEndMoveEvent();
  // Starts one routine per additional event, each timed from this call.
  void CallAdditionalEvents();
  // Waits the item's time, then raises its event. The item is copied: a list changed meanwhile
  // neither moves nor loses it.
  engine::Routine IECallEvent(AdditionalEventItem eventItem);

  void RemapReferences(const engine::ObjectRemap& map) override;
};
