/*
 * Drives an enemy through a navigation agent that moves apart from the body, and publishes its
 * pose, speed and actions through UnitState. Awake detaches the agent and listens to the hit
 * points; Start respawns the unit, which enables the agent, then starts one routine that publishes
 * the pose and one that picks the target. Update chases that target or walks to a waypoint, and
 * the chase starts the attacks. The blow, the scream and the rifle share the cooldown in
 * _nextAtackTime, while _ramingStarted reserves the agent for a ram and holds Update and the
 * target search back.
 */
#include "zombies/UniversalAI.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/nav/NavMeshSettings.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsLayers.h"
#include "rules/LevelOptions.h"
#include "units/WatchedAvoidance.h"
#include "zombies/Waypoint.h"

using engine::Vector3;

namespace {

constexpr char kAgentsRoot[] = "[AGENTS]";
// Distances are compared squared, which spares a root: 25 here stands for five units.
constexpr float kWaypointReachedSqr = 25.f;
constexpr float kFarDestinationSqr = 16.f;
constexpr float kNearAgentSqr = 25.f;
constexpr float kNearDestinationSqr = 0.1f * 0.1f;
constexpr float kTurnDegrees = 5.f;
// About 0.71 units of travel. Shorter moves are not lost, because they add up against the last
// published position.
constexpr float kMoveSqr = 0.5f;
// Bounds the difference of two squared speeds, not of the speeds. From rest a speed above 0.2 is
// published, while at 5 a change to 5.01 is already enough, since 25.1 - 25 exceeds 0.04.
constexpr float kVelocitySqrStep = 0.2f * 0.2f;
constexpr float kCrawlSlopeDegrees = 45.f;
constexpr float kStandUpSqr = 9.f;
constexpr float kScreamRangeSqr = 900.f;
constexpr float kRifleRange = 50.f;
constexpr float kRifleSlowSpeed = 0.5f;
constexpr float kRifleAimHeight = 1.8f;
constexpr float kShotAimHeight = 1.5f;

// Sight is blocked by the default layer and the level's geometry (21 to 26).
constexpr int kSightMask = engine::LayerMasks::kLevelGeometry;
// Rifle shots also meet players and enemies.
constexpr int kShotMask = engine::LayerMasks::kEnemyShot;

float SqrDistance(const Vector3& a, const Vector3& b) {
  Vector3 d = a - b;
  return glm::dot(d, d);
}

// Degrees between two rotations; a rotation never written (all zero) is 180 from any.
float AngleBetween(const engine::Quaternion& a, const engine::Quaternion& b) {
  // A quaternion and its negative are the same rotation, hence the absolute value. The cap keeps a
  // dot rounded above 1 from turning acos into NaN. A dot of 0.5 gives 2 * 60 = 120 degrees.
  float dot = std::min(1.f, std::abs(glm::dot(a, b)));
  return 2.f * std::acos(dot) * engine::math::Rad2Deg;
}

// A turn about the vertical that faces `direction` (flat); none for a vertical direction.
std::optional<engine::Quaternion> FacingOf(const Vector3& direction) {
  // The flat length is tested squared, so anything shorter than 0.0001 counts as vertical. Below,
  // x comes before z because a yaw of zero faces along z: (0, 0, 1) gives 0 degrees and (1, 0, 0)
  // gives 90.
  if (direction.x * direction.x + direction.z * direction.z < 1e-8f) return std::nullopt;
  return engine::math::Euler(0.f, std::atan2(direction.x, direction.z) * engine::math::Rad2Deg, 0.f);
}

Vector3 AimPoint(const Damageable& body) { return body.transform()->position(); }

bool ActiveAndEnabled(const engine::NavMeshAgent* agent) { return agent != nullptr && agent->isActiveAndEnabled(); }

}  // namespace

// Copies settings only. The agent, the component links, the event handlers and the target are left
// out because Awake and the routines establish them for each unit; sharing them would make two
// units steer one agent.
UniversalAI::UniversalAI(const UniversalAI& other)
    : engine::Component(other),
      MaxCooldown(other.MaxCooldown),
      MinCooldown(other.MinCooldown),
      StartPosition(other.StartPosition),
      Passive(other.Passive),
      CanChangeCrawl(other.CanChangeCrawl),
      _speed(other._speed),
      _atackRadius(other._atackRadius),
      _damageRadius(other._damageRadius) {}

// A unit without hit points counts as alive, so it still moves.
bool UniversalAI::Alive() const {
  AbstractHitPoints* hp = _hitpoints.get();
  return hp == nullptr || hp->IsAlive();
}

bool UniversalAI::ReceiverAlive() const {
  // A kept "alive" is the answer; a "dead" may be stale (the hit points or the receiver may
  // have left since), so it is asked again the long way.
  if (_aliveKept && _alive) return true;
  Damageable* own = _damageable.get();
  return own != nullptr ? own->IsAlive() : Alive();
}

float UniversalAI::Speed() const { return _agent ? _agent->speed() : 0.f; }

