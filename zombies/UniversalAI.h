#pragma once
// The server-side brain of an enemy of the older kinds. It owns a navigation agent (kept under
// the scene object "[AGENTS]", apart from the unit's body), picks the nearest visible body of
// another side, chases it or wanders between its side's waypoints, crawls and jumps, fights
// (melee, scream, ram, rifle) and writes everything clients see into the unit's UnitState.
//
// Rates: the per-frame step only moves (destinations are re-issued past thresholds); targets
// are searched every 0.5 to 1.5 s; the pose goes to the unit state at most every 0.2 s and only
// when it changed past its thresholds. Runs on the server only.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/nav/NavMeshAgent.h"
#include "units/AbstractHitPoints.h"
#include "units/Damageable.h"
#include "units/ZombieMetaType.h"
#include "zombies/UnitState.h"

class Waypoint;

// What the AI reads of its unit type: walking speed, the damage of its blows and shots, the
// armour factor of its shots and its kind.
struct EnemyTypeValues {
  float Speed = 1.5f;
  float DamageValue = 10.f;
  float DamageArmorK = 1.f;
  ZombieMetaType MetaType{};
};

class UniversalAI : public engine::Component {
 public:
  // Sight rays start this high above the enemy, in this order.
  static constexpr float kSightHeights[3] = {1.f, 2.f, 0.5f};
  // Below this many registered bodies every body counts as seen, without rays.
  static constexpr std::size_t kWholeFieldSight = 10;
  static constexpr float kPoseInterval = 0.2f;
  static constexpr float kJumpSpeed = 8.f;
  static constexpr float kLandingPause = 0.5f;

  UniversalAI() = default;
  // A clone takes the settings, not the running state.
  UniversalAI(const UniversalAI& other);

  bool Alive() const;
  float Speed() const;
  void SetSpeed(float speed);
  // Kind (abilities), then the type's own walking speed, which replaces the kind's.
  void SetZombieType(const EnemyTypeValues& type);
  const EnemyTypeValues& zombieType() const { return _zombieType; }
  ZombieMetaType zombieMetaType() const { return _zombieMetaType; }
  // Derives the abilities, walking and animation speed, agent type and area mask.
  void SetZombieMetaType(ZombieMetaType type);

  // Ram possible against the current target now.
  bool CanRam() const;

  // The element nearest `position` (by its own object's position); the first of equally near
  // ones; null for none.
  static Damageable* FindNearestComponent(const std::vector<Damageable*>& components, const engine::Vector3& position);

  float MaxCooldown = 2.f;
  float MinCooldown = 0.5f;
  engine::Vector3 StartPosition{0.f};

  // Read-outs for the server's own tools and tests.
  Damageable* target() const { return _target.get(); }
  engine::NavMeshAgent* agent() const { return _agent.get(); }
  engine::Vector3 waypointPosition() const { return _waypointPosition; }
  bool ramingStarted() const { return _ramingStarted; }
  float atackRadius() const { return _atackRadius; }
  float damageRadius() const { return _damageRadius; }
  float rangeAttackRadius() const { return _rangeAttackRadius; }
  bool hasAutoRifle() const { return _hasAutoRifle; }
  bool canMeleeAtack() const { return _canMeleeAtack; }
  bool canRoar() const { return _canRoar; }
  bool ramAttackEnable() const { return _ramAttackEnable; }
  int screamIndex() const { return _screamIndex; }
  float nextAtackTime() const { return _nextAtackTime; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  bool ReceiverAlive() const;
  engine::Vector3 AgentPosition() const;
  engine::Vector3 OwnPosition() const;
  // Before waking (an installer's call) the transform is looked up.
  engine::Transform* OwnTransform() const;
  // The tilt of the agent: the angle between world up and the ground under it, in degrees.
  float AgentTilt() const;

  void OnRespawn();
  void MoveToTarget(Damageable& target);
  void MoveToWaypoint();
  void ChangeRandomWaypoint();
  void MoveToPlayer();
  void AgentMoveTo(const engine::Vector3& position);
  void MovePause(float interval);
  bool IsSees(const Damageable& body) const;
  // The nearest live body of another side that is seen. `judged`, when given, was just tested
  // for sight: `judgedSeen` is its answer.
  Damageable* SearchTarget(const Damageable* judged, bool judgedSeen);

  engine::Routine UpdateTarget();
  engine::Routine UpdateAgentTransform();
  engine::Routine TimeOutCallback(float interval);
  // The pose into the unit state; `facing`, when given, turns the agent to it first.
  void SynTransform(const Damageable* facing = nullptr);
  void SynVelocity();

  void TryAttack();
  void ZombieTryLocalDammage(Damageable* body);
  void TryScream();
  void RifleBranch(Damageable& target, float sqrDist);
  engine::Routine TryRangeAttack(engine::Vector3 startPoint, float sqrDist, engine::Ref<Damageable> target);
  engine::Routine Raming(float sqrDist);
  bool CheckRaming(Damageable* rammed);

  // What the per-frame step and the pose routine read, kept together in two cache lines of
  // their own (the first for the step, the second for the chase and the pose): every enemy
  // runs them each frame from a cold cache.
 public:
  // Stands still until woken: no move, attack or search (linked units start so).
  alignas(64) bool Passive = false;
  bool CanChangeCrawl = true;

 protected:
  // The far-destination rule measures from where the agent stood at the last order, not from
  // that order's destination (the linked units' rule).
  bool _destinationFromAgent = false;

 private:
  // The own receiver's life as its hit points last announced it (change, death, respawn), so
  // the per-frame step need not follow receiver -> hit points. Only a "dead" is checked again.
  bool _alive = true;
  bool _aliveKept = false;  // the receiver reads the hit points this AI listens to
  bool _ramingStarted = false;
  bool _jumping = false;  // what the AI last wrote as the state's jump flag
  bool _hasAutoRifle = false;
  bool _ramAttackEnable = false;
  bool _canMeleeAtack = false;
  bool _canRoar = false;
  float _nextAtackTime = 0.f;
  float _speed = 1.5f;
  float _atackRadius = 2.5f;
  engine::Vector3 _oldDestination{3.40282347e38f};
  engine::Ref<engine::NavMeshAgent> _agent;
  engine::Transform* _agentTransform = nullptr;  // the agent's, valid while _agent lives

  engine::Ref<Damageable> _target;
  engine::Ref<UnitState> _state;
  engine::Quaternion _oldAgentRotation{0.f, 0.f, 0.f, 0.f};
  engine::Vector3 _oldAgentPosition{0.f};
  float _oldVelocitySqr = 0.f;

  engine::Transform* _ownTransform = nullptr;  // set on waking
  engine::Ref<Damageable> _damageable;
  engine::Vector3 _waypointPosition{0.f};

  float _damageRadius = 3.f;
  engine::Ref<AbstractHitPoints> _hitpoints;
  int _screamIndex = 0;
  ZombieMetaType _zombieMetaType{};
  EnemyTypeValues _zombieType;
  const std::vector<Waypoint*>* _waypoints = nullptr;
  float _rangeAttackRadius = 0.f;

  int _deadHandler = 0;
  int _respawnHandler = 0;
  int _changeHandler = 0;

  // The target search's candidates, kept between searches for their room.
  struct Candidate {
    float sqrDistance;
    std::size_t order;  // in the registry
    Damageable* body;
  };
  std::vector<Candidate> _candidates;
};
