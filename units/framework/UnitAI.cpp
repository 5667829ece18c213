/*
 * Picks a unit's behaviour at a steady interval on the peer that runs its server side, and plays
 * the chosen skills on the peers. Init binds the unit's health, state and skills, which must exist
 * by then; after that Update counts down to Decide, and Think runs SearchTarget, CalculateVars and
 * CalculateState in that order, each reading the members the one before it filled. A chosen
 * attack, defence or death travels by UnitState, whose events lead to OnAttack, OnDefend and
 * OnDie; a dedicated server calls these itself. When a watched skill completes, the unit falls
 * back to idle and the next decision starts afresh.
 */
#include "units/framework/UnitAI.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "content/MapsConfig.h"
#include "platform/anim/Animator.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/FrameSleep.h"
#include "platform/core/Json.h"
#include "platform/core/Random.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/Collider.h"
#include "units/Damageable.h"
#include "units/WatchedAvoidance.h"
#include "units/framework/Attack.h"
#include "units/framework/AttackSkills.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/LifeSkills.h"
#include "units/framework/Move.h"
#include "units/framework/MoveSkills.h"
#include "units/framework/SkillsController.h"
#include "units/framework/UniUnitLogger.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitHealthController.h"
#include "units/framework/UnitSoundController.h"
#include "units/framework/UnitState.h"
#include "units/framework/UnitVision.h"
#include "units/framework/Weapon.h"