void UniversalAI::SetSpeed(float speed) {
  // Leaves _speed untouched, so a temporary speed such as the one of a jump is undone by passing
  // _speed again. Negative values become zero.
  if (engine::NavMeshAgent* agent = _agent.get()) agent->SetSpeed(std::max(0.f, speed));
}

Vector3 UniversalAI::AgentPosition() const {
  // The agent's transform is kept beside it: it lives as long as the agent's object.
  return _agent.get() != nullptr ? _agentTransform->position() : OwnTransform()->position();
}

Vector3 UniversalAI::OwnPosition() const { return OwnTransform()->position(); }

engine::Transform* UniversalAI::OwnTransform() const { return _ownTransform != nullptr ? _ownTransform : transform(); }

// ---------------------------------------------------------------------------------------------
// Life cycle

void UniversalAI::Awake() {
  _ownTransform = transform();
  engine::NavMeshAgent* agent = GetComponentInChildren<engine::NavMeshAgent>(true);
  _state = GetComponent<UnitState>();
  _jumping = _state && _state->Jump();
  _damageable = GetComponent<Damageable>();
  _hitpoints = GetComponent<AbstractHitPoints>();

  if (agent != nullptr) {
    engine::GameObject* root = engine::GameObject::Find(kAgentsRoot);
    if (root == nullptr) root = engine::GameObject::Create(kAgentsRoot);
    if (agent->gameObject() == gameObject()) {
      // The agent must move apart from the body; on the body's own object it cannot, so a copy
      // of its settings moves instead.
      engine::GameObject* holder = engine::GameObject::Create(gameObject()->name() + " agent", root->transform());
      holder->transform()->SetPositionAndRotation(transform()->position(), transform()->rotation());
      // The holder stays inactive until the copied agent has been disabled, so the copy does not
      // start running here. OnRespawn enables it once the start position is set.
      holder->SetActive(false);
      engine::NavMeshAgent* copy = holder->AddComponent<engine::NavMeshAgent>(*agent);
      agent->SetEnabled(false);
      engine::Destroy(agent);
      agent = copy;
      agent->SetEnabled(false);
      holder->SetActive(true);
    } else {
      agent->SetEnabled(false);
      // From here on, moving the unit no longer carries the agent along, which is why OnRespawn
      // places both.
      agent->transform()->SetParent(root->transform(), true);
    }
    _agent = agent;
    _agentTransform = agent->transform();
  } else {
    engine::Debug::LogWarning("UniversalAI: no navigation agent on " + gameObject()->name() + ", it stands still",
                              this);
  }

  if (AbstractHitPoints* hp = _hitpoints.get()) {
    engine::Ref<UniversalAI> self(this);
    _alive = hp->IsAlive();
    // Each handler looks the AI up through the reference and does nothing when it is gone, so an
    // event that comes late does not reach a destroyed component.
    _changeHandler = hp->OnHPChanged.Add([self](AbstractHitPoints::HitPoints h) {
      if (UniversalAI* ai = self.get()) ai->_alive = h.Health > 0;
    });
    _deadHandler = hp->OnDead.Add([self](const DamageImpact&) {
      UniversalAI* ai = self.get();
      if (ai == nullptr) return;
      ai->_alive = false;
      // This is what halts a dead unit: AgentMoveTo and MovePause ignore a disabled agent until
      // OnRespawn enables it again.
      if (engine::NavMeshAgent* a = ai->_agent.get()) a->SetEnabled(false);
    });
    _respawnHandler = hp->OnRespawn.Add([self] {
      UniversalAI* ai = self.get();
      if (ai == nullptr) return;
      if (AbstractHitPoints* points = ai->_hitpoints.get()) ai->_alive = points->IsAlive();
      ai->OnRespawn();
    });
  }
  SynTransform();
}

void UniversalAI::Start() {
  // The receiver has taken its hit points by now: only when they are the ones heard here does
  // the kept answer stand for the receiver's.
  Damageable* own = _damageable.get();
  _aliveKept = own != nullptr && _hitpoints && own->HitPoints.get() == _hitpoints.get();
  if (AbstractHitPoints* hp = _hitpoints.get()) {
    // Comes back to OnRespawn through the handler added in Awake, so the agent is placed and
    // enabled before the routines below start.
    hp->Respawn();
  } else {
    OnRespawn();  // nothing to raise it: the agent starts all the same
  }
  StartRoutine(UpdateAgentTransform());
  StartRoutine(UpdateTarget());
  Damageable::UnitSide side = _damageable ? _damageable->Side : Damageable::UnitSide::Zombies;
  // Keeps a pointer to the registry's list, not a copy, so the list must outlive the AI. It is set
  // before ChangeRandomWaypoint, which would otherwise fall back to a player's position.
  _waypoints = &Waypoint::GetAll(side);
  ChangeRandomWaypoint();
}

