/*
 * Runs one Detour crowd per agent type and keeps each NavMeshAgent's pose and transform in step
 * with its place there. _agents owns the agent states; a state knows its crowd and index, and the
 * crowd's members list leads back from index to state. Place puts an agent on the mesh, while
 * Detach and Release take it off. Update steps every crowd, then AfterUpdate reads the results,
 * decides arrival, links and turning, and writes the transform. Methods that alter what path
 * answers depend on call Changed, since status, remaining path and length are kept between
 * questions.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <DetourCommon.h>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/nav/detail/CrowdWorld.h"

namespace engine::nav_detail {

namespace {

// An agent this close to its goal (metres) has arrived, whatever its stopping distance.
constexpr float kArrival = 0.05f;

}  // namespace

// Fills avoidance sets 0 to 3, from coarse to fine sampling, starting from the crowd's own set 0
// so that values not named here keep their defaults. It needs an initialised crowd, and ParamsOf
// chooses among these sets by index.
void SetUpAvoidance(dtCrowd& crowd) {
  struct Quality {
    unsigned char divisions, rings, depth;
  } qualities[] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
  dtObstacleAvoidanceParams params = *crowd.getObstacleAvoidanceParams(0);
  for (int i = 0; i < 4; ++i) {
    params.velBias = 0.5f;
    params.adaptiveDivs = qualities[i].divisions;
    params.adaptiveRings = qualities[i].rings;
    params.adaptiveDepth = qualities[i].depth;
    crowd.setObstacleAvoidanceParams(i, &params);
  }
}

namespace {

// Degrees about the up axis, by x over z: a forward of (0, 0, 1) gives 0 and (1, 0, 0) gives 90.
float YawOf(const Quaternion& rotation) {
  Vector3 forward = rotation * math::Forward();
  return std::atan2(forward.x, forward.z) * math::Rad2Deg;
}

bool Pending(unsigned char targetState) {
  return targetState == DT_CROWDAGENT_TARGET_REQUESTING || targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

// Metres along the agent's corners, when they reach the end of its path.
std::optional<float> DistanceToEnd(const dtCrowdAgent& ag) {
  // Detour keeps just the next few corners. Unless the last one is flagged as the path's end,
  // their sum would be too short and the agent would seem nearly there.
  if (ag.ncorners == 0 || (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) == 0) return std::nullopt;
  float distance = 0.f;
  const float* from = ag.npos;
  for (int i = 0; i < ag.ncorners; ++i) {
    distance += dtVdist(from, &ag.cornerVerts[i * 3]);
    from = &ag.cornerVerts[i * 3];
  }
  return distance;
}

}  // namespace

CrowdWorld::CrowdWorld() = default;

CrowdWorld::~CrowdWorld() {
  // The agents are not owned here and may live on, so their pointers into this world are cleared.
  for (auto& state : _agents) state->agent->_state = nullptr;
}

// --- Meshes ---------------------------------------------------------------------------------

void CrowdWorld::AddData(std::shared_ptr<NavMeshData> data) {
  int type = data->agentTypeID();
  for (auto& state : _agents) {
    // Agents on the old mesh leave before their crowd is replaced in the map, as their states
    // point into it.
    if (state->crowd != nullptr && state->crowd->data->agentTypeID() == type) Detach(*state);
  }
  auto crowd = std::make_unique<Crowd>();
  crowd->data = std::move(data);
  // Slot 0 holds the mask for all areas, which FilterFor falls back on when the slots run out.
  crowd->filterMasks[0] = NavAreas::kAllAreas;
  crowd->filterCount = 1;
  if (!MakeDetourCrowd(*crowd, _reserved)) return;
  _crowds[type] = std::move(crowd);
  for (auto& state : _agents) {
    if (state->crowd == nullptr && state->agent->agentTypeID() == type) {
      Place(*state, state->pose().position);
      // Place can leave the agent off the mesh, and then its transform stays as it is.
      if (state->index >= 0) WriteTransform(*state);
    }
  }
}

bool CrowdWorld::MakeDetourCrowd(Crowd& crowd, int capacity) {
  const int type = crowd.data->agentTypeID();
  std::unique_ptr<dtCrowd, CrowdDeleter> made(dtAllocCrowd());
  // Detour sizes its search grid by this. A mesh radius of 0.3 is raised to 0.5 and gives 1 m; 0.8
  // gives 1.6 m.
  float maxRadius = std::max(crowd.data->settings().agentRadius, 0.5f) * 2.f;
  if (!made || !made->init(capacity, maxRadius, crowd.data->impl().mesh.get())) {
    Debug::LogError(
        Format("DetourCrowd could not start on the navigation mesh of agent type {0} for {1} agents", type, capacity));
    return false;
  }
  SetUpAvoidance(*made);
  // A new Detour crowd starts with default filters. Writing the known masks back into the same
  // slots keeps the slot numbers meaningful after a resize.
  for (int i = 0; i < crowd.filterCount; ++i) {
    *made->getEditableFilter(i) = MakeFilter(crowd.filterMasks[static_cast<std::size_t>(i)]);
  }
  // The crowd's fields change only from here on, once nothing can fail any more.
  crowd.crowd = std::move(made);
  crowd.capacity = capacity;
  // The list runs parallel to Detour's agent slots: the index from addAgent is also the index
  // here.
  crowd.members.assign(static_cast<std::size_t>(capacity), nullptr);
  crowd.ghosts.clear();
  return true;
}

// A Detour crowd cannot grow in place, so a new one is built and the agents are placed again, with
// new indices. Agents waiting on a link are not in members and keep their pointer to this Crowd,
// which stays the same object.
bool CrowdWorld::Resize(Crowd& crowd, int capacity) {
  std::vector<AgentState*> held;
  for (AgentState* state : crowd.members) {
    if (state != nullptr) held.push_back(state);
  }
  // Held until the new crowd stands, so that a failure puts everything back as it was.
  std::unique_ptr<dtCrowd, CrowdDeleter> old = std::move(crowd.crowd);
  std::vector<AgentState*> oldMembers = std::move(crowd.members);
  std::vector<int> oldGhosts = std::move(crowd.ghosts);
  const int oldCapacity = crowd.capacity;
  if (!MakeDetourCrowd(crowd, capacity)) {
    crowd.crowd = std::move(old);
    crowd.members = std::move(oldMembers);
    crowd.ghosts = std::move(oldGhosts);
    crowd.capacity = oldCapacity;
    return false;
  }
  // Crossings left by agents that went play out no more: those places go with the old crowd.
  for (AgentState* state : held) {
    Changed(*state);
    // Cleared by hand rather than through Detach: the index belongs to the old crowd, and Release
    // would apply it to the new one.
    state->index = -1;
    state->crowd = nullptr;
    state->pose().link = LinkState::None;
    Place(*state, state->pose().position);
    if (state->index >= 0) WriteTransform(*state);
  }
  return true;
}

void CrowdWorld::ReserveAgents(int agents) {
  _reserved = std::clamp(agents, 1, kMostAgents);
  for (auto& [type, crowd] : _crowds) {
    // Crowds only grow here. A smaller reservation affects those made later.
    if (crowd->capacity < _reserved) Resize(*crowd, _reserved);
  }
}

void CrowdWorld::RemoveAllData() {
  // Releases the agents while their crowds still exist. The states stay registered, and AddData
  // places them again when a mesh of their type comes.
  for (auto& state : _agents) Detach(*state);
  _crowds.clear();
}

std::shared_ptr<NavMeshData> CrowdWorld::Data(int agentTypeID) const {
  auto it = _crowds.find(agentTypeID);
  return it == _crowds.end() ? nullptr : it->second->data;
}

// Agents with equal masks share a slot. The first mask that differs from slot 0 takes slot 1, the
// next slot 2, and slots are not given back when agents leave.
int CrowdWorld::FilterFor(Crowd& crowd, int areaMask) {
  for (int i = 0; i < crowd.filterCount; ++i) {
    if (crowd.filterMasks[static_cast<std::size_t>(i)] == areaMask) return i;
  }
  if (crowd.filterCount == DT_CROWD_MAX_QUERY_FILTER_TYPE) {
    Debug::LogError(Format("DetourCrowd holds {0} area masks at most: agents with the mask {1} use every area",
                           DT_CROWD_MAX_QUERY_FILTER_TYPE, areaMask));
    return 0;
  }
  int slot = crowd.filterCount++;
  crowd.filterMasks[static_cast<std::size_t>(slot)] = areaMask;
  *crowd.crowd->getEditableFilter(slot) = MakeFilter(areaMask);
  return slot;
}

// Builds each filter in use anew from its mask. The slots stay where they are, so the agents'
// parameters need no update.
void CrowdWorld::RefreshFilters() {
  for (auto& state : _agents) Changed(*state);
  for (auto& [type, crowd] : _crowds) {
    for (int i = 0; i < crowd->filterCount; ++i) {
      *crowd->crowd->getEditableFilter(i) = MakeFilter(crowd->filterMasks[static_cast<std::size_t>(i)]);
    }
  }
}

// --- Agents in and out ----------------------------------------------------------------------

dtCrowdAgentParams CrowdWorld::ParamsOf(AgentState& state, Crowd& crowd) {
  // Needs a crowd whose Detour part exists, because FilterFor below may claim a new filter slot in
  // it.
  const NavMeshAgent& a = *state.agent;
  const ObstacleAvoidanceType quality = a.steppedAvoidance();
  bool avoids = quality != ObstacleAvoidanceType::NoObstacleAvoidance;
  dtCrowdAgentParams p{};
  p.radius = a.radius();
  p.height = a.height();
  p.maxAcceleration = a.acceleration();
  p.maxSpeed = a.speed();
  // Without avoidance it sees no neighbours, so nothing pushes it aside (others still step aside).
  p.collisionQueryRange = avoids ? a.radius() * 12.f : 0.f;
  p.pathOptimizationRange = a.radius() * 30.f;
  p.separationWeight = avoids ? 2.f : 0.f;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                  (avoids ? DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION : 0);
  // Quality value 1 picks set 0 and value 4 picks set 3 of those SetUpAvoidance wrote. Without
  // avoidance the number is unused, as the flag is off.
  p.obstacleAvoidanceType = avoids ? static_cast<unsigned char>(static_cast<int>(quality) - 1) : 0;
  p.queryFilterType = static_cast<unsigned char>(FilterFor(crowd, a.areaMask()));
  // Leads from Detour's agent back to the state, which is why Release clears it on a ghost.
  p.userData = &state;
  return p;
}

// Registers the agent even when no mesh is near or loaded; it then waits off the mesh with its
// pose taken from the transform. Adding it twice has no effect.
void CrowdWorld::AddAgent(NavMeshAgent& agent) {
  if (agent._state != nullptr) return;
  auto state = std::make_unique<AgentState>();
  state->agent = &agent;
  state->transform = agent.transform();
  agent._pose = AgentPose{};
  // The pose is the point on the mesh, beneath the transform by the base offset. A transform at
  // height 1.5 with an offset of 0.5 gives 1.0, and WriteTransform adds the 0.5 again.
  agent._pose.position = state->transform->position() - math::Up() * agent.baseOffset();
  agent._pose.yaw = YawOf(state->transform->rotation());
  agent._state = state.get();
  _agents.push_back(std::move(state));
  AgentState& added = *_agents.back();
  Place(added, added.pose().position);
  if (added.index >= 0) WriteTransform(added);
}

void CrowdWorld::RemoveAgent(NavMeshAgent& agent) {
  AgentState* state = agent._state;
  if (state == nullptr) return;
  // Must come before the erase below, which frees the state.
  Detach(*state);
  agent._state = nullptr;
  std::erase_if(_agents, [state](const auto& s) { return s.get() == state; });
}

// Puts an agent that is in no crowd on the nearest polygon its area mask allows. On any failure
// state.index stays negative, and callers test that instead of a return value.
void CrowdWorld::Place(AgentState& state, const Vector3& position) {
  NavMeshAgent& agent = *state.agent;
  auto it = _crowds.find(agent.agentTypeID());
  if (it == _crowds.end()) return;  // its mesh is not there yet: it is placed when the mesh comes
  Crowd& crowd = *it->second;
  const MeshImpl& mesh = crowd.data->impl();
  auto nearest = mesh.Nearest(position, mesh.PointExtents(), MakeFilter(agent.areaMask()));
  if (!nearest) {
    Debug::LogWarning(Format("NavMeshAgent {0} is not close enough to the navigation mesh at ({1}, {2}, {3})",
                             agent.gameObject()->name(), position.x, position.y, position.z),
                      &agent);
    return;
  }
  dtCrowdAgentParams params = ParamsOf(state, crowd);
  int index = crowd.crowd->addAgent(Ptr(nearest->second), &params);
  if (index < 0 && crowd.capacity < kMostAgents) {
    // Full: the level holds more agents than it said. A larger crowd takes them all.
    const int larger = std::min(crowd.capacity * 2, kMostAgents);
    // Doubles, up to kMostAgents: a full crowd of 100 grows to 200.
    Debug::Log(Format("The crowd of agent type {0} is full ({1} agents): it grows to {2}", agent.agentTypeID(),
                      crowd.capacity, larger));
    // Resize places the agents already held through this same method. They fit, because the new
    // crowd is larger than the one they filled. The nearest point found above stays good, as the
    // mesh is unchanged.
    if (Resize(crowd, larger)) {
      params = ParamsOf(state, crowd);
      index = crowd.crowd->addAgent(Ptr(nearest->second), &params);
    }
  }
  if (index < 0) {
    Debug::LogError(Format("The crowd of agent type {0} is full ({1} agents): NavMeshAgent {2} stays off the mesh",
                           agent.agentTypeID(), crowd.capacity, agent.gameObject()->name()),
                    &agent);
    return;
  }
  crowd.members[static_cast<std::size_t>(index)] = &state;
  Changed(state);
  state.crowd = &crowd;
  state.index = index;
  state.pose().position = nearest->second;
  state.pose().velocity = Vector3(0.f);
  // Takes up the journey the agent had before it was taken off. The polygon is looked up again,
  // since the old reference may belong to another mesh. The crowd and index must be set by now,
  // because SetDestination refuses an agent without a crowd.
  if (state.hasDestination) SetDestination(state, state.destination);
}

// Detour keeps a link crossing's animation with the agent's place in the crowd, and removing the
// agent leaves it running: the next agent added there would be carried across that link. So a
// place left in the middle of a crossing stays held, by a ghost without size or steering, until
// the crossing has played out.
void CrowdWorld::Release(Crowd& crowd, int index) {
  // Cleared at once, so that Update no longer reports this place to the agent that left it.
  crowd.members[static_cast<std::size_t>(index)] = nullptr;
  const dtCrowdAgent* ag = crowd.crowd->getAgent(index);
  if (ag != nullptr && ag->active && ag->state == DT_CROWDAGENT_STATE_OFFMESH) {
    dtCrowdAgentParams ghost = ag->params;
    ghost.radius = 0.01f;
    ghost.collisionQueryRange = 0.f;
    ghost.separationWeight = 0.f;
    ghost.updateFlags = 0;
    // The state may be freed while the ghost still plays out its crossing.
    ghost.userData = nullptr;
    crowd.crowd->updateAgentParameters(index, &ghost);
    crowd.ghosts.push_back(index);
    return;
  }
  crowd.crowd->removeAgent(index);
}

// Takes the agent off the mesh but leaves its destination alone, which is how Place can resume the
// journey. It also serves agents that are in no crowd, where it just resets the link and the
// velocity.
void CrowdWorld::Detach(AgentState& state) {
  Changed(state);
  if (state.crowd != nullptr && state.index >= 0) Release(*state.crowd, state.index);
  state.crowd = nullptr;
  state.index = -1;
  state.pose().link = LinkState::None;
  state.pose().velocity = Vector3(0.f);
}

// Brings a placed agent's crowd parameters in line with its settings. An agent whose type changed,
// or that is on no mesh yet, goes through Detach and Place instead.
void CrowdWorld::RefreshAgent(NavMeshAgent& agent) {
  AgentState* state = agent._state;
  if (state == nullptr) return;
  bool otherType = state->crowd != nullptr && state->crowd->data->agentTypeID() != agent.agentTypeID();
  if (otherType || state->crowd == nullptr) {
    Detach(*state);
    Place(*state, state->pose().position);
    if (state->index >= 0) WriteTransform(*state);
    return;
  }
  // It waits on a link and has no place in the crowd; Place reads its settings when the link is
  // completed.
  if (state->index < 0) return;
  const dtCrowdAgent* before = state->crowd->crowd->getAgent(state->index);
  // Copied now, because the pointer leads to the live agent and the update below overwrites its
  // parameters.
  unsigned char oldFilter = before->params.queryFilterType;
  dtCrowdAgentParams params = ParamsOf(*state, *state->crowd);
  state->crowd->crowd->updateAgentParameters(state->index, &params);
  Changed(*state);
  // Another area mask plans the way again.
  if (params.queryFilterType != oldFilter && !state->arrived) RequestTarget(*state);
  if (agent.isStopped()) Stop(*state, true);
}

// --- Moving ---------------------------------------------------------------------------------

const dtCrowdAgent* CrowdWorld::CrowdAgent(const AgentState& state) const {
  // Null both for an agent on no mesh and for one waiting on a link, which keeps its crowd but has
  // no index.
  return state.crowd != nullptr && state.index >= 0 ? state.crowd->crowd->getAgent(state.index) : nullptr;
}

// Hands the stored destination to Detour. It does nothing while the agent is stopped, off the
// crowd or without a point on the mesh; the destination stays stored, and Stop(false) or Place
// asks again later.
void CrowdWorld::RequestTarget(AgentState& state) {
  if (state.index < 0 || !state.hasDestination || !state.destinationOnMesh || state.agent->isStopped()) return;
  state.crowd->crowd->requestMoveTarget(state.index, state.destinationRef, Ptr(state.destination));
  Changed(state);
  state.arrived = false;
  state.coasting = false;
}

bool CrowdWorld::SetDestination(AgentState& state, const Vector3& target) {
  NavMeshAgent& agent = *state.agent;
  if (!(std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(target.z))) {
    Debug::LogError(
        Format("NavMeshAgent.SetDestination on {0}: the destination must be finite", agent.gameObject()->name()),
        &agent);
    return false;
  }
  // Tests the crowd and not the index, so an agent waiting on a link may be given a destination.
  // RequestTarget skips it for now, and Place requests it once the link is completed.
  if (state.crowd == nullptr) {
    Debug::LogError(
        Format("NavMeshAgent.SetDestination on {0}, which is not on a navigation mesh", agent.gameObject()->name()),
        &agent);
    return false;
  }
  Changed(state);
  state.hasDestination = true;
  state.arrived = false;
  state.coasting = false;
  const MeshImpl& mesh = state.crowd->data->impl();
  // Searches twice as far as Place does, so a target a little off the mesh still snaps to it.
  auto nearest = mesh.Nearest(target, mesh.PointExtents() * 2.f, MakeFilter(agent.areaMask()));
  if (!nearest) {
    // The wish is remembered unsnapped: the path reads as invalid, but a later Place tries the
    // same point again.
    state.destinationOnMesh = false;
    state.destination = target;
    if (state.index >= 0) state.crowd->crowd->resetMoveTarget(state.index);
    return false;
  }
  state.destinationOnMesh = true;
  state.destination = nearest->second;
  state.destinationRef = nearest->first;
  RequestTarget(state);
  return true;
}

void CrowdWorld::ResetPath(AgentState& state) {
  Changed(state);
  state.hasDestination = false;
  state.destinationOnMesh = false;
  state.arrived = false;
  state.coasting = false;
  if (state.index >= 0) state.crowd->crowd->resetMoveTarget(state.index);
}

void CrowdWorld::Stop(AgentState& state, bool stopped) {
  if (state.index < 0) return;
  Changed(state);
  if (stopped) {
    // Clears Detour's target but not the stored destination, so that lifting the stop can request
    // it again.
    state.crowd->crowd->resetMoveTarget(state.index);
    state.coasting = false;
  } else if (!state.arrived) {
    RequestTarget(state);
  }
}

// Ends the journey. Status and path end are read first, because resetting the target clears what
// the status is compared with. Afterwards both are answered from the state.
void CrowdWorld::Arrive(AgentState& state) {
  Changed(state);
  state.arrivedStatus = CurrentPathStatus(state);
  state.pathEnd = ToVector(state.crowd->crowd->getAgent(state.index)->corridor.getTarget());
  state.crowd->crowd->resetMoveTarget(state.index);
  state.arrived = true;
  state.coasting = false;
}

bool CrowdWorld::Warp(AgentState& state, const Vector3& position) {
  NavMeshAgent& agent = *state.agent;
  if (!(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z))) {
    Debug::LogError(Format("NavMeshAgent.Warp on {0}: the position must be finite", agent.gameObject()->name()),
                    &agent);
    return false;
  }
  // Detach comes before ResetPath so the old place is given up first. With the destination gone,
  // Place has no journey to resume at the new point.
  Detach(state);
  ResetPath(state);
  // Set even if Place fails, so that a later attempt starts from here and not from the old spot.
  state.pose().position = position;
  Place(state, position);
  if (state.index < 0) return false;
  WriteTransform(state);
  return true;
}

// Shifts the agent by an offset without leaving the surface, and keeps its path. It ignores agents
// outside the crowd and offsets that are not finite.
void CrowdWorld::Move(AgentState& state, const Vector3& offset) {
  if (state.index < 0 || !(std::isfinite(offset.x) && std::isfinite(offset.y) && std::isfinite(offset.z))) return;
  dtCrowdAgent* ag = state.crowd->crowd->getEditableAgent(state.index);
  const dtQueryFilter* filter = state.crowd->crowd->getFilter(ag->params.queryFilterType);
  dtNavMeshQuery& query = *state.crowd->data->impl().query;
  // Straight along the surface, stopping just short of the first edge in the way.
  Vector3 from = ToVector(ag->npos);
  Vector3 target = from + offset;
  // A ray that cannot start leaves this at 0, and the agent then stays where it is.
  float t = 0.f;
  float normal[3];
  dtPolyRef visited[32];
  int count = 0;
  query.raycast(ag->corridor.getFirstPoly(), Ptr(from), Ptr(target), filter, &t, normal, visited, &count, 32);
  // Stops a millimetre before the edge. An offset of 2 m blocked at t = 0.5 uses 0.5 - 0.001 / 2 =
  // 0.4995, which is 0.999 m. The inner max keeps a tiny offset from dividing by zero.
  if (t < 1.f) target = from + offset * std::max(t - 1e-3f / std::max(glm::length(offset), 1e-3f), 0.f);
  // The corridor moves along, so that its first polygon stays the one beneath the agent. The
  // position is then read back from it, in case it stopped elsewhere.
  ag->corridor.movePosition(Ptr(target), &query, filter);
  Changed(state);
  dtVcopy(ag->npos, ag->corridor.getPos());
  state.pose().position = ToVector(ag->npos);
  WriteTransform(state);
}

void CrowdWorld::Turn(AgentState& state, const Quaternion& rotation) {
  Vector3 forward = rotation * math::Forward();
  // A rotation looking straight up or down has no heading, so the yaw is kept.
  if (!(std::isfinite(forward.x) && std::isfinite(forward.z)) ||
      glm::length(Vector3(forward.x, 0.f, forward.z)) < 1e-4f)
    return;
  state.pose().yaw = YawOf(rotation);
  // While an agent waits on a manual link its caller moves the transform, and writing the pose
  // would pull it back.
  if (state.pose().link != LinkState::Manual) WriteTransform(state);
}

// Sets the agent down at the far end of its link. A manual link has already given up its crowd
// place in Update; an automatic one still holds it, and Release turns that into a ghost if the
// crossing is still running.
void CrowdWorld::CompleteOffMeshLink(AgentState& state) {
  if (state.pose().link == LinkState::None) return;
  Changed(state);
  // Read before Place, which can start the next journey from here.
  Vector3 end = state.linkData.endPos;
  Crowd* crowd = state.crowd;
  if (crowd != nullptr && state.index >= 0) Release(*crowd, state.index);
  state.crowd = nullptr;
  state.index = -1;
  state.pose().link = LinkState::None;
  state.pose().position = end;
  Place(state, end);
  if (state.index >= 0) WriteTransform(state);
}

// --- The per-frame update -------------------------------------------------------------------

void CrowdWorld::Update(float seconds) {
  // Written this way round so that a NaN step is turned away along with zero and negative ones.
  if (!(seconds > 0.f)) return;
  for (auto& [type, crowd] : _crowds) {
    auto start = std::chrono::steady_clock::now();
    crowd->crowd->update(seconds, nullptr);
    // Adds up the time spent inside Detour alone, over all crowds and updates.
    _detourSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<AgentState*> waiting;
    for (AgentState* state : crowd->members) {
      if (state != nullptr) AfterUpdate(*crowd, *state, seconds, waiting);
    }
    // Agents waiting on a link for their caller leave the crowd until they complete it.
    for (AgentState* state : waiting) {
      Changed(*state);
      // These agents are in the middle of a crossing, so Release leaves a ghost here. Their crowd
      // pointer stays set: that, with an index of -1, marks an agent waiting on a link.
      Release(*crowd, state->index);
      state->index = -1;
    }
    // A ghost's place is freed only when Detour has finished the crossing; reused earlier, it
    // would carry its next agent across.
    std::erase_if(crowd->ghosts, [&](int index) {
      if (crowd->crowd->getAgent(index)->state == DT_CROWDAGENT_STATE_OFFMESH) return false;
      crowd->crowd->removeAgent(index);
      return true;
    });
  }
}

// Turns one agent's crowd record into its pose after the step. The order matters: link crossings
// first, as a manual one returns early, then arrival, then turning, and last the transform and the
// path status. An agent to be taken out goes on the waiting list, so that Update can release it
// after its loop.
void CrowdWorld::AfterUpdate(Crowd& crowd, AgentState& state, float seconds, std::vector<AgentState*>& waiting) {
  const dtCrowdAgent& ag = *crowd.crowd->getAgent(state.index);
  NavMeshAgent& agent = *state.agent;
  AgentPose& pose = agent._pose;
  Changed(state);  // the update moved it along its corridor
  Vector3 before = pose.position;
  pose.position = ToVector(ag.npos);
  pose.velocity = ToVector(ag.vel);
  if (ag.state == DT_CROWDAGENT_STATE_OFFMESH) {
    if (pose.link == LinkState::None) {
      // Looked up once, on entering the link. It uses the reference an earlier update saw ahead
      // and the position before this step, which tells from which end the agent came.
      state.linkData = LinkAt(crowd, state.nextLinkRef, before);
      pose.link = agent.autoTraverseOffMeshLink() ? LinkState::Auto : LinkState::Manual;
    }
    if (pose.link == LinkState::Manual) {
      // Undoes the step Detour took onto the link, so the agent waits where it stood.
      pose.position = before;
      pose.velocity = Vector3(0.f);
      waiting.push_back(&state);
      return;
    }
  } else {
    if (pose.link == LinkState::Auto) pose.link = LinkState::None;
    bool linkAhead = ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;
    // Remembered while the agent still walks, for the update in which it steps onto the link; 0
    // means none was in sight.
    state.nextLinkRef = linkAhead ? ag.cornerPolys[ag.ncorners - 1] : 0;
    // Tested before the target state, because coasting replaced Detour's target with a plain
    // velocity.
    if (state.coasting) {
      // Measures what is left along the coasting direction, so running past the end counts as
      // well: 0.04 m left arrives, and so does -0.1 m.
      if (glm::dot(state.destination - pose.position, state.coastDirection) <= kArrival) Arrive(state);
    } else if (ag.targetState == DT_CROWDAGENT_TARGET_VALID) {
      if (auto remaining = DistanceToEnd(ag)) {
        // Braking starts where slowing down at its acceleration, one update at a time, ends at
        // its stopping distance.
        float speed = glm::length(pose.velocity);
        // At speed 4, acceleration 8 and a step of 0.02 s this is 16 / 16 - 4 * 0.02 / 2 = 0.96 m.
        // With a stopping distance of 0.5 the agent arrives at 1.46 m. The floor of 0.1 guards
        // against an acceleration of zero.
        float braking =
            agent.autoBraking()
                ? std::max(speed * speed / (2.f * std::max(agent.acceleration(), 0.1f)) - speed * seconds * 0.5f, 0.f)
                : 0.f;
        if (*remaining <= std::max(agent.stoppingDistance() + braking, kArrival)) {
          Arrive(state);
        } else if (!agent.autoBraking() && *remaining <= 2.f * agent.radius() + agent.speed() * seconds) {
          // Detour brakes within two radii of the end; run straight at it instead.
          const float* end = &ag.cornerVerts[(ag.ncorners - 1) * 3];
          // Level direction to the last corner. Coasting begins within two radii plus one step of
          // travel: for radius 0.5, speed 5 and 0.02 s that is 1.1 m.
          state.coastDirection = math::Normalized(Vector3(end[0] - ag.npos[0], 0.f, end[2] - ag.npos[2]));
          Vector3 run = state.coastDirection * agent.speed();
          crowd.crowd->requestMoveVelocity(state.index, Ptr(run));
          state.coasting = true;
        }
      }
    }
  }
  // Turn towards the way it goes, at its angular speed.
  Vector3 flat(pose.velocity.x, 0.f, pose.velocity.z);
  // Below this speed the direction is mostly noise, and the agent would twitch on the spot.
  if (glm::length(flat) > 0.05f) {
    float wanted = std::atan2(flat.x, flat.z) * math::Rad2Deg;
    // The remainder gives the shorter way round. From yaw -170 to a wanted 170 the difference of
    // 340 becomes -20; at 120 degrees a second and 0.05 s the agent turns by -6.
    float delta = std::remainder(wanted - pose.yaw, 360.f);
    float reach = agent.angularSpeed() * seconds;
    pose.yaw += std::clamp(delta, -reach, reach);
  }
  WriteTransform(state);
  // The game asks every agent's path status every frame: worked out now, while the crowd's record
  // of the agent is at hand.
  KeepPathStatus(state);
}

// Describes a link as seen from a given point. An unknown or zero reference falls back on the link
// with an end closest to that point, and a mesh without links gives an empty result.
OffMeshLinkData CrowdWorld::LinkAt(const Crowd& crowd, dtPolyRef ref, const Vector3& from) const {
  const MeshImpl& mesh = crowd.data->impl();
  const dtOffMeshConnection* link = ref != 0 ? mesh.mesh->getOffMeshConnectionByRef(ref) : nullptr;
  const dtMeshTile* tile = mesh.tile();
  if (link == nullptr) {
    // Not seen coming: the link whose end is nearest.
    float best = 0.f;
    for (int i = 0; i < tile->header->offMeshConCount; ++i) {
      const dtOffMeshConnection& candidate = tile->offMeshCons[i];
      float d = std::min(dtVdistSqr(candidate.pos, Ptr(from)), dtVdistSqr(candidate.pos + 3, Ptr(from)));
      if (link == nullptr || d < best) {
        link = &candidate;
        best = d;
      }
    }
  }
  if (link == nullptr) return {};
  Vector3 a = ToVector(link->pos);
  Vector3 b = ToVector(link->pos + 3);
  // A link may be entered at either end; the end nearer to the agent is reported as the start.
  bool fromA = glm::distance(a, from) <= glm::distance(b, from);
  return OffMeshLinkData{true, fromA ? a : b, fromA ? b : a, tile->polys[link->poly].getArea()};
}

// The one place where the pose reaches the transform: it adds the base offset and applies yaw
// alone, so the agent stays upright.
void CrowdWorld::WriteTransform(AgentState& state) {
  const AgentPose& pose = state.pose();
  const Vector3 position = pose.position + math::Up() * state.agent->baseOffset();
  Transform& transform = *state.transform;
  // An agent standing still leaves its transform as the last write left it, unless something
  // else moved it since (its pose version says so): then the agent's pose drives it again.
  if (state.written && std::memcmp(&position, &state.writtenPosition, sizeof position) == 0 &&
      std::memcmp(&pose.yaw, &state.writtenYaw, sizeof pose.yaw) == 0 &&
      transform.worldPoseVersion() == state.writtenVersion)
    return;
  transform.SetPositionAndRotation(position, math::Euler(0.f, pose.yaw, 0.f));
  state.written = true;
  state.writtenPosition = position;
  state.writtenYaw = pose.yaw;
  // Taken after the write, so the agent's own change does not look like one made by something
  // else.
  state.writtenVersion = transform.worldPoseVersion();
}

// --- What agents report ---------------------------------------------------------------------

namespace {

// The unit normal of the triangle, turned to point up; none for a degenerate triangle.
std::optional<Vector3> UpNormal(const float* a, const float* b, const float* c) {
  Vector3 n = glm::cross(ToVector(b) - ToVector(a), ToVector(c) - ToVector(a));
  float length = glm::length(n);
  // The negated test also rejects a NaN length.
  if (!(length > 1e-6f) || !std::isfinite(length)) return std::nullopt;
  n /= length;
  return n.y < 0.f ? -n : n;
}

}  // namespace

// Plans from the polygon the agent stands on. An empty result means that this shortcut does not
// apply, not that there is no path.
std::optional<NavMeshPath> CrowdWorld::PathFromStandingPolygon(const AgentState& state, const Vector3& target,
                                                               int agentTypeID, int areaMask) const {
  // A path started from the agent's own polygon needs no lookup of the polygon nearest its point:
  // dozens of units plan their way every frame.
  const dtCrowdAgent* ag = CrowdAgent(state);
  if (ag == nullptr || ag->state != DT_CROWDAGENT_STATE_WALKING || !math::Finite(target)) return std::nullopt;
  // The question may concern another agent type, and the standing polygon means nothing on a
  // different mesh.
  if (state.crowd->data != Data(agentTypeID)) return std::nullopt;
  // Moved or warped since the corridor was last kept: its polygon may no longer be under it.
  if (std::memcmp(&state.pose().position, ag->npos, sizeof(Vector3)) != 0) return std::nullopt;
  const dtPolyRef ref = ag->corridor.getFirstPoly();
  const MeshImpl& mesh = state.crowd->data->impl();
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  if (ref == 0 || dtStatusFailed(mesh.mesh->getTileAndPolyByRef(ref, &tile, &poly))) return std::nullopt;
  const dtQueryFilter query = MakeFilter(areaMask);
  // The caller's area mask may differ from the agent's own and forbid the polygon it stands on.
  if ((poly->flags & query.getIncludeFlags()) == 0 || (poly->flags & query.getExcludeFlags()) != 0) return std::nullopt;
  return PathFrom(mesh, ref, state.pose().position, target, query);
}

// The upward normal of the ground beneath the agent, from the most exact source that answers: the
// detail triangle under its point, then the polygon's corners, then plain up.
Vector3 CrowdWorld::SurfaceUp(const AgentState& state) const {
  if (state.crowd == nullptr) return math::Up();
  const MeshImpl& mesh = state.crowd->data->impl();
  dtPolyRef ref = 0;
  if (const dtCrowdAgent* ag = CrowdAgent(state)) ref = ag->corridor.getFirstPoly();
  if (ref == 0) {
    // Waiting on a link, it stands at one of the link's ends, on a polygon of its own.
    auto nearest = mesh.Nearest(state.pose().position, mesh.PointExtents(), MakeFilter(state.agent->areaMask()));
    if (!nearest) return math::Up();
    ref = nearest->first;
  }
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  // A link's polygon is a line without a surface, so it has no normal to offer.
  if (dtStatusFailed(mesh.mesh->getTileAndPolyByRef(ref, &tile, &poly)) || poly->getType() != DT_POLYTYPE_GROUND)
    return math::Up();
  // The polygon's surface is its detail triangles: the one under the agent's point.
  const auto index = static_cast<std::size_t>(poly - tile->polys);
  if (tile->detailMeshes != nullptr) {
    const dtPolyDetail& detail = tile->detailMeshes[index];
    for (unsigned int j = 0; j < detail.triCount; ++j) {
      const unsigned char* t = &tile->detailTris[(detail.triBase + j) * 4];
      const float* v[3];
      for (int k = 0; k < 3; ++k) {
        // Low indices name the polygon's own corners and the rest its extra detail vertices. In a
        // polygon of 5 corners, index 6 is detail vertex 1.
        v[k] = t[k] < poly->vertCount ? &tile->verts[poly->verts[t[k]] * 3]
                                      : &tile->detailVerts[(detail.vertBase + (t[k] - poly->vertCount)) * 3];
      }
      float height = 0.f;
      // Fails when the point is not over this triangle, and the next one is tried.
      if (!dtClosestHeightPointTriangle(Ptr(state.pose().position), v[0], v[1], v[2], height)) continue;
      if (std::optional<Vector3> up = UpNormal(v[0], v[1], v[2])) return *up;
    }
  }
  // Not over one of them (at an edge): the polygon's own plane, from a fan of its corners.
  Vector3 sum(0.f);
  const float* first = &tile->verts[poly->verts[0] * 3];
  // Five corners give the triangles 0-1-2, 0-2-3 and 0-3-4; degenerate ones add nothing to the
  // sum.
  for (int k = 1; k + 1 < poly->vertCount; ++k) {
    if (std::optional<Vector3> up =
            UpNormal(first, &tile->verts[poly->verts[k] * 3], &tile->verts[poly->verts[k + 1] * 3]))
      sum += *up;
  }
  float length = glm::length(sum);
  return length > 1e-6f ? sum / length : math::Up();
}

NavMeshPathStatus CrowdWorld::PathStatus(const AgentState& state) const {
  const AgentPose& pose = state.pose();
  // Answers from the value AfterUpdate stored, and works it out anew when none is marked as known.
  return pose.statusKnown ? static_cast<NavMeshPathStatus>(pose.status) : KeepPathStatus(state);
}

// Const for its callers, though it writes to the pose, where the answer is kept.
NavMeshPathStatus CrowdWorld::KeepPathStatus(const AgentState& state) const {
  AgentPose& pose = state.pose();
  const NavMeshPathStatus status = CurrentPathStatus(state);
  pose.status = static_cast<std::uint8_t>(status);
  pose.statusKnown = true;
  return status;
}

NavMeshPathStatus CrowdWorld::CurrentPathStatus(const AgentState& state) const {
  if (!state.hasDestination || !state.destinationOnMesh) return NavMeshPathStatus::PathInvalid;
  // Arrive cleared Detour's target, so the crowd's record can no longer tell the status and the
  // one saved then is used.
  if (state.arrived) return state.arrivedStatus;
  const dtCrowdAgent* ag = CrowdAgent(state);
  if (ag == nullptr) return state.arrivedStatus;
  if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) return NavMeshPathStatus::PathInvalid;
  // A corridor that ends in the target's polygon reaches it; one that ends elsewhere got only part
  // of the way.
  return ag->corridor.getLastPoly() == ag->targetRef ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
}

bool CrowdWorld::PathPending(const AgentState& state) const {
  const dtCrowdAgent* ag = CrowdAgent(state);
  return ag != nullptr && Pending(ag->targetState);
}

// Writes the corners still ahead into the caller's array and returns how many. Arrived agents, and
// those without a place in the crowd, have no corridor to follow, so they get a straight line of
// two points.
std::size_t CrowdWorld::RestCorners(const AgentState& state, std::array<Vector3, kMaxStraightCorners>& corners) const {
  const dtCrowdAgent* ag = CrowdAgent(state);
  if (ag == nullptr || state.arrived) {
    corners[0] = state.pose().position;
    corners[1] = state.arrived ? state.pathEnd : state.destination;
    return 2;
  }
  const dtPathCorridor& corridor = ag->corridor;
  int count = StraightPath(state.crowd->data->impl(), state.pose().position, ToVector(corridor.getTarget()),
                           corridor.getPath(), corridor.getPathCount(), corners);
  return static_cast<std::size_t>(count);
}

NavMeshPath CrowdWorld::RestOfPath(const AgentState& state) const {
  // Built on the first question and kept; without a destination on the mesh the path has no
  // corners.
  if (!state.restOfPath) {
    state.restKept = true;
    NavMeshPath& path = state.restOfPath.emplace();
    if (state.hasDestination && state.destinationOnMesh) {
      path.status = PathStatus(state);
      std::array<Vector3, kMaxStraightCorners> corners;
      std::size_t count = RestCorners(state, corners);
      path.corners.assign(corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>(count));
    }
  }
  return *state.restOfPath;
}

float CrowdWorld::RestLength(const AgentState& state) const {
  if (!state.restLength) {
    state.restKept = true;
    // Uses the path if RestOfPath has already built it. Otherwise the corners are laid out on the
    // stack and measured there, without allocating a path.
    if (state.restOfPath) {
      state.restLength = state.restOfPath->Length();
    } else if (!state.hasDestination || !state.destinationOnMesh) {
      state.restLength = 0.f;
    } else {
      // Only its length: no corners to keep.
      std::array<Vector3, kMaxStraightCorners> corners;
      state.restLength = PathLength(corners.data(), RestCorners(state, corners));
    }
  }
  return *state.restLength;
}

OffMeshLinkData CrowdWorld::NextLink(const AgentState& state) const {
  const dtCrowdAgent* ag = CrowdAgent(state);
  if (ag == nullptr || !state.hasDestination || state.arrived) return {};
  const dtNavMesh& mesh = *state.crowd->data->impl().mesh;
  const dtPathCorridor& corridor = ag->corridor;
  // The corridor runs from the agent towards its target, so the first link polygon found is the
  // next one it will cross.
  for (int i = 0; i < corridor.getPathCount(); ++i) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    mesh.getTileAndPolyByRefUnsafe(corridor.getPath()[i], &tile, &poly);
    if (poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
      return LinkAt(*state.crowd, corridor.getPath()[i], state.pose().position);
  }
  return {};
}

}  // namespace engine::nav_detail
