#pragma once
// Internal to platform/nav: the Detour objects behind navigation meshes and agents. Only the
// layer's own sources (and the benchmark that compares it with bare Detour) include this header;
// public headers never do.
//
// Detour polygons carry our area numbers (0 to 6) and the flag bit of their area, so an area mask
// is a query filter's include flags.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "platform/core/Math.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"

namespace engine::nav_detail {

struct MeshDeleter {
  void operator()(dtNavMesh* mesh) const { dtFreeNavMesh(mesh); }
};
struct QueryDeleter {
  void operator()(dtNavMeshQuery* query) const { dtFreeNavMeshQuery(query); }
};
struct CrowdDeleter {
  void operator()(dtCrowd* crowd) const { dtFreeCrowd(crowd); }
};

inline const float* Ptr(const Vector3& v) { return &v.x; }
inline Vector3 ToVector(const float* p) { return {p[0], p[1], p[2]}; }

struct MeshImpl {
  NavMeshBuildSettings settings;
  std::unique_ptr<dtNavMesh, MeshDeleter> mesh;
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;

  // How far from a point queries look for the mesh: about the agent's size.
  Vector3 PointExtents() const;
  // The polygon nearest `point` within `extents`, and the point on it.
  std::optional<std::pair<dtPolyRef, Vector3>> Nearest(const Vector3& point, const Vector3& extents,
                                                       const dtQueryFilter& filter) const;
  const dtMeshTile* tile() const;

 private:
  // The last lookups of Nearest and what they found (ref 0: nothing): many agents are sent to one
  // point, or plan their way to it, in a frame (a crowd chasing a player), and the mesh does not
  // change. The filter's flags are all a lookup depends on.
  struct Lookup {
    Vector3 point{0.f};
    Vector3 extents{0.f};
    unsigned short include = 0;
    unsigned short exclude = 0;
    dtPolyRef ref = 0;
    Vector3 nearest{0.f};
  };
  mutable std::array<Lookup, 16> _lookups{};
  mutable std::size_t _lookupsKept = 0;  // of them, the first ones hold lookups
  mutable std::size_t _nextLookup = 0;   // the one a new lookup replaces
};

// A mesh over Detour tile data made with dtAlloc, which it takes (and frees on failure).
std::unique_ptr<MeshImpl> MakeMesh(const NavMeshBuildSettings& settings, unsigned char* tileData, int size);

// A query filter over `areaMask` with the current area costs.
dtQueryFilter MakeFilter(int areaMask);
const std::array<float, NavAreas::kCount>& AreaCosts();

// The path from `start`, on the polygon `startRef`, to the mesh point nearest `target` (which must
// be finite), as NavMesh::CalculatePath reports it.
NavMeshPath PathFrom(const MeshImpl& mesh, dtPolyRef startRef, const Vector3& start, const Vector3& target,
                     const dtQueryFilter& query);

// The straightened path from `start` through `polygons` to `end`: its corners, or how many of
// `corners` it filled (none when it cannot be made).
inline constexpr int kMaxStraightCorners = 256;
std::vector<Vector3> StraightPath(const MeshImpl& mesh, const Vector3& start, const Vector3& end,
                                  const dtPolyRef* polygons, int count);
int StraightPath(const MeshImpl& mesh, const Vector3& start, const Vector3& end, const dtPolyRef* polygons, int count,
                 std::array<Vector3, kMaxStraightCorners>& corners);
// Metres along the corners, as NavMeshPath::Length counts them.
float PathLength(const Vector3* corners, std::size_t count);

// The four obstacle-avoidance qualities of a crowd, as Detour's own demo tunes them.
void SetUpAvoidance(dtCrowd& crowd);

// The crowd of one agent type on its mesh.
struct Crowd {
  std::shared_ptr<NavMeshData> data;
  std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
  int capacity = 0;  // agents the dtCrowd holds
  std::array<int, DT_CROWD_MAX_QUERY_FILTER_TYPE> filterMasks{};
  int filterCount = 0;
  std::vector<AgentState*> members;  // by crowd index
  // Places held by no agent of ours while a crossing they were left in plays out (see Release).
  std::vector<int> ghosts;
};

// The crowd's record of one agent. What the game reads every frame (its point, heading, velocity,
// link and path status) lies in the agent itself (pose()); the fields the write-back after each
// update reads come first.
struct AgentState {
  NavMeshAgent* agent = nullptr;
  Crowd* crowd = nullptr;          // while it stands on a mesh, in the crowd or waiting on a link
  Transform* transform = nullptr;  // the agent's, which its object keeps for life
  int index = -1;                  // in the crowd; -1 off the mesh or while waiting on a link
  bool hasDestination = false;
  bool destinationOnMesh = false;
  bool arrived = false;       // stopped by its stopping distance (or past the goal, without braking)
  bool coasting = false;      // without braking, running straight at the goal at full speed
  dtPolyRef nextLinkRef = 0;  // the link its corners last showed ahead
  // restOfPath or restLength holds something: a change need not look at them otherwise.
  mutable bool restKept = false;
  // The world pose last written to the transform and the transform's pose version just after:
  // while neither changed, the transform holds that pose still and needs no write.
  bool written = false;
  std::uint32_t writtenVersion = 0;
  Vector3 writtenPosition{0.f};
  float writtenYaw = 0.f;

  Vector3 destination{0.f};
  Vector3 coastDirection{0.f};
  dtPolyRef destinationRef = 0;
  NavMeshPathStatus arrivedStatus = NavMeshPathStatus::PathComplete;
  Vector3 pathEnd{0.f};  // where the path it arrived along ends (short of a goal it cannot reach)