void UniversalAI::OnRespawn() {
  engine::NavMeshAgent* agent = _agent.get();
  // Zero means that no start was given, and the unit then comes back where it stands. The world's
  // origin itself can therefore not be used as a start.
  if (StartPosition != Vector3(0.f)) {
    OwnTransform()->SetPosition(StartPosition);
    if (agent != nullptr) {
      if (agent->isActiveAndEnabled())
        agent->Warp(StartPosition);
      else
        agent->transform()->SetPosition(StartPosition);
    }
  }
  SynTransform();
  if (agent != nullptr) {
    agent->SetEnabled(true);
    // A pause cut short by death leaves the agent stopped, because TimeOutCallback resumes only a
    // living unit. Without this line such a unit would come back unable to walk.
    agent->SetIsStopped(false);
  }
  // The agent comes back without a path, so the next order must reach it even when it names
  // the destination of before.
  _oldDestination = Vector3(std::numeric_limits<float>::max());
}

void UniversalAI::OnDisable() {
  // The agent sits on another object, so switching this component off does not reach it; left
  // enabled, it would walk on without the AI.
  if (engine::NavMeshAgent* agent = _agent.get()) agent->SetEnabled(false);
}

void UniversalAI::OnDestroy() {
  if (AbstractHitPoints* hp = _hitpoints.get()) {
    hp->OnHPChanged.Remove(_changeHandler);
    hp->OnDead.Remove(_deadHandler);
    hp->OnRespawn.Remove(_respawnHandler);
  }
  // The agent lives apart from the unit, so it goes with the AI.
  if (engine::NavMeshAgent* agent = _agent.get()) engine::Destroy(agent->gameObject());
}

// ---------------------------------------------------------------------------------------------
// Abilities

void UniversalAI::SetZombieType(const EnemyTypeValues& type) {
  // Must come before the speed is set: it derives _speed from the flags, and type.Speed then
  // replaces that value. A Fast type with Speed 6 keeps the animator factor 1.25 but moves at 6.
  SetZombieMetaType(type.MetaType);
  _zombieType = type;
  _speed = type.Speed;
  SetSpeed(_speed);
}

void UniversalAI::SetZombieMetaType(ZombieMetaType type) {
  // The installer may set the type before this component woke.
  if (!_state) _state = GetComponent<UnitState>();
  using O = ZombieTypeOptions;
  auto has = [type](O option) { return ZombieTypeHelper::IsInclude(type, option); };
  _zombieMetaType = type;

  float animatorSpeed = 1.f;
  // The faster flag is tested first, so a type that carries both gets 8 and 1.5.
  if (has(O::VeryFast)) {
    _speed = 8.f;
    animatorSpeed = 1.5f;
  } else if (has(O::Fast)) {
    _speed = 5.1f;
    animatorSpeed = 1.25f;
  } else {
    _speed = 1.5f;
  }
  if (UnitState* state = _state.get()) state->SetAnimatorSpeed(animatorSpeed);
  SetSpeed(_speed);

  CanChangeCrawl = has(O::CanCrowl);

  int areaMask;
  int agentType;
  // Size decides before speed: a type that is both Big and Fast gets the areas and radii of the
  // big enemies, yet keeps the speed chosen above. The damage radius is wider than the attack
  // radius in both cases, so a victim found at the edge of the attack radius is still within the
  // blow's reach.
  if (has(O::Big)) {
    agentType = engine::NavAgentTypes::kBig;
    areaMask = engine::NavAreas::kBigEnemy;
    _atackRadius = 5.5f;
    _damageRadius = 7.f;
  } else {
    agentType = engine::NavAgentTypes::kHumanoid;
    areaMask = has(O::Fast) || has(O::VeryFast) ? engine::NavAreas::kFastEnemy : engine::NavAreas::kOrdinaryEnemy;
    _atackRadius = 2.5f;
    _damageRadius = 3.f;
  }
  if (has(O::HasAutoRifle)) {
    _hasAutoRifle = true;
    _rangeAttackRadius = kRifleRange;
  }
  if (has(O::CanMeleeAtack)) _canMeleeAtack = true;
  if (has(O::CanRoar)) _canRoar = true;
  // The special areas are added on top of the base mask, so several of these abilities combine
  // freely.
  if (has(O::CanMoveOnWalls)) areaMask |= engine::NavAreas::Mask(engine::NavAreas::kWall);
  if (has(O::CanJump)) areaMask |= engine::NavAreas::Mask(engine::NavAreas::kJump);
  if (has(O::RamAttack)) areaMask |= engine::NavAreas::Mask(engine::NavAreas::kRam);
  _ramAttackEnable = has(O::RamAttack);

  if (engine::NavMeshAgent* agent = _agent.get()) {
    agent->SetAgentTypeID(agentType);
    agent->SetAreaMask(areaMask);
  }
}

// ---------------------------------------------------------------------------------------------
// Per frame: movement only

