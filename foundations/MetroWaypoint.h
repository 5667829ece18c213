#pragma once
// One waypoint of the metro's track: the train's speed when it is there (distance per frame).

#include "platform/core/Component.h"

class MetroWaypoint : public engine::Component {
 public:
  float speed = 1.f;
  bool tracked = false;  // set once the train has passed it
};
