#pragma once
// The component unit's AI. On the peer that runs the unit as server it decides twice a second:
// whom to fight (the first of the search skill's enemies that a path reaches), whether to idle,
// go, chase, attack or defend, which attack or defence to run (sent to every peer by name), which
// movement skill is active, and whether a unit stuck out of sight has to be killed. Every peer runs
// the attacks, defences and the death the networked state announces. The unit's assembly takes the
// one on its scripts root or adds one, starts it last, and switches it with the unit's activity.
//
// Decision ticks are spread over frames: each unit draws its first countdown at random, so many
// units do not all decide on one frame; between ticks a frame only counts down, and the engine does
// that for the AI without calling it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"
#include "units/DamageImpact.h"

namespace engine {
class Collider;
}

namespace UniUnit {

class Unit;
class UnitState;
class Move;
class Attack;
class AlertAttack;
class Defence;
class Death;
class SearchEnemy;
class Skill;
class SkillsController;
class EquipmentController;
class UnitSoundController;
class UnitHealthController;
class UnitVision;

enum class AIState : std::int32_t { Idle = 0, Goto = 1, Chase = 2, Escape = 3, Attack = 4, Defend = 5, Dead = 6 };

class UnitAI : public engine::Component {
 public:
  // How the assembly adds an AI to a scripts root that has none; the deciding AI installs its
  // own. Null puts the base back.
  using Factory = std::function<UnitAI*(engine::GameObject& scriptRoot)>;
  static void SetFactory(Factory factory);
  // The factory's AI, or the base when there is no factory or it made none.
  static UnitAI* AddTo(engine::GameObject& scriptRoot);

  // Seconds between two decisions.
  static constexpr float kUpdateDelay = 0.5f;
  // Stuck units are killed after this long, unless the maps catalogue says otherwise...
  static constexpr float kDefaultAutoKillTimer = 10.f;
  // ...and only while at most this many component units are in play.
  static constexpr int kDefaultAutoKillUnitCount = 3;

  UnitAI() = default;
  // A copy keeps the settings and the movement skills only: it is not initialised and hears no
  // events.
  UnitAI(const UnitAI& other);
  UnitAI& operator=(const UnitAI&) = delete;

  float viewDistance = 10.f;  // the "ai" section's "view_dist", given to the vision
  float viewAngle = 90.f;     // its "view_angle", the full opening in degrees

  // Last step of the assembly, on every peer: reads the "ai" section, sorts the skills, adds the
  // vision and subscribes to the hit points' and the networked state's events.
  virtual void Init(Unit* unit);
  virtual void Activate() { SetActivity(true); }
  virtual void Deactivate() { SetActivity(false); }

  // Server: the target enemy's position becomes the synchronised target point (zero without one).
  virtual void SetTarget(engine::Transform* target);
  // The aim flag, synchronised, for every attack and movement skill.
  virtual void SetAim(bool aim);
  // Server: a kamikaze's attack, sent to every peer without a state change.
  virtual void AttackForced(const std::string& skillName);
  // Server: the ram's direction, synchronised to the clients.
  virtual void SetOffsetDirection(engine::Vector3 direction);

  // What the networked state announces, on every peer where it arrives. A name that no skill of
  // this unit bears is ignored.
  void OnAttack(const std::string& skillName);
  void OnDefend(const std::string& skillName);
  void OnDie(const DamageImpact& impact);
  // The unit's hit points died: the server tells every peer.
  void Die(const DamageImpact& impact);

  Unit* unit() const { return _unit.get(); }
  const std::vector<engine::Ref<Move>>& moveSkills() const { return _moveSkills; }
  bool isInitialized() const { return _isInitialized; }
  engine::Transform* targetEnemy() const { return _targetEnemy.get(); }
  engine::Vector3 targetPos{0.f};

