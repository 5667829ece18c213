#pragma once
// The metro's track: waypoints in track order (at least two), the one the train heads for and
// the one it came from. Once the last waypoint is current it stays the target: the run ends there.

#include <vector>

#include "foundations/MetroWaypoint.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

class MetroWaypointManager : public engine::Component {
 public:
  std::vector<engine::Ref<MetroWaypoint>> waypoints;

  // The waypoint to head for: the current one, after passing it on to the next when the train is
  // closer than 1 to it (the last one is never passed). Null with no waypoints, or when the
  // current one is gone.
  MetroWaypoint* GetNextWaypoint(const engine::Transform* metroTransform);
  // The track speed at the train: linear from the previous waypoint's speed there to the current
  // one's at the current one. Coincident waypoints (nothing to interpolate over) give the current
  // one's speed; a missing waypoint gives 0.
  float GetCurrentSpeed(const engine::Transform* metroTransform);

  int curWaypointId() const { return _curWaypointId; }
  int prevWaypointId() const { return _prevWaypointId; }

  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  MetroWaypoint* At(int id);

  int _curWaypointId = 1;
  int _prevWaypointId = 0;
  bool _reportedShortTrack = false;
};