void UniversalAI::Update() {
  if (Passive) return;
  if (!ReceiverAlive()) return;
  engine::NavMeshAgent* agent = _agent.get();
  // During a ram the Raming routine alone gives the agent orders; a chase or waypoint order here
  // would turn it off its line.
  if (agent == nullptr || _ramingStarted) return;

  Damageable* target = _target.get();
  if (target != nullptr && target->IsAlive())
    MoveToTarget(*target);
  else
    MoveToWaypoint();

  // A ram started by the chase owns the agent from here.
  if (_ramingStarted) return;
  // The jump flag is ours alone to write here, so a copy of it spares the state a read each frame.
  if (agent->isOnOffMeshLink()) {
    if (UnitState* state = _state.get()) {
      state->SetJump(true);
      _jumping = true;
    }
    SetSpeed(kJumpSpeed);
  } else if (_jumping) {
    // The first frame off the link. Clearing _jumping makes this run once per jump: the unit
    // pauses for its landing and returns from the jump speed to its normal one.
    _jumping = false;
    MovePause(kLandingPause);
    if (UnitState* state = _state.get()) state->SetJump(false);
    SetSpeed(_speed);
  }

  if (agent->isActiveAndEnabled() && agent->pathStatus() == engine::NavMeshPathStatus::PathInvalid) {
    // An unreachable goal would hold the unit in place, so another waypoint is drawn and ordered
    // at once.
    ChangeRandomWaypoint();
    AgentMoveTo(_waypointPosition);
  }
}

float UniversalAI::AgentTilt() const {
  // The agent's up follows the navigation mesh's surface under it.
  engine::NavMeshAgent* agent = _agent.get();
  return agent != nullptr ? engine::math::Angle(agent->up(), engine::math::Up()) : 0.f;
}

// Moves first, then chooses an attack. The ram has its own conditions and ignores the cooldown.
// Once the cooldown is over, a blow within _atackRadius comes first, then the chance of a scream
// within 30 units, and the rifle last, so a roaring unit with a rifle shoots only from 30 units or
// more.
void UniversalAI::MoveToTarget(Damageable& target) {
  const Vector3 aim = AimPoint(target);
  if (_hasAutoRifle)
    MoveToPlayer();
  else
    AgentMoveTo(aim);

  const float sqrDist = SqrDistance(AgentPosition(), aim);

  if (_ramAttackEnable && CanRam()) StartRoutine(Raming(sqrDist));

  if (CanChangeCrawl) {
    // A slope steeper than 45 degrees forces crawling, even close to the target. Elsewhere the
    // unit stands up within three units of the target, and farther away it changes posture at
    // random, about once in a thousand frames.
    if (UnitState* state = _state.get()) {
      if (AgentTilt() > kCrawlSlopeDegrees)
        state->SetCrawl(true);
      else if (sqrDist < kStandUpSqr)
        state->SetCrawl(false);
      else if (engine::Random::Range(0, 1000) == 0)
        state->SetCrawl(!state->Crawl());
    }
  }

  if (engine::Time::time() > _nextAtackTime) {
    if (_canMeleeAtack && sqrDist < _atackRadius * _atackRadius) {
      TryAttack();
    } else if (sqrDist < kScreamRangeSqr && _canRoar) {
      TryScream();
    } else if (_hasAutoRifle) {
      // A ram started this frame has taken the target.
      if (Damageable* still = _target.get()) RifleBranch(*still, sqrDist);
    }
  }
}

void UniversalAI::MoveToWaypoint() {
  // Measures from the body, not from the agent, so a waypoint counts as reached only when the body
  // itself has come within five units.
  if (SqrDistance(OwnPosition(), _waypointPosition) < kWaypointReachedSqr) ChangeRandomWaypoint();
  AgentMoveTo(_waypointPosition);
}

void UniversalAI::ChangeRandomWaypoint() {
  if (_waypoints != nullptr && !_waypoints->empty()) {
    const auto& list = *_waypoints;
    // The list's size is the exclusive upper bound, so the index stays valid; the empty list was
    // ruled out above.
    Waypoint* chosen = list[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(list.size())))];
    _waypointPosition = chosen->transform()->position();
    if (UnitState* state = _state.get()) state->SetTarget(_waypointPosition);
    return;
  }
  // Without waypoints the unit heads for the first player, and with no player either its goal is
  // where the agent already stands.
  const std::vector<Damageable*>& players = Damageable::Players();
  _waypointPosition = !players.empty() ? AimPoint(*players.front()) : AgentPosition();
}

void UniversalAI::MoveToPlayer() {
  const std::vector<Damageable*>& players = Damageable::Players();
  if (players.empty()) return;
  const Vector3 from = AgentPosition();
  // Aims at nine tenths of the remaining way, so the goal lies short of the player: with the
  // player 20 units away the order is for 18. Later calls start from the agent's new position.
  AgentMoveTo(from + 0.9f * (AimPoint(*players.front()) - from));
}

void UniversalAI::AgentMoveTo(const Vector3& position) {
  engine::NavMeshAgent* agent = _agent.get();
  if (agent == nullptr) return;
  // A disabled agent (dead, or the AI switched off) takes no order; a later call gives it.
  if (!agent->isActiveAndEnabled()) return;
  // Passes an order on only when the goal has moved enough since the last one. More than four
  // units are enough at any range, while 0.1 is enough once the goal is within five units of the
  // agent. A goal that moved one unit is ignored from 10 units away and followed from 3.
  const float a = SqrDistance(_oldDestination, position);
  const float b = SqrDistance(AgentPosition(), position);
  if (a > kFarDestinationSqr || (b < kNearAgentSqr && a > kNearDestinationSqr)) {
    // With _destinationFromAgent the next comparison starts from where the agent is now, so a goal
    // more than four units from that spot is ordered again on the next call, even if it has not
    // moved.
    _oldDestination = _destinationFromAgent ? AgentPosition() : position;
    agent->SetDestination(position);
  }
}

