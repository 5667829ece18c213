#pragma once
// A train of the home-base scenery: every frame it runs towards its track's current waypoint at
// the track speed there plus a start-up push, and opens its doors whenever it stands still.
// Speeds and steps are distances per frame, scaled by the game's time scale only.

#include <vector>

#include "foundations/DoorsControllerBase.h"
#include "foundations/MetroWaypointManager.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

class MetroController : public engine::Component {
 public:
  engine::Ref<MetroWaypointManager> waypointManager;
  // Where distances to waypoints are measured from; the train's own transform when unset.
  engine::Ref<engine::Transform> frontPointTransform;
  // Step length below which the train counts as standing; also the push's decay per frame.
  float doorsTriggerSpeed = 0.005f;
  std::vector<engine::Ref<DoorsControllerBase>> doorsControllers;  // found among its children
  bool move = false;
  bool prevMoveState = false;
  float basicSpeed = 0.f;  // the push added to the track speed
  engine::Event<> doorsOpeningEvent;
  engine::Event<> doorsClosingEvent;

  // Before the first frame: collects the door sets among its children.
  void Start() override;
  // 1. the waypoint to head for; 2. step = (track speed + push) x time scale; 3. the train moves
  // towards the waypoint by at most the step; 4. moving = step > doorsTriggerSpeed, and on a
  // change the doors close (moving) or open (standing) with their event; 5. the push decays.
  void Update() override;

  // The push that starts a standing train (bound to a scene event).
  void MoveNext();
  void OpenDoors();
  void CloseDoors();

  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  bool _reportedNoTrack = false;
};
