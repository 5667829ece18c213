#pragma once
// Navigation agents on DetourCrowd: an agent walks its agent type's mesh towards its
// destination, avoids the other agents and crosses off-mesh links. Its pose drives its object's
// transform after every crowd update (see NavMeshWorld.h), never the other way round: Warp and
// Move are the ways to put it elsewhere, SetRotation the way to turn it. While it waits on an off-mesh link for manual
// traversal the transform is left to the caller, until CompleteOffMeshLink.

#include <algorithm>
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/nav/NavMesh.h"

namespace engine {

class OffMeshLink;
class Transform;
namespace nav_detail {
class CrowdWorld;
struct AgentState;
enum class LinkState : std::uint8_t { None, Auto, Manual };

// What the crowd leaves of an agent after each update and each order, kept in the agent itself:
// the game reads these every frame for every agent, and the crowd's own record of it lies
// elsewhere in memory.
struct AgentPose {
  Vector3 position{0.f};  // its point on the mesh
  float yaw = 0.f;        // degrees about the vertical, 0 facing +z
  Vector3 velocity{0.f};
  LinkState link = LinkState::None;
  bool statusKnown = false;  // status holds its path status; cleared by every change of it
  std::uint8_t status = 0;   // a NavMeshPathStatus
};
}  // namespace nav_detail

enum class ObstacleAvoidanceType {
  NoObstacleAvoidance,  // walks through others (they still step aside)
  LowQualityObstacleAvoidance,
  MedQualityObstacleAvoidance,
  GoodQualityObstacleAvoidance,
  HighQualityObstacleAvoidance,
};

struct OffMeshLinkData {
  bool valid = false;
  Vector3 startPos{0.f};  // the end the agent comes from
  Vector3 endPos{0.f};    // the end it goes to
  int area = NavAreas::kJump;
};

class NavMeshAgent final : public Component {
 public:
  NavMeshAgent() = default;
  NavMeshAgent(const NavMeshAgent& other);  // the settings only
  ~NavMeshAgent() override;

  int agentTypeID() const { return _agentTypeID; }
  void SetAgentTypeID(int id);
  float baseOffset() const { return _baseOffset; }
  void SetBaseOffset(float metres);  // the transform's height above the agent's point on the mesh
  float speed() const { return _speed; }
  void SetSpeed(float metresPerSecond);  // >= 0
  float angularSpeed() const { return _angularSpeed; }
  void SetAngularSpeed(float degreesPerSecond);  // >= 0: how fast it turns to face its way
  float acceleration() const { return _acceleration; }
  void SetAcceleration(float metresPerSecondSquared);  // >= 0
  float stoppingDistance() const { return _stoppingDistance; }
  void SetStoppingDistance(float metres);  // >= 0: it stops this short of its destination
  bool autoBraking() const { return _autoBraking; }
  // On: slows down as it arrives. Off: arrives at full speed and stops there.
  void SetAutoBraking(bool on);
  float radius() const { return _radius; }
  void SetRadius(float metres);  // > 0
  float height() const { return _height; }
  void SetHeight(float metres);  // > 0
  ObstacleAvoidanceType obstacleAvoidanceType() const { return _avoidance; }
  void SetObstacleAvoidanceType(ObstacleAvoidanceType type);
  // The crowd steps the agent at this avoidance quality at most, whatever obstacleAvoidanceType
  // says, which keeps what was set: a game lowers it for the agents nobody watches, whose avoidance
  // is the crowd's dearest work, and raises it again when somebody may. High: no limit.
  ObstacleAvoidanceType avoidanceQualityLimit() const { return _avoidanceLimit; }
  void SetAvoidanceQualityLimit(ObstacleAvoidanceType limit);
  // The quality the crowd steps it at: the lower of the two.
  ObstacleAvoidanceType steppedAvoidance() const { return std::min(_avoidance, _avoidanceLimit); }
  int avoidancePriority() const { return _avoidancePriority; }
  // 0 to 99; kept for the callers that set it: Detour's avoidance has no priorities.
  void SetAvoidancePriority(int priority);
  int areaMask() const { return _areaMask; }
  void SetAreaMask(int mask);
  bool autoTraverseOffMeshLink() const { return _autoTraverse; }
  // On: the crowd carries it over links. Off: it waits at a link until CompleteOffMeshLink.
  void SetAutoTraverseOffMeshLink(bool on);
  bool isStopped() const { return _isStopped; }
  // Stopped, it keeps its destination and slows to a halt; let go, it walks on.
  void SetIsStopped(bool stopped);

  // Sends it to the mesh point nearest `target`; false (with a line) for a target that is not a
  // finite point near the mesh, or when the agent is not on a mesh.
  bool SetDestination(const Vector3& target);
  // Walks to the end of `path` (planning its own way there); false for an invalid path.
  bool SetPath(const NavMeshPath& path);
  void ResetPath();
  // The destination on the mesh; the agent's position when it has none.
  Vector3 destination() const;
  NavMeshPath CalculatePath(const Vector3& target) const;

  bool hasPath() const;
  bool pathPending() const;
  NavMeshPathStatus pathStatus() const;
  // The corners of the rest of its path, from where it stands.
  NavMeshPath path() const;
  // Metres along the rest of its path; infinite while the path is pending, 0 without a path.
  float remainingDistance() const;

  Vector3 velocity() const;      // metres per second
  Vector3 nextPosition() const;  // its point on the mesh
  // Puts it at the mesh point nearest `position` and drops its path; false (with a line) when
  // there is none near.
  bool Warp(const Vector3& position);
  // Moves it by `offset` along the mesh surface, stopping at edges; keeps its path.
  void Move(const Vector3& offset);
  // Its heading (a turn about the vertical only); it turns on from there at its angular speed.
  Quaternion rotation() const;
  void SetRotation(const Quaternion& rotation);
  // The upward normal of the mesh surface it stands on (a ramp tilts it); world up off the mesh.
  // The transform keeps the heading only, so bodies and what they sync stay upright.
  Vector3 up() const;
  // Its heading turned so that its up is up(): its full orientation on the surface.
  Quaternion surfaceRotation() const;
  bool isOnNavMesh() const;

  bool isOnOffMeshLink() const;
  OffMeshLinkData currentOffMeshLinkData() const;
  // The first link on the rest of its path.
  OffMeshLinkData nextOffMeshLinkData() const;
  // Puts it at the link's far end and walks on.
  void CompleteOffMeshLink();

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class nav_detail::CrowdWorld;
  friend struct nav_detail::AgentState;
  void Changed();

  // Read by the crowd's write-back and by the game every frame, so kept together, on one cache
  // line of their own.
  alignas(64) nav_detail::AgentState* _state = nullptr;  // the crowd's record, while the agent is in it
  nav_detail::AgentPose _pose;
  float _baseOffset = 0.f;
  float _speed = 3.5f;
  float _angularSpeed = 120.f;
  float _acceleration = 8.f;
  float _stoppingDistance = 0.f;
  bool _autoBraking = true;
  bool _autoTraverse = true;
  bool _isStopped = false;
  float _radius = 0.5f;

  int _agentTypeID = NavAgentTypes::kHumanoid;
  float _height = 2.f;
  ObstacleAvoidanceType _avoidance = ObstacleAvoidanceType::HighQualityObstacleAvoidance;
  ObstacleAvoidanceType _avoidanceLimit = ObstacleAvoidanceType::HighQualityObstacleAvoidance;
  int _avoidancePriority = 50;
  int _areaMask = NavAreas::kAllAreas;
};

}  // namespace engine