void UniversalAI::MovePause(float interval) {
  engine::NavMeshAgent* agent = _agent.get();
  // A disabled agent (dead) is left alone.
  if (!ActiveAndEnabled(agent)) return;
  agent->SetIsStopped(true);
  StartRoutine(TimeOutCallback(interval));
}

engine::Routine UniversalAI::TimeOutCallback(float interval) {
  co_await engine::WaitForSeconds{interval};
  if (!Alive()) co_return;
  engine::NavMeshAgent* agent = _agent.get();
  if (ActiveAndEnabled(agent)) agent->SetIsStopped(false);
}

// ---------------------------------------------------------------------------------------------
// Targets

bool UniversalAI::IsSees(const Damageable& body) const {
  const Vector3 from = OwnPosition();
  const Vector3 to = AimPoint(body) - from;
  const float length = glm::length(to);
  if (!(length > 0.f)) return true;  // standing on it
  // One free ray is enough to see the body. Each ray keeps the direction and length of the first
  // and only starts higher, so it also ends that much above the target's position.
  for (float height : kSightHeights) {
    auto hit = engine::Physics::Raycast(from + Vector3(0.f, height, 0.f), to, length, kSightMask,
                                        engine::QueryTriggerInteraction::Ignore);
    if (!hit) return true;
  }
  return false;
}

Damageable* UniversalAI::FindNearestComponent(const std::vector<Damageable*>& components, const Vector3& position) {
  Damageable* nearest = nullptr;
  float best = std::numeric_limits<float>::infinity();
  for (Damageable* candidate : components) {
    float d = SqrDistance(candidate->gameObject()->transform()->position(), position);
    // The strict comparison keeps the earlier of two equally near bodies, and an empty list gives
    // null.
    if (d < best) {
      best = d;
      nearest = candidate;
    }
  }
  return nearest;
}

Damageable* UniversalAI::SearchTarget(const Damageable* judged, bool judgedSeen) {
  Damageable* own = _damageable.get();
  if (own == nullptr) return nullptr;
  // With fewer bodies than kWholeFieldSight no rays are cast and the nearest living enemy is
  // taken, even behind a wall. A held target that UpdateTarget has just dropped as unseen can then
  // be chosen again at once.
  const bool rayTests = Damageable::All().size() >= kWholeFieldSight;
  const Vector3 from = AgentPosition();
  // The nearest seen body wins, the one earlier in the registry on equal distances: so the
  // candidates are tried nearest first (in registry order among equals) and the first one seen
  // ends the search, the farther ones costing no rays.
  _candidates.clear();
  Damageable::ForEachEnemyOf(own->Side, [&](Damageable* body) {
    if (!body->IsAlive()) return;
    const float d = SqrDistance(body->gameObject()->transform()->position(), from);
    // The size before the insertion numbers the candidates in registry order, which settles ties
    // in the sort. The comparison also drops NaN distances, which would break the strict ordering
    // that std::sort requires.
    if (d < std::numeric_limits<float>::infinity()) _candidates.push_back({d, _candidates.size(), body});
  });
  std::sort(_candidates.begin(), _candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.sqrDistance < b.sqrDistance || (a.sqrDistance == b.sqrDistance && a.order < b.order);
  });
  for (const Candidate& candidate : _candidates) {
    if (!rayTests) return candidate.body;
    // The body just judged is not cast at again.
    if (candidate.body == judged ? judgedSeen : IsSees(*candidate.body)) return candidate.body;
  }
  return nullptr;
}

engine::Routine UniversalAI::UpdateTarget() {
  while (true) {
    // A passive unit neither searches nor keeps a target until it is woken.
    if (!Passive) {
      // A target set in the middle of a ram would undo Raming's own clearing of it, so the search
      // waits until the ram has ended.
      if (_ramingStarted) co_await engine::WaitWhile{[this] { return _ramingStarted; }};
      // What the held target's rays said, kept for the search that follows in the same frame.
      const Damageable* judged = nullptr;
      bool judgedSeen = false;
      if (Damageable* held = _target.get()) {
        if (held->IsAlive()) {
          judged = held;
          judgedSeen = IsSees(*held);
        }
        // A dead target comes here too, since judgedSeen stays false for it, so the unit walks to
        // where the body was.
        if (!judgedSeen) {
          _waypointPosition = AimPoint(*held);  // walk to where it was last seen
          _target.reset();
        }
      } else {
        _target.reset();
      }
      // Runs even when the held target is still seen, so a nearer visible enemy takes its place.
      _target = SearchTarget(judged, judgedSeen);
      if (engine::NavMeshAgent* agent = _agent.get()) WatchedAvoidance::Update(*agent, _target.get() != nullptr);
    }
    Damageable* now = _target.get();
    // A living target is kept for 1 to 1.5 seconds before the next judgement, while a unit without
    // one looks again after 0.5 to 1. The random part spreads the units' searches over different
    // frames.
    float wait = now != nullptr && now->IsAlive() ? engine::Random::Range(1.f, 1.5f) : engine::Random::Range(0.5f, 1.f);
    co_await engine::WaitForSeconds{wait};
  }
}