  bool IsBoss() const { return _isBoss; }
  bool IsSeeEnemy() const { return _seeEnemy; }
  // Some movement skill is active and its last path calculation succeeded.
  bool HasPath() const;
  void ResetKillTimer() { _killTime = _autoKillTimer; }
  void SetTargetEnemy() { SetTarget(_targetEnemy.get()); }
  // Switches the AI object's component of type T, when it has one.
  template <class T>
  void SetComponentEnabled(bool enabled) {
    if (T* component = GetComponent<T>()) component->SetEnabled(enabled);
  }

  UnitVision* vision() const { return _vision.get(); }
  float killTime() const { return _killTime; }
  float autoKillTimer() const { return _autoKillTimer; }
  bool gotDamage() const { return _gotDamage; }

  void Update() override;
  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  // A tick of the countdown: the decision on the server, the anger sound on every peer.
  void Decide();
  // One decision, on the server.
  void Think();
  void SearchTarget();
  void CalculateVars();
  void CalculateState();
  void CalculateMoving();
  void SetState(AIState state);
  void StateIdle();
  void StateGoto();
  void StateChase();
  void StateAttack();
  void StateDefend();
  void SetDestination(engine::Transform* target);
  void UpdateKillTimer();
  void SetActivity(bool enable);

  void OnAttackComplete(Skill* skill);
  void OnDefenceComplete(Skill* skill);
  // Hears the chosen skill's next completion, once; StopWatching drops it.
  void WatchCompletion(Skill& skill, engine::Ref<Skill>& watched, int& subscription, void (UnitAI::*handler)(Skill*));
  static void StopWatching(engine::Ref<Skill>& watched, int& subscription);
  void LoadSkills();
  void Unsubscribe();
  // This peer runs the unit as server and has no client of its own: remote calls do not come
  // back here, so what they carry runs directly.
  bool DedicatedServer() const;
  bool IsBorning() const;
  float DistanceToTarget() const;

  engine::Ref<Unit> _unit;
  engine::Ref<UnitState> _unitState;
  std::vector<engine::Ref<Move>> _moveSkills;
  std::vector<engine::Ref<Attack>> _attackSkills;
  std::vector<engine::Ref<Attack>> _attackReadySkills;
  std::vector<engine::Ref<Defence>> _defenceSkills;
  std::vector<engine::Ref<Defence>> _defenceReadySkills;
  std::vector<engine::Ref<engine::Collider>> _cols;
  engine::Ref<engine::Transform> _targetEnemy;
  engine::Ref<SkillsController> _skillsController;
  engine::Ref<EquipmentController> _equipmentController;
  engine::Ref<UnitSoundController> _soundController;
  engine::Ref<UnitHealthController> _healthController;
  engine::Ref<SearchEnemy> _searchSkill;
  engine::Ref<Death> _deathSkill;
  engine::Ref<AlertAttack> _alertAttack;
  engine::Ref<UnitVision> _vision;

  float _updateDelay = kUpdateDelay;
  float _updateTime = 0.f;
  float _autoKillTimer = kDefaultAutoKillTimer;
  int _autoKillUnitCount = kDefaultAutoKillUnitCount;
  float _killTime = kDefaultAutoKillTimer;
  bool _isBoss = false;
  bool _canStrafe = false;
  bool _canFollow = false;
  bool _ram = false;
  bool _isAttacking = false;
  bool _isDefending = false;
  bool _canAttack = false;
  bool _canDefence = false;
  bool _aim = false;
  bool _gotDamage = false;
  bool _seeEnemy = false;
  bool _isInitialized = false;
  bool _warnedMissingSkills = false;

  // Event subscriptions, removed when the AI goes.
  int _deadSubscription = 0;
  int _attackSubscription = 0;
  int _defendSubscription = 0;
  int _dieSubscription = 0;
  int _gotDamageSubscription = 0;
  engine::Ref<Skill> _completingAttack;
  int _attackCompleteSubscription = 0;
  engine::Ref<Skill> _completingDefence;
  int _defenceCompleteSubscription = 0;
};

}  // namespace UniUnit
