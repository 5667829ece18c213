/*
 * Drives the train frame by frame from what the waypoint manager reports. Update asks for the
 * target and the speed, moves the transform, and compares the new moving state with the previous
 * one so that doors and events react once per change. MoveNext only sets the push; the next Update
 * turns it into movement.
 */
#include "foundations/MetroController.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"

namespace {

engine::Vector3 MoveTowards(const engine::Vector3& current, const engine::Vector3& target, float maxDistance) {
  engine::Vector3 offset = target - current;
  float distance = glm::length(offset);
  // At the target (or a step that reaches it) there is nothing to divide by.
  if (distance <= maxDistance || distance == 0.f) return target;
  return current + offset / distance * maxDistance;
}

}  // namespace

void MetroController::Start() {
  // The list is rebuilt from the children, so entries set beforehand are dropped.
  doorsControllers.clear();
  for (DoorsControllerBase* doors : GetComponentsInChildren<DoorsControllerBase>())
    doorsControllers.emplace_back(doors);
}

void MetroController::Update() {
  MetroWaypointManager* track = waypointManager.get();
  if (track == nullptr) {
    if (!_reportedNoTrack) {
      _reportedNoTrack = true;
      engine::Debug::LogError(engine::Format("{0}: the metro has no waypoint manager and stands still", name()), this);
    }
    return;
  }
  const engine::Transform* front = frontPointTransform ? frontPointTransform.get() : transform();
  // This call comes before the speed is read because it may advance the waypoint, and the speed
  // must then belong to the new stretch.
  MetroWaypoint* waypoint = track->GetNextWaypoint(front);
  float step = (track->GetCurrentSpeed(front) + basicSpeed) * engine::Time::timeScale();
  if (waypoint != nullptr) {
    transform()->SetPosition(MoveTowards(transform()->position(), waypoint->transform()->position(), step));
  }
  move = step > doorsTriggerSpeed;
  if (move != prevMoveState) {
    prevMoveState = move;
    if (move) {
      CloseDoors();
      doorsClosingEvent.Invoke();
    } else {
      OpenDoors();
      doorsOpeningEvent.Invoke();
    }
  }
  // With the defaults a push of 0.1 loses 0.005 a frame and is gone after about 20 frames; the
  // clamp stops it at 0.
  basicSpeed = std::clamp(basicSpeed - doorsTriggerSpeed, 0.f, 1.f);
}

void MetroController::MoveNext() {
  basicSpeed = 0.1f;
  engine::Debug::Log("Metro go");
}

void MetroController::OpenDoors() {
  for (auto& doors : doorsControllers) {
    // A door set that no longer exists gives null and is skipped.
    if (DoorsControllerBase* set = doors.get()) set->OpenRightSide();
  }
}

void MetroController::CloseDoors() {
  for (auto& doors : doorsControllers) {
    if (DoorsControllerBase* set = doors.get()) set->CloseAll();
  }
}

void MetroController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(waypointManager);
  map.Remap(frontPointTransform);
  for (auto& doors : doorsControllers) map.Remap(doors);
}