// ---------------------------------------------------------------------------------------------
// Pose

engine::Routine UniversalAI::UpdateAgentTransform() {
  while (ReceiverAlive()) {
    SynTransform();
    SynVelocity();
    co_await engine::WaitForSeconds{kPoseInterval};
  }
}

// Publishes rotation and position separately, each once it differs enough from the last value
// sent. Small turns add up: of three turns of 2 degrees the same way, the third is sent, at 6
// degrees. With `facing` the agent is turned towards that body first.
void UniversalAI::SynTransform(const Damageable* facing) {
  engine::NavMeshAgent* agent = _agent.get();
  if (agent == nullptr) return;
  if (facing != nullptr) {
    // The height is dropped in the agent's own frame and the result turned back, so on a slope the
    // direction is flattened along the agent's plane and not along the world's.
    Vector3 local = glm::inverse(agent->rotation()) * (AimPoint(*facing) - AgentPosition());
    local.y = 0.f;
    if (auto turn = FacingOf(agent->rotation() * local)) agent->SetRotation(*turn);
  }
  UnitState* state = _state.get();
  const engine::Quaternion rotation = agent->rotation();
  if (AngleBetween(rotation, _oldAgentRotation) > kTurnDegrees) {
    _oldAgentRotation = rotation;
    if (state != nullptr) state->SetAgentRotation(rotation);
  }
  const Vector3 position = AgentPosition();
  if (SqrDistance(position, _oldAgentPosition) > kMoveSqr) {
    _oldAgentPosition = position;
    if (state != nullptr) state->SetAgentPosition(position);
  }
}

void UniversalAI::SynVelocity() {
  engine::NavMeshAgent* agent = _agent.get();
  if (agent == nullptr) return;
  const Vector3 velocity = agent->velocity();
  const float v = glm::dot(velocity, velocity);
  if (std::abs(v - _oldVelocitySqr) > kVelocitySqrStep) {
    _oldVelocitySqr = v;
    if (UnitState* state = _state.get()) state->SetVelocity(std::sqrt(v));
  }
}

// ---------------------------------------------------------------------------------------------
// Attacks

void UniversalAI::TryAttack() {
  const float now = engine::Time::time();
  if (!(now > _nextAtackTime)) return;
  const float cooldown = engine::Random::Range(MinCooldown, MaxCooldown);
  _nextAtackTime = now + cooldown;  // spent even when nobody is in reach

  Damageable* own = _damageable.get();
  if (own == nullptr) return;
  const Vector3 from = AgentPosition();
  // A victim's collider may be on any layer, but only on those under the other sides' bodies: so
  // the overlap passes the crowd of the enemy's own side by.
  const int victimLayers = Damageable::EnemyLayers(own->Side);
  if (victimLayers == 0) return;
  std::vector<Damageable*> bodies;
  // A body with several colliders appears several times in the overlap, so it is entered only
  // once.
  for (engine::Collider* collider : engine::Physics::OverlapSphere(from, _atackRadius, victimLayers)) {
    Damageable* body = collider->GetComponentInParent<Damageable>();
    if (body != nullptr && own->IsEnemy(*body) && std::find(bodies.begin(), bodies.end(), body) == bodies.end())
      bodies.push_back(body);
  }
  Damageable* nearest = FindNearestComponent(bodies, from);
  if (nearest == nullptr) return;

  // Held across the blow's message, whose listeners run here on a host.
  const engine::Ref<Damageable> struck(nearest);
  // The turn must come before the blow, because ZombieTryLocalDammage measures the victim's angle
  // from the agent's rotation.
  SynTransform(nearest);
  if (UnitState* state = _state.get()) state->Attack();
  ZombieTryLocalDammage(struck.get());
  MovePause(cooldown);
}

void UniversalAI::ZombieTryLocalDammage(Damageable* body) {
  engine::NavMeshAgent* agent = _agent.get();
  if (body == nullptr) return;
  // Players are struck by the contact attacker on their own client, not from here.
  auto* identity = body->GetComponentInParent<engine::NetworkIdentity>();
  if (agent != nullptr && identity != nullptr && identity->playerControllerId() == engine::kNoPlayerController) {
    // The victim's place as seen from the agent. A height difference under three units is ignored:
    // with a damage radius of 3, a body 2 ahead and 2.5 above is about 3.2 away, yet counts as 2
    // and is struck. Only victims in the front half are hurt.
    Vector3 local = glm::inverse(agent->rotation()) * (AimPoint(*body) - AgentPosition());
    if (std::abs(local.y) < 3.f) local.y = 0.f;
    if (glm::dot(local, local) < _damageRadius * _damageRadius &&
        engine::math::Angle(engine::math::Forward(), local) < 90.f)
      body->ApplyDamage(_zombieType.DamageValue, false, std::string());
  }
}