  OffMeshLinkData linkData;

  // The rest of its path and its length as last worked out: kept until the agent, its target or
  // its corridor changes (a crowd update, an order, a move), since each takes a straight path
  // through the whole corridor.
  mutable std::optional<NavMeshPath> restOfPath;
  mutable std::optional<float> restLength;

  AgentPose& pose() const { return agent->_pose; }
};

class CrowdWorld {
 public:
  // Agents a crowd holds until told more (ReserveAgents) or until it fills: then it grows, twice
  // as large each time, up to the most DetourCrowd can index.
  static constexpr int kInitialAgents = 128;
  static constexpr int kMostAgents = 65535;

  CrowdWorld();
  ~CrowdWorld();

  void AddData(std::shared_ptr<NavMeshData> data);
  // Every crowd holds at least `agents` agents from now on (the level's units), made larger at
  // once where it holds fewer; a crowd made later is made as large.
  void ReserveAgents(int agents);
  int reservedAgents() const { return _reserved; }
  void RemoveAllData();
  std::shared_ptr<NavMeshData> Data(int agentTypeID) const;

  void AddAgent(NavMeshAgent& agent);
  void RemoveAgent(NavMeshAgent& agent);
  // Its settings changed.
  void RefreshAgent(NavMeshAgent& agent);
  // The area costs changed.
  void RefreshFilters();
  void Update(float seconds);

  // Agent operations, for NavMeshAgent.
  bool SetDestination(AgentState& state, const Vector3& target);
  void ResetPath(AgentState& state);
  void Stop(AgentState& state, bool stopped);
  bool Warp(AgentState& state, const Vector3& position);
  void Move(AgentState& state, const Vector3& offset);
  void Turn(AgentState& state, const Quaternion& rotation);
  void CompleteOffMeshLink(AgentState& state);
  // As kept in the agent since its last change, else worked out (and kept).
  NavMeshPathStatus PathStatus(const AgentState& state) const;
  // Worked out from the crowd, whatever is kept.
  NavMeshPathStatus CurrentPathStatus(const AgentState& state) const;
  bool PathPending(const AgentState& state) const;
  NavMeshPath RestOfPath(const AgentState& state) const;
  // The length of RestOfPath.
  float RestLength(const AgentState& state) const;
  OffMeshLinkData NextLink(const AgentState& state) const;
  // The upward normal of the mesh surface at its point; world up off the mesh.
  Vector3 SurfaceUp(const AgentState& state) const;
  // Its path to `target` on the mesh of `agentTypeID` within `areaMask`, started from the polygon
  // its crowd has it on (its point and corridor as the last update or move left them); none when
  // it stands on no such polygon (waiting on a link, off the mesh, of another type or mask).
  std::optional<NavMeshPath> PathFromStandingPolygon(const AgentState& state, const Vector3& target, int agentTypeID,
                                                     int areaMask) const;

  const dtCrowdAgent* CrowdAgent(const AgentState& state) const;
  // The crowd's record of `agent`; null while it is in no crowd world.
  static const AgentState* StateOf(const NavMeshAgent& agent) { return agent._state; }
  const std::map<int, std::unique_ptr<Crowd>>& crowds() const { return _crowds; }
  // Seconds spent in DetourCrowd's own updates so far: what a profile of the frame sets the
  // layer's cost against.
  double detourSeconds() const { return _detourSeconds; }

 private:
  void Place(AgentState& state, const Vector3& position);
  // A new dtCrowd of `capacity` agents for `crowd`, with every agent it held put back where it
  // stood; false (with a line) when DetourCrowd refuses it, the old one kept.
  bool Resize(Crowd& crowd, int capacity);
  // A dtCrowd of `capacity` agents on the crowd's mesh, its avoidance and filters set up.
  bool MakeDetourCrowd(Crowd& crowd, int capacity);
  void Detach(AgentState& state);
  // Takes the agent at `index` out of the crowd (see the definition for a place left mid-crossing).
  void Release(Crowd& crowd, int index);
  void RequestTarget(AgentState& state);
  void Arrive(AgentState& state);
  dtCrowdAgentParams ParamsOf(AgentState& state, Crowd& crowd);
  int FilterFor(Crowd& crowd, int areaMask);
  void AfterUpdate(Crowd& crowd, AgentState& state, float seconds, std::vector<AgentState*>& waiting);
  OffMeshLinkData LinkAt(const Crowd& crowd, dtPolyRef ref, const Vector3& from) const;
  void WriteTransform(AgentState& state);
  // Its path, target or corridor changed: what was kept of them goes.
  static void Changed(AgentState& state) {
    if (state.restKept) {
      state.restOfPath.reset();
      state.restLength.reset();
      state.restKept = false;
    }
    state.pose().statusKnown = false;
  }
  // PathStatus worked out afresh from the crowd, and kept in the agent.
  NavMeshPathStatus KeepPathStatus(const AgentState& state) const;
  // Where the rest of its path goes: `count` corners from `corners`.
  std::size_t RestCorners(const AgentState& state, std::array<Vector3, kMaxStraightCorners>& corners) const;

  std::map<int, std::unique_ptr<Crowd>> _crowds;  // by agent type
  std::vector<std::unique_ptr<AgentState>> _agents;
  double _detourSeconds = 0.0;
  int _reserved = kInitialAgents;
};

}  // namespace engine::nav_detail
