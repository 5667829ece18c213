/*
 * Tracks the train's progress as two indices into the waypoint list. GetNextWaypoint is the one
 * place that advances them, always together, while GetCurrentSpeed only reads them to blend the
 * speeds at both ends of the stretch. Both go through At, which keeps an index inside the list.
 */
#include "foundations/MetroWaypointManager.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"

MetroWaypoint* MetroWaypointManager::At(int id) {
  if (waypoints.empty()) return nullptr;
  if (waypoints.size() < 2 && !_reportedShortTrack) {
    _reportedShortTrack = true;
    engine::Debug::LogError(
        engine::Format("{0}: a metro track needs at least two waypoints, the train heads for its one", name()), this);
  }
  // A track shorter than the ids (a single waypoint) keeps to its last waypoint.
  auto index = static_cast<std::size_t>(std::max(id, 0));
  // With a single waypoint, index 1 becomes min(1, 0) = 0, so both ends of the stretch are the
  // same waypoint.
  return waypoints[std::min(index, waypoints.size() - 1)].get();
}

MetroWaypoint* MetroWaypointManager::GetNextWaypoint(const engine::Transform* metroTransform) {
  MetroWaypoint* current = At(_curWaypointId);
  if (current == nullptr || metroTransform == nullptr) return current;
  bool last = _curWaypointId >= static_cast<int>(waypoints.size()) - 1;
  if (!current->tracked && !last && glm::distance(current->transform()->position(), metroTransform->position()) < 1.f) {
    current->tracked = true;
    _prevWaypointId = _curWaypointId;
    ++_curWaypointId;
    current = At(_curWaypointId);
  }
  return current;
}

float MetroWaypointManager::GetCurrentSpeed(const engine::Transform* metroTransform) {
  MetroWaypoint* current = At(_curWaypointId);
  MetroWaypoint* previous = At(_prevWaypointId);
  if (current == nullptr || previous == nullptr || metroTransform == nullptr) return 0.f;
  engine::Vector3 c = current->transform()->position();
  float d = glm::distance(metroTransform->position(), c);
  float span = glm::distance(c, previous->transform()->position());
  // Written as a negation so that a NaN span also ends here instead of reaching the division.
  if (!(span > 0.f)) return std::abs(current->speed);
  // With current speed 0.1, previous speed 0.3, span 10 and d 5 this gives 0.1 + 0.2 * 5 / 10 =
  // 0.2.
  return std::abs(current->speed - (current->speed - previous->speed) * d / span);
}

void MetroWaypointManager::RemapReferences(const engine::ObjectRemap& map) {
  for (auto& waypoint : waypoints) map.Remap(waypoint);
}