void UniversalAI::TryScream() {
  if (_screamIndex != 0) return;  // one scream in a life, and respawn does not give another
  // Drawn on each call, so at 60 frames a second the scream comes after about 17 seconds in range
  // on average.
  if (engine::Random::Range(0, 1000) != 0) return;
  const float now = engine::Time::time();
  if (!(now > _nextAtackTime)) return;
  _nextAtackTime = now + 3.f;
  ++_screamIndex;
  if (UnitState* state = _state.get()) state->Scream();
  MovePause(3.f);
}

void UniversalAI::RifleBranch(Damageable& target, float sqrDist) {
  engine::NavMeshAgent* agent = _agent.get();
  if (agent == nullptr) return;
  const engine::Quaternion rotation = agent->rotation();
  // Two radii ahead and half the height up: an agent of radius 0.5 and height 2 fires from 1 unit
  // ahead and 1 unit above its position.
  const Vector3 muzzle = AgentPosition() + rotation * engine::math::Forward() * (agent->radius() * 2.f) +
                         engine::math::Up() * (agent->height() * 0.5f);
  const Vector3 aim = AimPoint(target) + Vector3(0.f, kRifleAimHeight, 0.f);
  const Vector3 direction = aim - muzzle;
  auto hit = engine::Physics::Raycast(muzzle, direction, _rangeAttackRadius, kShotMask,
                                      engine::QueryTriggerInteraction::Ignore);
  // The unit fires only if the first thing the ray meets belongs to the target. Anything else in
  // between holds the shot back without spending the cooldown, so the test is repeated on the next
  // frame of the chase.
  if (hit && hit->collider != nullptr && hit->collider->GetComponentInParent<Damageable>() == &target) {
    SetSpeed(kRifleSlowSpeed);
    StartRoutine(TryRangeAttack(muzzle, sqrDist, engine::Ref<Damageable>(&target)));
  }
  if (ActiveAndEnabled(agent) && sqrDist < _atackRadius * _atackRadius) {
    // Too close to shoot: give up the target and close in on the first player.
    _target.reset();
    SetSpeed(_zombieType.Speed);
    MoveToPlayer();
  }
}

engine::Routine UniversalAI::TryRangeAttack(Vector3 startPoint, float sqrDist, engine::Ref<Damageable> target) {
  if (!ActiveAndEnabled(_agent.get())) co_return;
  _nextAtackTime = engine::Time::time() + engine::Random::Range(0.5f, 2.f);
  const float rd = std::sqrt(sqrDist);
  // The spread grows with the distance up to a limit: at 5 units it is 1 sideways and 0.25 in
  // height, and from 10 units on it stays at 2 and 0.5.
  const float d = std::min(2.f, 0.2f * rd);
  const float dy = std::min(0.5f, 0.05f * rd);
  Damageable* body = target.get();
  if (body != nullptr) {
    const Vector3 aim = AimPoint(*body);
    Vector3 t = aim + Vector3(0.f, kShotAimHeight, 0.f);
    const float sx = engine::Random::Range(-d, d);
    const float sy = engine::Random::Range(-dy, dy);
    const float sz = engine::Random::Range(-d, d);
    t += Vector3(sx, sy, sz);
    if (std::isnan(t.y)) t.y = aim.y + 1.f;
    UnitState* state = _state.get();
    if (state != nullptr) {
      state->SetShooting(true);
      state->SetTarget(t);
    }
    const Vector3 direction = t - startPoint;
    // Twice the range of the ray that found the target, so a shot that misses through the spread
    // can still strike something farther behind.
    auto hit = engine::Physics::Raycast(startPoint, direction, 2.f * _rangeAttackRadius, kShotMask,
                                        engine::QueryTriggerInteraction::Ignore);
    Damageable* own = _damageable.get();
    Damageable* struck = hit && hit->collider != nullptr ? hit->collider->GetComponentInParent<Damageable>() : nullptr;
    // Enemies are always hurt. On the shooter's own side only bodies that are not players can be,
    // and only when the level allows friendly fire.
    if (struck != nullptr && own != nullptr &&
        (own->IsEnemy(*struck) || (!struck->IsPlayer() && LevelOptions::Instance()->FriendlyFireDamage))) {
      struck->ApplyDamage(_zombieType.DamageValue, engine::math::Normalized(direction), false, _zombieType.DamageArmorK,
                          hit->collider->CompareTag("EnemyHead"), std::string());
    }
  }
  co_await engine::WaitForSeconds{1.f};
  if (UnitState* state = _state.get()) state->SetShooting(false);
  SetSpeed(_zombieType.Speed);
}

