/*
 * Keeps an agent's settings and passes its orders and questions to the crowd of the scene's
 * navigation world. OnEnable enters the agent there, OnDisable or the destructor takes it out, and
 * in between _state points to the crowd's record of it. Without a record, orders to move do
 * nothing or return false, and questions are answered from the transform, a general mesh query or
 * a neutral value. With one, position, velocity and yaw are read from _pose and the rest is asked
 * of the crowd.
 */
#include "platform/nav/NavMeshAgent.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/detail/CrowdWorld.h"

namespace engine {

namespace {

// Null when there is no navigation world. Methods that have found a non-null _state use the result
// unchecked: they count on a record meaning that the world is alive.
nav_detail::CrowdWorld* Crowds() {
  NavMeshWorld* world = NavMeshWorld::Peek();
  return world != nullptr ? &world->crowds() : nullptr;
}

// Takes `value` into `field` when it is a finite number of at least `min`; otherwise a line.
bool Take(const NavMeshAgent& agent, const char* what, float value, float min, float& field) {
  // Infinity would pass the comparison, so isfinite is needed too. On refusal the field keeps its
  // old value, and false lets the caller skip the refresh.
  if (!(std::isfinite(value) && value >= min)) {
    Debug::LogError(Format("{0} of the agent {1} must be a number of {2} or more, not {3}", what,
                           agent.gameObject()->name(), min, value),
                    &agent);
    return false;
  }
  field = value;
  return true;
}

}  // namespace

// _state and _pose are not listed, so they take their defaults: a copy starts outside the crowd
// and is entered there by its own OnEnable. A new setting must be added to this list, or copies
// lose it.
NavMeshAgent::NavMeshAgent(const NavMeshAgent& other)
    : Component(other),
      _baseOffset(other._baseOffset),
      _speed(other._speed),
      _angularSpeed(other._angularSpeed),
      _acceleration(other._acceleration),
      _stoppingDistance(other._stoppingDistance),
      _autoBraking(other._autoBraking),
      _autoTraverse(other._autoTraverse),
      _isStopped(other._isStopped),
      _radius(other._radius),
      _agentTypeID(other._agentTypeID),
      _height(other._height),
      _avoidance(other._avoidance),
      _avoidanceLimit(other._avoidanceLimit),
      _avoidancePriority(other._avoidancePriority),
      _areaMask(other._areaMask) {}

NavMeshAgent::~NavMeshAgent() {
  if (_state != nullptr) {
    if (auto* crowds = Crowds()) crowds->RemoveAgent(*this);
  }
}

// Call it after the new value is stored: the crowd is handed only the agent, so it has to read the
// setting from there.
void NavMeshAgent::Changed() {
  if (auto* crowds = Crowds()) crowds->RefreshAgent(*this);
}

void NavMeshAgent::SetAgentTypeID(int id) {
  if (_agentTypeID == id) return;
  if (!NavMesh::GetSettingsByID(id)) {
    Debug::LogError(
        Format("No agent type {0} for the agent {1}; it keeps type {2}", id, gameObject()->name(), _agentTypeID), this);
    return;
  }
  _agentTypeID = id;
  Changed();
}

void NavMeshAgent::SetBaseOffset(float metres) {
  if (!std::isfinite(metres)) return;
  _baseOffset = metres;
}

void NavMeshAgent::SetSpeed(float metresPerSecond) {
  if (_speed != metresPerSecond && Take(*this, "Speed", metresPerSecond, 0.f, _speed)) Changed();
}

void NavMeshAgent::SetAngularSpeed(float degreesPerSecond) {
  Take(*this, "Angular speed", degreesPerSecond, 0.f, _angularSpeed);
}

void NavMeshAgent::SetAcceleration(float metresPerSecondSquared) {
  if (_acceleration != metresPerSecondSquared &&
      Take(*this, "Acceleration", metresPerSecondSquared, 0.f, _acceleration)) {
    Changed();
  }
}

void NavMeshAgent::SetStoppingDistance(float metres) {
  Take(*this, "Stopping distance", metres, 0.f, _stoppingDistance);
}

void NavMeshAgent::SetAutoBraking(bool on) { _autoBraking = on; }

void NavMeshAgent::SetRadius(float metres) {
  if (_radius != metres && Take(*this, "Radius", metres, 1e-3f, _radius)) Changed();
}

void NavMeshAgent::SetHeight(float metres) {
  if (_height != metres && Take(*this, "Height", metres, 1e-3f, _height)) Changed();
}

void NavMeshAgent::SetObstacleAvoidanceType(ObstacleAvoidanceType type) {
  if (_avoidance == type) return;
  _avoidance = type;
  Changed();
}

void NavMeshAgent::SetAvoidanceQualityLimit(ObstacleAvoidanceType limit) {
  if (_avoidanceLimit == limit) return;
  _avoidanceLimit = limit;
  Changed();
}

void NavMeshAgent::SetAvoidancePriority(int priority) { _avoidancePriority = std::clamp(priority, 0, 99); }

void NavMeshAgent::SetAreaMask(int mask) {
  if (_areaMask == mask) return;
  _areaMask = mask;
  Changed();
}

void NavMeshAgent::SetAutoTraverseOffMeshLink(bool on) { _autoTraverse = on; }

void NavMeshAgent::SetIsStopped(bool stopped) {
  if (_isStopped == stopped) return;
  _isStopped = stopped;
  if (_state != nullptr) Crowds()->Stop(*_state, stopped);
}

bool NavMeshAgent::SetDestination(const Vector3& target) {
  if (_state == nullptr) {
    Debug::LogError(
        Format("NavMeshAgent.SetDestination on {0}, which is not on a navigation mesh", gameObject()->name()), this);
    return false;
  }
  return Crowds()->SetDestination(*_state, target);
}

bool NavMeshAgent::SetPath(const NavMeshPath& path) {
  // back() needs at least one corner, hence the empty check. A partial path is accepted and leads
  // to the last point it reaches.
  if (path.status == NavMeshPathStatus::PathInvalid || path.corners.empty()) return false;
  return SetDestination(path.corners.back());
}

void NavMeshAgent::ResetPath() {
  if (_state != nullptr) Crowds()->ResetPath(*_state);
}

Vector3 NavMeshAgent::destination() const {
  if (_state == nullptr) return transform()->position();
  return _state->hasDestination ? _state->destination : _pose.position;
}

NavMeshPath NavMeshAgent::CalculatePath(const Vector3& target) const {
  if (_state != nullptr) {
    // Tried first because the crowd may know the polygon the agent stands on; when it gives no
    // path, the general query runs with the same type and areas.
    if (auto path = Crowds()->PathFromStandingPolygon(*_state, target, _agentTypeID, _areaMask))
      return *std::move(path);
  }
  return NavMesh::CalculatePath(nextPosition(), target, NavMeshQueryFilter{_agentTypeID, _areaMask});
}

bool NavMeshAgent::hasPath() const { return _state != nullptr && _state->hasDestination && _state->destinationOnMesh; }

bool NavMeshAgent::pathPending() const { return _state != nullptr && Crowds()->PathPending(*_state); }

NavMeshPathStatus NavMeshAgent::pathStatus() const {
  if (_state == nullptr) return NavMeshPathStatus::PathInvalid;
  return _pose.statusKnown ? static_cast<NavMeshPathStatus>(_pose.status) : Crowds()->PathStatus(*_state);
}

NavMeshPath NavMeshAgent::path() const { return _state != nullptr ? Crowds()->RestOfPath(*_state) : NavMeshPath{}; }

float NavMeshAgent::remainingDistance() const {
  // No path gives 0 and a pending one infinity, so a test against the stopping distance is not met
  // while the path is pending, but a caller must ask hasPath() to tell arrival from having no
  // path.
  if (!hasPath()) return 0.f;
  if (pathPending()) return std::numeric_limits<float>::infinity();
  return Crowds()->RestLength(*_state);
}

Vector3 NavMeshAgent::velocity() const { return _state != nullptr ? _pose.velocity : Vector3(0.f); }

Vector3 NavMeshAgent::nextPosition() const {
  // Outside the crowd, a transform at height 1.5 with a base offset of 0.5 gives a point at height
  // 1.
  return _state != nullptr ? _pose.position : transform()->position() - math::Up() * _baseOffset;
}

bool NavMeshAgent::Warp(const Vector3& position) {
  if (_state == nullptr) {
    Debug::LogError(
        Format("NavMeshAgent.Warp on {0}, which is not enabled in a navigation world", gameObject()->name()), this);
    return false;
  }
  return Crowds()->Warp(*_state, position);
}

void NavMeshAgent::Move(const Vector3& offset) {
  if (_state != nullptr) Crowds()->Move(*_state, offset);
}

Quaternion NavMeshAgent::rotation() const {
  return _state != nullptr ? math::Euler(0.f, _pose.yaw, 0.f) : transform()->rotation();
}

void NavMeshAgent::SetRotation(const Quaternion& rotation) {
  if (_state != nullptr) Crowds()->Turn(*_state, rotation);
}

Vector3 NavMeshAgent::up() const { return _state != nullptr ? Crowds()->SurfaceUp(*_state) : math::Up(); }

Quaternion NavMeshAgent::surfaceRotation() const {
  const Vector3 n = up();
  const Quaternion heading = rotation();
  // The formula below divides by n.y, so a level or downward normal takes the shortest turn from
  // world up instead.
  if (n.y < 1e-3f) return glm::rotation(math::Up(), n) * heading;  // a wall: no heading lies on it
  // The heading tipped into the surface's plane, still facing the same way seen from above.
  const Vector3 flat = heading * math::Forward();
  // x and z are kept, and y is solved so that forward is at right angles to n. On a ramp with n =
  // (0, 0.8, -0.6) and a heading along +z, y is 0.6 / 0.8 = 0.75, and (0, 0.75, 1) normalises to
  // (0, 0.6, 0.8), straight up the ramp.
  const Vector3 forward = math::Normalized(Vector3(flat.x, -(flat.x * n.x + flat.z * n.z) / n.y, flat.z));
  // The columns are right, up and forward, of unit length and at right angles, as a rotation
  // matrix must be.
  return glm::quat_cast(glm::mat3(glm::cross(n, forward), n, forward));
}

// A record can exist with no crowd behind it, so having one is not enough.
bool NavMeshAgent::isOnNavMesh() const { return _state != nullptr && _state->crowd != nullptr; }

bool NavMeshAgent::isOnOffMeshLink() const { return _state != nullptr && _pose.link != nav_detail::LinkState::None; }

OffMeshLinkData NavMeshAgent::currentOffMeshLinkData() const {
  return isOnOffMeshLink() ? _state->linkData : OffMeshLinkData{};
}

OffMeshLinkData NavMeshAgent::nextOffMeshLinkData() const {
  return _state != nullptr ? Crowds()->NextLink(*_state) : OffMeshLinkData{};
}

void NavMeshAgent::CompleteOffMeshLink() {
  if (_state != nullptr) Crowds()->CompleteOffMeshLink(*_state);
}

void NavMeshAgent::OnEnable() {
  LiveRegistry<NavMeshAgent>::Join(this);
  if (NavMeshWorld* world = NavMeshWorld::Instance()) world->crowds().AddAgent(*this);
}

void NavMeshAgent::OnDisable() {
  LiveRegistry<NavMeshAgent>::Leave(this);
  if (auto* crowds = Crowds()) crowds->RemoveAgent(*this);
}

}  // namespace engine