namespace UniUnit {

namespace {

// A function-local static is built on first use, so SetFactory works even when another file's
// static initialiser calls it. Until then the factory is empty and tests false.
UnitAI::Factory& CurrentFactory() {
  static UnitAI::Factory factory;
  return factory;
}

// The engine's tolerant equality of points.
bool SamePoint(engine::Vector3 a, engine::Vector3 b) { return glm::length(a - b) < 1e-5f; }

// A path that climbs around obstacles is "long" beyond this many times the straight distance.
constexpr float kLongPathFactor = 1.1f;
// The stuck test: no faster than this, and farther than this from the target point.
constexpr float kStuckSpeed = 0.1f;
// Compared with the distance to the last target point, so a unit standing within 5 of it is taken
// to have arrived, not to be stuck.
constexpr float kStuckDistance = 5.f;

// An invalid path, or one with fewer than two corners, has length 0, so StateChase never takes it
// for a detour.
float PathLength(const engine::NavMeshPath& path) {
  if (path.status == engine::NavMeshPathStatus::PathInvalid || path.corners.size() < 2) return 0.f;
  return path.Length();
}

// A required, finite, non-negative number of the "ai" section; a bad or missing one is named and
// the default kept, so the unit still plays (and syncs) with the default sight.
float ReadAiNumber(const nlohmann::json* section, const std::string& unitName, const char* key, float fallback,
                   const engine::Object* context) {
  // Stays empty when the section is null, is not an object, lacks the key or holds a value that
  // doesn't convert, so all these cases end in the one error below. A value of 0 is accepted; -1,
  // NaN and infinity are not.
  std::optional<float> value;
  if (section != nullptr && section->is_object()) {
    auto it = section->find(key);
    if (it != section->end()) value = engine::JsonUtility::NumberInRange<float>(*it);
  }
  if (value && std::isfinite(*value) && *value >= 0.f) return *value;
  engine::Debug::LogError(engine::Format("Unit \"{0}\" AI: section \"ai\", \"{1}\" is missing or not a number of 0 or "
                                         "more: it sees with the default {2}",
                                         unitName, key, fallback),
                          context);
  return fallback;
}

// Peers exchange skills by name, and this turns the name back into the peer's own instance. Dead
// references are skipped, and null means that this unit has no such skill.
template <class T>
T* FirstNamed(const std::vector<engine::Ref<T>>& skills, std::string_view name) {
  for (const engine::Ref<T>& skill : skills) {
    if (T* s = skill.get(); s != nullptr && s->skillName == name) return s;
  }
  return nullptr;
}

// The highest priority; the earliest on ties.
template <class T>
T* Best(const std::vector<engine::Ref<T>>& skills) {
  T* best = nullptr;
  for (const engine::Ref<T>& skill : skills) {
    T* s = skill.get();
    // The strict comparison keeps the earlier skill on a tie: with priorities 3, 5, 5 the second
    // one is returned. An empty list gives null.
    if (s != nullptr && (best == nullptr || s->priority > best->priority)) best = s;
  }
  return best;
}

}  // namespace

// Copies the tuning values and the movement skills, and starts the kill countdown full from the
// copied limit. The unit, the parts, the subscriptions and the attack and defence lists are not
// taken over, so a clone needs an Init of its own.
UnitAI::UnitAI(const UnitAI& other)
    : engine::Component(other),
      viewDistance(other.viewDistance),
      viewAngle(other.viewAngle),
      _updateDelay(other._updateDelay),
      _autoKillTimer(other._autoKillTimer),
      _autoKillUnitCount(other._autoKillUnitCount),
      _killTime(other._autoKillTimer) {
  // Movement skills a template hands over directly; the clone remaps them to its own.
  _moveSkills = other._moveSkills;
}

void UnitAI::SetFactory(Factory factory) { CurrentFactory() = std::move(factory); }

// A factory that returns null declines this unit, which then gets the plain AI.
UnitAI* UnitAI::AddTo(engine::GameObject& scriptRoot) {
  if (const Factory& factory = CurrentFactory()) {
    if (UnitAI* made = factory(scriptRoot)) return made;
  }
  return scriptRoot.AddComponent<UnitAI>();
}

// Binds the AI to its unit once; a second call only warns. Without a unit it returns before
// _isInitialized is set, so Decide keeps doing nothing and a later call with a real unit can still
// succeed. The skills controller must already hold its list, because LoadSkills reads it a single
// time.
void UnitAI::Init(Unit* unit) {
  if (_isInitialized) {
    engine::Debug::LogWarning("UnitAI of " + gameObject()->name() + " is already initialised", this);
    return;
  }
  _unit = unit;
  if (unit == nullptr) {
    engine::Debug::LogError("UnitAI of " + gameObject()->name() + ": no unit, the AI stays off", this);
    return;
  }
  const std::string& unitName = unit->unitName();
  const nlohmann::json* section = ConfigLoader::GetAiConfig(unitName);
  // The current member value serves as the fallback, so a clone with a bad entry keeps the sight
  // it copied from its template.
  viewDistance = ReadAiNumber(section, unitName, "view_dist", viewDistance, this);
  viewAngle = ReadAiNumber(section, unitName, "view_angle", viewAngle, this);

  _skillsController = GetComponent<SkillsController>();
  _equipmentController = GetComponent<EquipmentController>();
  _soundController = GetComponent<UnitSoundController>();
  _searchSkill = GetComponent<SearchEnemy>();
  _deathSkill = GetComponent<Death>();
  _healthController = unit->healthController();
  // The handlers capture a Ref and not `this`: when an event outlives the AI, the Ref gives null
  // and the call does nothing.
  engine::Ref<UnitAI> self(this);
  if (UnitHealthController* health = _healthController.get()) {
    _deadSubscription = health->OnDead.Add([self](DamageImpact impact) {
      if (UnitAI* ai = self.get()) ai->Die(impact);
    });
    _gotDamageSubscription = health->events.onGotDamage.Add([self] {
      UnitAI* ai = self.get();
      if (ai == nullptr) return;
      // Only remembered here. The next server decision may answer with a defence, and the flag
      // stays up until a defence completes, so a hit taken while none is ready is answered later.
      ai->_gotDamage = true;
      if (UnitSoundController* sound = ai->_soundController.get()) sound->PlayPain();
    });
  }
  LoadSkills();

  // Comes after both numbers are read, because the vision is given them here.
  _vision = gameObject()->AddComponent<UnitVision>();
  _vision->Init(viewDistance, viewAngle);

  _unitState = unit->unitState();
  if (UnitState* state = _unitState.get()) {
    _attackSubscription = state->onAttack.Add([self](const std::string& name) {
      if (UnitAI* ai = self.get()) ai->OnAttack(name);
    });
    _defendSubscription = state->onDefend.Add([self](const std::string& name) {
      if (UnitAI* ai = self.get()) ai->OnDefend(name);
    });
    _dieSubscription = state->onDie.Add([self](const DamageImpact& impact) {
      if (UnitAI* ai = self.get()) ai->OnDie(impact);
    });
  }

  // Bosses stay however stuck they are; the word counts only in capitals.
  _isBoss = unitName.find("BOSS") != std::string::npos;
  // Read once: without a catalogue the lookup would scan the scene at every stuck unit's decision.
  if (MapsConfig* maps = MapsConfig::Instanse()) {
    // A limit of zero or less keeps the unit's own timer, while the unit count below is taken as
    // it stands, zero included.
    if (maps->autokill_timer > 0.f) _autoKillTimer = maps->autokill_timer;
    _autoKillUnitCount = maps->autokill_zombie_count;
  }
  _killTime = _autoKillTimer;
  // The first decision of each unit falls on a frame of its own within the first period. An AI that
  // ran before its Init sleeps on the old countdown: woken, it takes the new one.
  engine::WakeUp(*this);
  // The start lies in [0, _updateDelay): nextafter keeps it just under the full period, even when
  // the random range returns its upper end. With a delay of 0.5 the units of one wave spread their
  // decisions over half a second instead of sharing a frame.
  _updateTime = std::clamp(engine::Random::Range(0.f, _updateDelay), 0.f, std::nextafter(_updateDelay, 0.f));
  // Set last, so Decide stays idle until every reference and list above is in place.
  _isInitialized = true;
  UniUnitLogger::Log("AI initialized");
}

// Runs once, at Init; skills handed over before it (a subclass's own) stay in front.
void UnitAI::LoadSkills() {
  SkillsController* controller = _skillsController.get();
  // Sorts the skills by type, and the first matching cast decides the list. A null reference
  // matches none, and of several AlertAttack skills the last one in the list is kept.
  for (const engine::Ref<Skill>& ref :
       controller != nullptr ? controller->skillsList() : std::vector<engine::Ref<Skill>>{}) {
    Skill* skill = ref.get();
    if (auto* move = dynamic_cast<Move*>(skill)) {
      _moveSkills.emplace_back(move);
    } else if (auto* attack = dynamic_cast<Attack*>(skill)) {
      _attackSkills.emplace_back(attack);
    } else if (auto* defence = dynamic_cast<Defence*>(skill)) {
      _defenceSkills.emplace_back(defence);
    } else if (auto* alert = dynamic_cast<AlertAttack*>(skill)) {
      _alertAttack = alert;
    }
  }
  // Runs over the whole list, so movement skills handed over before Init count as well. The two
  // flags steer aiming and the choice between strafing and following.
  for (const engine::Ref<Move>& move : _moveSkills) {
    if (move && move->kind() == Move::Kind::Strafe) _canStrafe = true;
    if (move && move->kind() == Move::Kind::Follow) _canFollow = true;
  }
}

void UnitAI::Update() {
  _updateTime -= engine::Time::deltaTime();
  // The negated test is also true for NaN, so a broken countdown restarts instead of stopping the
  // decisions for good. The period restarts in full and the overshoot is dropped.
  if (!(_updateTime >= 0.f)) {
    _updateTime = _updateDelay;
    Decide();
  }
  // Between two decisions a frame only counts down: the engine counts for the AI without calling
  // it, and calls it again on the frame this subtraction goes below zero.
  engine::SleepOnCountdown(*this, _updateTime);
}

// A parked or uninitialised unit does nothing. Thinking is for the server side, while the anger
// sound follows the synchronised state and so plays on clients too.
void UnitAI::Decide() {
  UnitState* state = _unitState.get();
  if (!_isInitialized || state == nullptr || !state->active()) return;
  Unit* owner = _unit.get();
  if (owner != nullptr && owner->unitServer) Think();
  if (state->aiState() == AIState::Chase) {
    if (UnitSoundController* sound = _soundController.get()) sound->PlayAnger();
  }
}

// Called from Decide, which has already checked the unit and its state. Both the search and the
// death skill are required: without either the unit neither chooses nor runs its kill timer, and
// the warning appears once, not at every decision.
void UnitAI::Think() {
  if (!_searchSkill || !_deathSkill) {
    if (!_warnedMissingSkills) {
      _warnedMissingSkills = true;
      engine::Debug::LogWarning(engine::Format("Unit \"{0}\" AI: it has no {1} skill, so it decides nothing",
                                               _unit->unitName(), !_searchSkill ? "enemy search" : "death"),
                                this);
    }
    return;
  }
  // A dead unit decides nothing more in this life.
  if (!_deathSkill->isDead() && _unit->Alive()) {
    SearchTarget();
    CalculateVars();
    CalculateState();
  }
  // State and life are read again because the decision above may have changed them. Any time spent
  // asleep, dead or parked refills the kill timer, so only an unbroken stuck spell counts.
  UnitState* state = _unitState.get();
  if (state != nullptr && state->active() && state->awakened() && _unit->Alive()) {
    UpdateKillTimer();
  } else {
    ResetKillTimer();
  }
}

// Takes the first enemy in the skill's order that a complete path reaches: if A is cut off and B
// is reachable, B wins over A. When none can be reached, or the agent is off, the front of the
// list is taken, so the unit still has something to face. During a ram the old target is kept, so
// the charge doesn't swerve.
void UnitAI::SearchTarget() {
  if (_ram) return;
  std::vector<Damageable*> enemies = _searchSkill->GetEnemySortedList();
  // The loop and front() below use the entries without checking them, so nulls have to go first.
  std::erase(enemies, nullptr);
  Damageable* target = nullptr;
  engine::NavMeshAgent* agent = _unit->agent.get();
  if (agent != nullptr && agent->isActiveAndEnabled()) {
    // One path per candidate, in order, until the first that reaches its enemy.
    for (Damageable* enemy : enemies) {
      if (agent->CalculatePath(enemy->transform()->position()).status == engine::NavMeshPathStatus::PathComplete) {
        target = enemy;
        break;
      }
    }
  }
  if (target == nullptr && !enemies.empty()) target = enemies.front();
  _targetEnemy = target != nullptr ? target->transform() : nullptr;
  engine::Transform* seen = _targetEnemy.get();
  _seeEnemy = _vision && _vision->IsSeeEnemy(seen != nullptr ? seen->gameObject() : nullptr);
  if (agent != nullptr) WatchedAvoidance::Update(*agent, seen != nullptr && _seeEnemy);
}

// Without a target the distance is the largest float, which lies outside any ordinary weapon
// range.
float UnitAI::DistanceToTarget() const {
  engine::Transform* target = _targetEnemy.get();
  if (target == nullptr) return std::numeric_limits<float>::max();
  return glm::length(target->position() - _unit->transform()->position());
}

void UnitAI::CalculateVars() {
  // An attack is chosen only at a target the unit sees: without one, no weapon and no range is
  // read, and no attack is ready.
  const bool attackable = _seeEnemy && _targetEnemy;
  const float distance = attackable ? DistanceToTarget() : std::numeric_limits<float>::max();
  _attackReadySkills.clear();
  _isAttacking = false;
  for (const engine::Ref<Attack>& ref : _attackSkills) {
    Attack* attack = ref.get();
    if (attack == nullptr) continue;
    // Read before the checks that skip an attack, so a running attack still counts when its target
    // is lost, and CalculateState doesn't interrupt it.
    _isAttacking = _isAttacking || attack->activeNow;
    if (!attackable || !attack->isReady) continue;
    // Ram and kamikaze attacks skip the range check and need no weapon.
    bool usable = attack->IsRam() || attack->IsKamikaze();
    if (!usable && _equipmentController) {
      // Minimum inclusive, maximum exclusive.
      Equipment* equipment = _equipmentController->GetEquipment(attack->equipmentName);
      if (Weapon* weapon = equipment != nullptr ? equipment->AsWeapon() : nullptr) {
        // With a range of 2 to 10, an enemy at exactly 2 can be attacked and one at exactly 10
        // cannot. An attack whose equipment is missing or is no weapon stays unusable.
        usable = weapon->weaponConfig.minDistance <= distance && distance < weapon->weaponConfig.maxDistance;
      }
    }
    if (usable) _attackReadySkills.emplace_back(attack);
  }
  _canAttack = !_attackReadySkills.empty();

  _defenceReadySkills.clear();
  _isDefending = false;
  for (const engine::Ref<Defence>& ref : _defenceSkills) {
    Defence* defence = ref.get();
    if (defence == nullptr) continue;
    _isDefending = _isDefending || defence->activeNow;
    // A defence needs neither a visible target nor a weapon range, only to be ready.
    if (defence->isReady) _defenceReadySkills.emplace_back(defence);
  }
  _canDefence = !_defenceReadySkills.empty();
}

bool UnitAI::IsBorning() const { return _unit && _unit->inBornNow(); }

// Chooses the next state in fixed order: a hurt unit with a ready defence defends, one without a
// target goes on, one that sees its target and has a ready attack attacks, and the rest chase.
// While an attack or defence runs the state is left alone, but movement is still worked out again.
// During birth or a jump neither is touched.
void UnitAI::CalculateState() {
  UnitState* state = _unitState.get();
  if (state == nullptr || IsBorning() || state->jump()) return;
  if (!state->awakened()) {
    SetState(AIState::Idle);
  } else if (!_isAttacking && !_isDefending) {
    AIState next = AIState::Chase;
    if (_gotDamage && _canDefence) {
      next = AIState::Defend;
    } else if (!_targetEnemy) {
      next = AIState::Goto;
    } else if (_seeEnemy && _canAttack) {
      next = AIState::Attack;
    }
    SetState(next);
  }
  CalculateMoving();
}

// Applies the state's target, aim and skill first and then publishes it. Escape and Dead have no
// action here and are only published.
void UnitAI::SetState(AIState next) {
  switch (next) {
    case AIState::Idle:
      StateIdle();
      break;
    case AIState::Goto:
      StateGoto();
      break;
    case AIState::Chase:
      StateChase();
      break;
    case AIState::Attack:
      StateAttack();
      break;
    case AIState::Defend:
      StateDefend();
      break;
    case AIState::Escape:
    case AIState::Dead:
      break;
  }
  if (UnitState* state = _unitState.get()) state->SetAIState(next);
}

void UnitAI::StateIdle() {
  UnitState* state = _unitState.get();
  // SetTarget(nullptr) stores the zero point, so zero stands for "already cleared" and a unit that
  // stays idle skips the work at each further decision.
  if (state == nullptr || SamePoint(state->targetPosition(), engine::Vector3{0.f})) return;
  SetTarget(nullptr);
  SetDestination(nullptr);
  SetAim(false);
}

void UnitAI::StateGoto() {
  engine::Transform* target = _targetEnemy.get();
  SetTarget(target);
  SetDestination(target);
  // A unit without a follow skill keeps its aim on; one that can follow turns it off while it has
  // no enemy.
  SetAim(!_canFollow);
}

void UnitAI::StateChase() {
  engine::Transform* target = _targetEnemy.get();
  SetTarget(target);
  SetDestination(target);
  if (_canStrafe) {
    SetAim(true);
    return;
  }
  engine::NavMeshAgent* agent = _unit->agent.get();
  if (agent == nullptr || target == nullptr) {
    SetAim(false);
    return;
  }
  // Jumping a link or walking around something: the unit looks where it goes, not at the enemy.
  const float straight = glm::length(target->position() - _unit->transform()->position());
  // With the enemy 10 away in a straight line, a path longer than 11 counts as a detour and the
  // aim goes off.
  if (agent->nextOffMeshLinkData().valid || PathLength(agent->path()) > kLongPathFactor * straight) {
    SetAim(false);
  } else {
    // On a direct path the unit aims only if the agent is really heading for the enemy's position,
    // not for some other point.
    SetAim(SamePoint(agent->destination(), target->position()));
  }
}

void UnitAI::StateAttack() {
  Attack* attack = Best(_attackReadySkills);
  if (attack == nullptr) return;
  _ram = attack->IsRam();
  engine::Transform* target = _targetEnemy.get();
  SetTarget(target);
  SetAim(!_ram);
  SetDestination(target);
  // Hooked before the attack is sent, because the skill may start, and even finish, inside the
  // calls below.
  WatchCompletion(*attack, _completingAttack, _attackCompleteSubscription, &UnitAI::OnAttackComplete);
  const std::string name = attack->skillName;
  if (UnitState* state = _unitState.get()) state->SendAttack(name);
  if (DedicatedServer()) OnAttack(name);
}

void UnitAI::StateDefend() {
  engine::Transform* target = _targetEnemy.get();
  SetTarget(target);
  SetDestination(target);
  SetAim(true);
  Defence* defence = Best(_defenceReadySkills);
  if (defence == nullptr) return;
  WatchCompletion(*defence, _completingDefence, _defenceCompleteSubscription, &UnitAI::OnDefenceComplete);
  const std::string name = defence->skillName;
  if (UnitState* state = _unitState.get()) state->SendDefend(name);
  if (DedicatedServer()) OnDefend(name);
}

void UnitAI::WatchCompletion(Skill& skill, engine::Ref<Skill>& watched, int& subscription,
                             void (UnitAI::*handler)(Skill*)) {
  // Each slot watches one skill at a time. Dropping the old subscription first keeps a replaced
  // skill from ending the new one's state when it completes.
  StopWatching(watched, subscription);
  engine::Ref<UnitAI> self(this);
  watched = &skill;
  subscription = skill.onActionComplete.Add([self, handler](Skill* done) {
    if (UnitAI* ai = self.get()) (ai->*handler)(done);
  });
}

// Clears the reference together with the id, so a repeated call finds no skill and removes
// nothing.
void UnitAI::StopWatching(engine::Ref<Skill>& watched, int& subscription) {
  if (Skill* skill = watched.get()) skill->onActionComplete.Remove(subscription);
  watched = nullptr;
  subscription = 0;
}

void UnitAI::CalculateMoving() {
  UnitState* state = _unitState.get();
  for (const engine::Ref<Move>& ref : _moveSkills) {
    Move* move = ref.get();
    if (move == nullptr) continue;
    bool active = false;
    switch (move->kind()) {
      case Move::Kind::Strafe:
        // With a follow skill, strafing runs only while the unit aims and isn't ramming; without
        // one it is always active, since nothing else would carry the unit in normal movement.
        active = _aim ? (!_ram || !_canFollow) : !_canFollow;
        break;
      case Move::Kind::Follow:
        active = !_ram;
        break;
      case Move::Kind::Ram:
        active = _ram;
        break;
      case Move::Kind::Stay:
        active = true;
        break;
      case Move::Kind::Other:
        break;
    }
    move->SetActive(active);
    // The last active one in list order is the one clients run.
    if (active && state != nullptr) state->SetActiveMoveSkill(move->skillName);
  }
}

// Stores the position as it is at this moment; it doesn't follow the enemy until the next call.
// The kill timer measures its distance from this point.
void UnitAI::SetTarget(engine::Transform* target) {
  targetPos = target != nullptr ? target->position() : engine::Vector3{0.f};
  if (UnitState* state = _unitState.get(); state != nullptr && _unit && _unit->unitServer) {
    state->SetTargetPosition(targetPos);
  }
}

// Also replaces the current target, so passing null forgets the enemy. The movement skills are
// then switched off until CalculateMoving chooses again, which after a completed attack means at
// the next decision.
void UnitAI::SetDestination(engine::Transform* target) {
  _targetEnemy = target;
  for (const engine::Ref<Move>& ref : _moveSkills) {
    Move* move = ref.get();
    if (move == nullptr) continue;
    if (target != nullptr) {
      move->SetDestinationPoint(target->position());
    } else {
      move->SetActive(false);
    }
  }
}

// The local flag is set on every peer because CalculateMoving reads it, but only the server side
// writes the synchronised one.
void UnitAI::SetAim(bool aim) {
  _aim = aim;
  if (UnitState* state = _unitState.get(); state != nullptr && _unit && _unit->unitServer) state->SetAim(aim);
  for (const engine::Ref<Attack>& attack : _attackSkills) {
    if (Attack* a = attack.get()) a->SetAim(aim);
  }
  for (const engine::Ref<Move>& move : _moveSkills) {
    if (Move* m = move.get()) m->SetAim(aim);
  }
}

void UnitAI::SetOffsetDirection(engine::Vector3 direction) {
  if (UnitState* state = _unitState.get()) state->SetMoveOffsetDirection(direction);
}

// True only if one and the same movement skill is both running and has found its path; a success
// left over on a stopped skill doesn't count.
bool UnitAI::HasPath() const {
  for (const engine::Ref<Move>& ref : _moveSkills) {
    if (const Move* move = ref.get(); move != nullptr && move->activeNow && move->calculatePathSuccess) return true;
  }
  return false;
}

// Runs once per decision. The cheap tests come first, and the scan over all units happens only for
// a unit that is unseeing, slow and far from its target. Any failed test refills the timer.
void UnitAI::UpdateKillTimer() {
  bool stuck = !_isBoss && !_seeEnemy;
  if (stuck) {
    engine::NavMeshAgent* agent = _unit->agent.get();
    const float speed = agent != nullptr ? glm::length(agent->velocity()) : 0.f;
    stuck = speed <= kStuckSpeed && glm::length(transform()->position() - targetPos) > kStuckDistance;
  }
  if (stuck) {
    // Counted only as far as the limit: with hundreds in play every stuck unit would scan them all.
    int inPlay = 0;
    for (Unit* other : Unit::all()) {
      UnitState* state = other != nullptr ? other->unitState() : nullptr;
      // The unit counts itself, so a limit of 0 switches the kill off. With a limit of 5 the scan
      // stops at the sixth active unit, and the unit is spared.
      if (state != nullptr && state->active() && ++inPlay > _autoKillUnitCount) break;
    }
    stuck = inPlay <= _autoKillUnitCount;
  }
  if (!stuck) {
    ResetKillTimer();
    return;
  }
  // Takes off a whole period, since this runs once per decision. With a limit of 10 and a delay of
  // 0.5, twenty stuck decisions bring it to 0, which still passes the test below, and the
  // twenty-first kills.
  _killTime -= _updateDelay;
  if (_killTime >= 0.f) return;
  ResetKillTimer();
  if (UnitHealthController* health = _healthController.get()) {
    DamageImpact noAttacker;
    noAttacker.DamageArmorK = 0.f;  // every field zero, nobody credited
    UniUnitLogger::Log("Unit \"" + _unit->unitName() + "\" was stuck out of sight: killed");
    health->Kill(noAttacker);
  }
}

// False on a host, which is server and client at once and hears its own remote calls; acting
// directly there as well would run each skill twice.
bool UnitAI::DedicatedServer() const { return _unit && _unit->unitServer && !_unit->clientRole(); }

// Runs the attack on this peer without checking range or readiness again: the server has already
// chosen it. An unknown name is ignored.
void UnitAI::OnAttack(const std::string& skillName) {
  Attack* attack = FirstNamed(_attackSkills, skillName);
  if (attack == nullptr) return;
  attack->ActivateSkill();
  if (attack->showAlert()) {
    if (AlertAttack* alert = _alertAttack.get()) alert->ActivateSkill();
  }
}

void UnitAI::OnAttackComplete(Skill* /*skill*/) {
  StopWatching(_completingAttack, _attackCompleteSubscription);
  SetState(AIState::Idle);
  _ram = false;
}

void UnitAI::OnDefend(const std::string& skillName) {
  if (Defence* defence = FirstNamed(_defenceSkills, skillName)) defence->ActivateSkill();
}

void UnitAI::OnDefenceComplete(Skill* /*skill*/) {
  StopWatching(_completingDefence, _defenceCompleteSubscription);
  SetState(AIState::Idle);
  // Hits taken during the defence are forgotten too, so the unit needs a new hit before it defends
  // again.
  _gotDamage = false;
}

// Lets a skill start an attack outside the decision cycle. The AI state isn't changed and
// completion isn't watched, so the unit doesn't drop to idle afterwards on this account.
void UnitAI::AttackForced(const std::string& skillName) {
  if (!_isInitialized || FirstNamed(_attackSkills, skillName) == nullptr) return;
  // A kamikaze asks once per enemy in reach; its first blast kills it, and the rest are moot.
  if (!_unit || !_unit->Alive()) return;
  if (UnitState* state = _unitState.get()) state->SendAttack(skillName);
  if (DedicatedServer()) OnAttack(skillName);
}

// Only the server side announces a death; a client's own health event stops here, and the client
// waits for onDie instead.
void UnitAI::Die(const DamageImpact& impact) {
  if (!_unit || !_unit->unitServer) return;
  // A host hears its own remote call; a dedicated server has no client to hear it.
  if (UnitState* state = _unitState.get()) state->SendDie(impact);
  if (DedicatedServer()) OnDie(impact);
}

// Order matters: the death skill gets its impact before it starts, and OnUnitKilled finishes an
// off-mesh link through the agent before SetActivity turns that agent off.
void UnitAI::OnDie(const DamageImpact& impact) {
  if (UnitState* state = _unitState.get()) state->SetAIState(AIState::Dead);
  if (Death* death = _deathSkill.get()) {
    death->SetImpact(impact);
    death->ActivateSkill();
  }
  if (Unit* owner = _unit.get()) owner->OnUnitKilled(impact);
  SetActivity(false);
}

// Switches the unit's working parts on or off together, for example off at death. Parts the unit
// lacks are skipped, so it also works on a peer that has no sound part.
void UnitAI::SetActivity(bool enable) {
  Unit* owner = _unit.get();
  if (owner == nullptr) return;
  // Only the server steers the agent; a client's agent is the unit's own business.
  if (engine::NavMeshAgent* agent = owner->agent.get(); agent != nullptr && owner->unitServer) {
    agent->SetEnabled(enable);
  }
  if (UnitAnimationController* animation = owner->animationController()) {
    if (engine::Animator* animator = animation->mainAnimator.get()) animator->SetEnabled(enable);
  }
  if (UnitSoundController* sound = _soundController.get()) {
    if (enable) {
      sound->Init(owner);
    } else {
      sound->DisableSound();
    }
  }
  if (SkillsController* skills = _skillsController.get()) {
    if (enable) {
      skills->Activate();
    } else {
      skills->Deactivate();
    }
  }
  // Which movement skill runs is chosen at the next decision (server) or by the synchronised name
  // (clients); a parked unit's skills only stop.
  for (const engine::Ref<Move>& ref : _moveSkills) {
    if (Move* move = ref.get()) move->SetEnabled(enable);
  }
  _cols.clear();
  // Searched anew on each call, inactive children included, so colliders added or removed since
  // the last call are covered. Untagged ones keep their setting and stay out of _cols.
  for (engine::Collider* collider : GetComponentsInChildren<engine::Collider>(true)) {
    if (collider->CompareTag("Untagged")) continue;
    collider->SetEnabled(enable);
    _cols.emplace_back(collider);
  }
}

// Each id is swapped for 0 as it is removed, so no stale id is left for a later call. Health and
// state are checked because they may be destroyed before the AI.
void UnitAI::Unsubscribe() {
  if (UnitHealthController* health = _healthController.get()) {
    health->OnDead.Remove(std::exchange(_deadSubscription, 0));
    health->events.onGotDamage.Remove(std::exchange(_gotDamageSubscription, 0));
  }
  if (UnitState* state = _unitState.get()) {
    state->onAttack.Remove(std::exchange(_attackSubscription, 0));
    state->onDefend.Remove(std::exchange(_defendSubscription, 0));
    state->onDie.Remove(std::exchange(_dieSubscription, 0));
  }
  StopWatching(_completingAttack, _attackCompleteSubscription);
  StopWatching(_completingDefence, _defenceCompleteSubscription);
}

void UnitAI::OnDestroy() { Unsubscribe(); }

// After cloning, points references to the template's parts at the clone's own; the copied movement
// skills depend on it. A new Ref member or list must be added here, or a clone could act on its
// template's object.
void UnitAI::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_unit);
  map.Remap(_unitState);
  map.Remap(_targetEnemy);
  map.Remap(_skillsController);
  map.Remap(_equipmentController);
  map.Remap(_soundController);
  map.Remap(_healthController);
  map.Remap(_searchSkill);
  map.Remap(_deathSkill);
  map.Remap(_alertAttack);
  map.Remap(_vision);
  for (engine::Ref<Move>& move : _moveSkills) map.Remap(move);
  for (engine::Ref<Attack>& attack : _attackSkills) map.Remap(attack);
  for (engine::Ref<Attack>& attack : _attackReadySkills) map.Remap(attack);
  for (engine::Ref<Defence>& defence : _defenceSkills) map.Remap(defence);
  for (engine::Ref<Defence>& defence : _defenceReadySkills) map.Remap(defence);
  for (engine::Ref<engine::Collider>& collider : _cols) map.Remap(collider);
  map.Remap(_completingAttack);
  map.Remap(_completingDefence);
}

}  // namespace UniUnit