// Allows a ram only on a clear straight run: the target lies within 15 degrees of the agent's
// front, the path is a single segment ending within 0.25 units of it, and 10 to 20 units remain. A
// path around one corner has three points and is refused.
bool UniversalAI::CanRam() const {
  engine::NavMeshAgent* agent = _agent.get();
  Damageable* target = _target.get();
  if (agent == nullptr || target == nullptr || !agent->isActiveAndEnabled()) return false;
  const Vector3 aim = AimPoint(*target);
  const Vector3 forward = agent->rotation() * engine::math::Forward();
  if (!(engine::math::Angle(forward, aim - AgentPosition()) < 15.f)) return false;
  const engine::NavMeshPath path = agent->path();
  if (path.corners.size() != 2) return false;
  if (!(SqrDistance(path.corners.back(), aim) < 0.0625f)) return false;
  const float remaining = agent->remainingDistance();
  return remaining > 10.f && remaining < 20.f;
}

// Runs in phases: 0.3 seconds of turning almost on the spot, a charge at four times the speed, up
// to 2 seconds of running out after a miss, and 1 second of recovery. The agent's speed, turning,
// acceleration and avoidance are saved first and put back at the end.
engine::Routine UniversalAI::Raming(float sqrDist) {
  engine::NavMeshAgent* agent = _agent.get();
  Damageable* target = _target.get();
  if (agent == nullptr || target == nullptr) co_return;

  if (UnitState* state = _state.get()) state->Exclamation();
  _ramingStarted = true;
  const float speed = _speed;
  const Vector3 rammedPosition = AimPoint(*target);
  const float angularSpeed = agent->angularSpeed();
  const float acceleration = agent->acceleration();
  AgentMoveTo(rammedPosition);
  SetSpeed(0.1f);
  agent->SetAngularSpeed(1000.f);
  if (auto turn = FacingOf(rammedPosition - AgentPosition())) agent->SetRotation(*turn);
  agent->SetAutoBraking(false);
  const engine::ObstacleAvoidanceType avoidance = agent->obstacleAvoidanceType();
  agent->SetObstacleAvoidanceType(engine::ObstacleAvoidanceType::NoObstacleAvoidance);
  // If the search finds no target after the ram, the unit goes on towards the rammed place.
  _waypointPosition = rammedPosition;
  // The victim is held here while _target is cleared, so the ram stays bound to the body it began
  // with.
  engine::Ref<Damageable> rammed = _target;
  _target.reset();
  co_await engine::WaitForSeconds{0.3f};

  // The agent lives under "[AGENTS]" and may be destroyed while this runs (scene change).
  bool hit = false;
  if (Alive() && _agent) {
    agent->SetAcceleration(16.f);
    agent->SetAngularSpeed(0.f);
    SetSpeed(4.f * speed);
    float previous = sqrDist;
    while (Alive() && _agent) {
      const float current = SqrDistance(AgentPosition(), rammedPosition);
      // The distance shrinks during the approach, so its first growth means the agent has run
      // past: squared distances of 100, 36, 1 and 4 end the charge at 4.
      if (current > previous) break;  // past the rammed position
      previous = current;
      if (CheckRaming(rammed.get())) {
        hit = true;
        break;
      }
      co_await engine::NextFrame{};
    }
    if (!hit && _agent) {
      // Only a miss leads here. Automatic braking is still off, and the victim can still be struck
      // during these two seconds.
      agent->SetAcceleration(acceleration * 0.5f);
      const float end = engine::Time::time() + 2.f;
      while (Alive() && _agent && engine::Time::time() < end) {
        if (CheckRaming(rammed.get())) break;
        co_await engine::NextFrame{};
      }
    }
  }
  if (_agent) {
    agent->SetAutoBraking(true);
    agent->SetAcceleration(acceleration);
    SetSpeed(speed);
    agent->SetAngularSpeed(angularSpeed);
  }
  // _ramingStarted stays set through this second, so Update gives no orders and UpdateTarget goes
  // on waiting. The agent is looked up again afterwards because it may be gone by then.
  co_await engine::WaitForSeconds{1.f};
  _ramingStarted = false;
  if (engine::NavMeshAgent* still = _agent.get()) still->SetObstacleAvoidanceType(avoidance);
}

bool UniversalAI::CheckRaming(Damageable* rammed) {
  // A rammed body that left the match (destroyed) cannot be hit; the ram runs out.
  if (rammed == nullptr) return false;
  engine::NavMeshAgent* agent = _agent.get();
  // The normal way of one frame plus one unit: at _speed 5 and a frame of 0.02 seconds the reach
  // is 1.1.
  const float reach = _speed * engine::Time::deltaTime() + 1.f;
  Vector3 local = OwnTransform()->InverseTransformPoint(AimPoint(*rammed));
  local.y = 0.f;
  if (!(glm::dot(local, local) < reach * reach) || !(engine::math::Angle(engine::math::Forward(), local) < 45.f))
    return false;
  // The damage is the agent's speed at the impact, not the type's DamageValue: at 20 units a
  // second the victim loses 20 before any reduction by its own side of the call.
  const float damage = agent != nullptr ? glm::length(agent->velocity()) : 0.f;
  rammed->ApplyDamage(damage, false, std::string());
  return true;
}
