/*
 * Implements a unit's concrete attack skills, from reading their settings to ending the attack. In
 * most, Init reads keys through a SkillConfig, UpdateSkill runs the cool-down clock and sets
 * isReady, and DoAttack goes on only if StartAttack agrees. Throw and GroundHit also listen for
 * the completion of their equipment, so their end comes from that event and the listener has to be
 * removed in OnDestroy. Kamikaze and DeadlyAura ignore isReady and act on a pulse clock of their
 * own, with damage dealt only in server mode. The skills share the inherited clock _cdTime and the
 * flags _isAttackNow and activeNow.
 */
#include "units/framework/AttackSkills.h"

#include <algorithm>
#include <string_view>

#include <glm/gtc/quaternion.hpp>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "units/Damageable.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/IKHandler.h"
#include "units/framework/LifeSkills.h"
#include "units/framework/Projectiles.h"
#include "units/framework/SkillConfig.h"
#include "units/framework/SkinController.h"
#include "units/framework/UniUnitLogger.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAI.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitHPBarViewController.h"
#include "units/framework/UnitHealthController.h"
#include "units/framework/UnitState.h"
#include "units/framework/Weapons.h"

namespace UniUnit {

namespace {

// The side the unit's own damage receiver is on; a unit without one counts as the zombies'.
Damageable::UnitSide OwnSide(Unit* unit) {
  const Damageable* own = unit != nullptr ? unit->damageable() : nullptr;
  return own != nullptr ? own->Side : Damageable::UnitSide::Zombies;
}

UnitCommonData* CommonData(Unit* unit) { return unit != nullptr ? unit->unitCommonData.get() : nullptr; }

// A distance read from the section must not be negative: such a one stops the set-up, named.
bool NotNegative(std::string_view skillName, std::string_view key, float value) {
  // Asking for >= 0 instead of testing for < 0 makes a NaN fail here as well.
  if (value >= 0.f) return true;
  engine::Debug::LogErrorFormat("Skill \"{0}\": key \"{1}\" is {2}, below 0; set-up stopped", ShownInLog(skillName),
                                key, value);
  return false;
}

// Advances a pulse clock by the frame time; true (and the clock back at 0) once it passes `period`.
bool PulseDue(float& clock, float period) {
  // The clock goes back to 0 and the overshoot is dropped, so a call yields one pulse at most,
  // even after a very long frame. With a period of 0.5 and frames of 0.2 s the clock reads 0.2,
  // 0.4, 0.6 and fires on the third frame, which makes the real spacing 0.6 s. A clock exactly at
  // the period is not due yet.
  clock += engine::Time::deltaTime();
  if (clock <= period) return false;
  clock = 0.f;
  return true;
}

// A copy of `original` at the skill's pose, as a child of the skill's object; none without one.
engine::GameObject* MakeChildAt(const engine::GameObject* original, engine::Transform* at) {
  return original != nullptr ? engine::Instantiate(original, at->position(), at->rotation(), at) : nullptr;
}

}  // namespace

// --- Melee ---

void Melee::Init() {
  // One ok() check after the last read covers the whole section. Attack::Init comes last and is
  // skipped when a key failed, so the base set-up does not run on half-read settings.
  SkillConfig config = Config();
  ReadPriority(config);
  ReadCullDown(config);
  ReadDuration(config);
  ReadEquipment(config);
  config.Read("prepare_delay", prepareDelay);
  ReadAlert(config);
  if (!config.ok()) return;
  Attack::Init();
}

void Melee::DoAttack() {
  // The aim weight is dropped only for a start that was accepted; a refused one leaves the aim as
  // it was.
  if (StartAttack()) DropAimWeight();
}

// Lets a caller that holds only a Skill add another component of the same concrete class. The new
// component starts with its default fields: none of this object's settings are carried over.
Skill* Melee::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Melee>(); }

// --- Shooting ---

void Shooting::Init() {
  SkillConfig config = Config();
  // Both keys are read as whole numbers into locals and copied to the float fields only after
  // ok(), so a broken section leaves the defaults of 30 and 10 in place.
  int sector = 0;
  int speed = 0;
  ReadPriority(config);
  ReadCullDown(config);
  ReadDuration(config);
  ReadEquipment(config);
  config.Read("prepare_delay", prepareDelay);
  config.Read("attack_sector_angle", sector);
  config.Read("rotate_speed", speed);
  ReadAlert(config);
  if (!config.ok()) return;
  attackSectorAngle = static_cast<float>(sector);
  rotateSpeed = static_cast<float>(speed);
  Attack::Init();
}

void Shooting::UpdateSkill() {
  // The base update runs first, so the sweep below sees the attack state as it stands after this
  // frame's step.
  Attack::UpdateSkill();
  AttackSector();
}

void Shooting::AttackSector() {
  IKHandler* ik = _ikHandler.get();
  if (ik == nullptr || !ik->initialized()) return;
  // A zero vector from AITargetPos counts as "no target": the rotation is then left alone and
  // weightTarget stays 0, so the aim fades out.
  const engine::Vector3 target = AITargetPos();
  float weightTarget = 0.f;
  if (target != engine::Vector3{0.f}) {
    if (_isAttackNow) {
      // With a sector of 30 and a speed of 10, half is 15 and the step is 1 degree. The angle
      // climbs to 16, is found beyond 15 and comes back to 15, then falls to -16 before turning
      // again. The limit is tested before the step, which is why the sweep passes it by one step.
      const float half = attackSectorAngle / 2.f;
      float direction = _turnRight ? 1.f : -1.f;
      // Within the sector the angle alone does not tell which way the aim is moving, so _turnRight
      // carries the direction from one call to the next.
      if (_curAngle < -half) {
        _turnRight = true;
        direction = 1.f;
      } else if (_curAngle > half) {
        _turnRight = false;
        direction = -1.f;
      }
      _curAngle += rotateSpeed * direction / 10.f;
      weightTarget = 1.f;
    } else {
      // The next attack starts its sweep from the centre, though still in the direction the last
      // one was moving.
      _curAngle = 0.f;
    }
    ik->SetRotation(glm::angleAxis(glm::radians(_curAngle), engine::math::Up()));
  }
  // The weight covers a share of the remaining gap each frame: at 0.02 s the share is 0.1, so from
  // 0 towards 1 it goes 0.1, 0.19 and so on. The clamp keeps a frame longer than 0.2 s from
  // overshooting the goal.
  const float t = std::clamp(engine::Time::deltaTime() * 5.f, 0.f, 1.f);
  const float weight = ik->targetMainWeight();
  ik->SetTargetMainWeight(weight + (weightTarget - weight) * t);
}

Skill* Shooting::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Shooting>(); }

// --- Throw ---

bool Throw::CheckAttackDistance() { return TargetAtLeast(minAttackDistance); }

void Throw::Init() { InitFromSharedKeys(); }

// The cool-down runs only while the skill is not active, and the distance is checked only once the
// cool-down has passed. The held object gets the target position on every update, during the throw
// too, so it follows a moving target until OnComplete lets go of it.
void Throw::UpdateSkill() {
  if (!_isInitialized) return;
  if (!activeNow) {
    _cdTime += engine::Time::deltaTime();
    isReady = _cdTime > cullDownTime && CheckAttackDistance();
  }
  if (ThrowingObject* held = _throwingObject.get()) held->SetTargetPos(AITargetPos());
}

// A second start during a running throw changes nothing. The equipment is checked before
// StartAttack, so an unsuitable one ends the skill through OnDeactivateSkill without an attack
// having begun.
void Throw::DoAttack() {
  if (_isAttackNow) return;
  EquipmentController* controller = _equipmentController.get();
  if (dynamic_cast<ThrowingObject*>(controller != nullptr ? controller->GetEquipment(equipmentName) : nullptr) ==
      nullptr) {
    engine::Debug::LogErrorFormat("Attack {0} can't start: its equipment \"{1}\" is no throwing object",
                                  ShownInLog(skillName), ShownInLog(equipmentName));
    OnDeactivateSkill();
    return;
  }
  if (!StartAttack()) return;
  DropAimWeight();
  // The controller cannot be null here: without one the cast above yields null and the method has
  // already returned.
  controller->Use(equipmentName);
  // The object and its listener id are set together and only when no object is held, so one
  // throwing object never carries two listeners of this skill. OnComplete clears both, and the
  // next throw looks the equipment up again.
  if (!_throwingObject) {
    _throwingObject = dynamic_cast<ThrowingObject*>(controller->GetEquipment(equipmentName));
    if (ThrowingObject* held = _throwingObject.get())
      _completeListener = held->onComplete.Add([this] { OnComplete(); });
  }
}

// The listener is removed before the end is scheduled, which leaves the skill free to subscribe
// afresh on its next throw.
void Throw::OnComplete() {
  if (ThrowingObject* held = _throwingObject.get()) held->onComplete.Remove(_completeListener);
  _throwingObject = nullptr;
  _completeListener = 0;
  // A completion outside a throw of this skill ends nothing.
  if (_isAttackNow) EndLater(1.f);
}

void Throw::OnDestroy() {
  // The listener captures this, so it must go before the skill does: a later completion would
  // otherwise call into a destroyed object.
  if (ThrowingObject* held = _throwingObject.get()) held->onComplete.Remove(_completeListener);
  _throwingObject = nullptr;
  Attack::OnDestroy();
}

Skill* Throw::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Throw>(); }

// --- GroundHit ---

void GroundHit::Init() {
  // A repeated Init stops here once a wave is held. Subscribing again would start two hits for
  // each completion.
  if (!InitFromSharedKeys() || _shockWave) return;
  EquipmentController* controller = _equipmentController.get();
  _shockWave = dynamic_cast<ShockWave*>(controller != nullptr ? controller->GetEquipment(equipmentName) : nullptr);
  if (!_shockWave) {
    engine::Debug::LogErrorFormat("Attack {0}: its equipment \"{1}\" is no shock wave, so it can't start",
                                  ShownInLog(skillName), ShownInLog(equipmentName));
    return;
  }
  // This listener drives the series: SingleHit fires a wave, its completion lands here and starts
  // the next SingleHit, until one finds no attacks left and schedules the end.
  _completeListener = _shockWave->onComplete.Add([this] {
    // A wave that completes outside an attack of this skill starts no hit and no end.
    if (!_isAttackNow) return;
    _complete = true;
    if (gameObject()->activeInHierarchy()) StartRoutine(SingleHit());
  });
}

// Readiness depends on the cool-down alone; unlike Throw, no minimum distance to the target is
// asked for.
void GroundHit::UpdateSkill() {
  if (!_isInitialized) return;
  if (activeNow) return;
  _cdTime += engine::Time::deltaTime();
  isReady = _cdTime > cullDownTime;
}

void GroundHit::DoAttack() {
  if (!_shockWave) {
    engine::Debug::LogErrorFormat("Attack {0} can't start: its equipment \"{1}\" is no shock wave",
                                  ShownInLog(skillName), ShownInLog(equipmentName));
    OnDeactivateSkill();
    return;
  }
  if (!StartAttack()) return;
  DropAimWeight();
  StartRoutine(SingleHit());
}

// Handles one step of the series and then finishes; the next step is a new routine started by the
// wave's completion. The call that finds _attacksLeft at 0 fires nothing and ends the attack 1 s
// later.
engine::Routine GroundHit::SingleHit() {
  if (_attacksLeft > 0) {
    co_await engine::WaitForSeconds{prepareDelay};
    ShockWave* wave = _shockWave.get();
    // The wave may have gone or the attack may have ended during the wait, so both are checked
    // again before firing.
    if (wave == nullptr || !_isAttackNow) co_return;
    // With a fireQueue of 3 and 3 attacks left the multiplier is 1, then 2, then 3. It has to be
    // worked out before _attacksLeft is lowered, or the first wave would already get 2.
    wave->SetRadiusMultiplier(wave->weaponConfig.fireQueue - _attacksLeft + 1);
    if (EquipmentController* controller = _equipmentController.get()) controller->Use(equipmentName);
    _attacksLeft -= 1;
    _prepareTime = prepareDelay;
  } else {
    EndLater(1.f);
  }
  co_await engine::NextFrame{};
}

void GroundHit::OnDestroy() {
  // The listener captures this as well, and the wave belongs to the equipment, so the subscription
  // is dropped before the skill is destroyed.
  if (ShockWave* wave = _shockWave.get()) wave->onComplete.Remove(_completeListener);
  _shockWave = nullptr;
  Attack::OnDestroy();
}

Skill* GroundHit::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<GroundHit>(); }

// --- RamAttack ---

bool RamAttack::CheckAttackDistance() { return TargetAtLeast(minAttackDistance); }

void RamAttack::Init() {
  // No duration is read: the length of the charge comes from _ramMaxTime. As in Shooting, the
  // distance reaches its field only after ok().
  SkillConfig config = Config();
  int minDist = 0;
  ReadPriority(config);
  ReadCullDown(config);
  ReadEquipment(config);
  config.Read("min_dist", minDist);
  ReadAlert(config);
  if (!config.ok()) return;
  minAttackDistance = static_cast<float>(minDist);
  Attack::Init();
}

void RamAttack::UpdateSkill() {
  if (!_isInitialized) return;
  const float dt = engine::Time::deltaTime();
  if (activeNow) {
    // _ramTime counts down from 2 s, and the charge ends on the first frame that finds it below 0,
    // the same test ReachTarget uses. _complete bars a second end.
    _ramTime -= dt;
    if (_ramTime < 0.f && !_complete) {
      OnDeactivateSkill();
      _complete = true;
    }
  } else {
    _cdTime += dt;
    isReady = _cdTime > cullDownTime && CheckAttackDistance();
  }
}

void RamAttack::DoAttack() {
  if (!StartAttack()) return;
  // Null when the equipment is not a Weapon; OnDeactivateSkill then has nothing to release.
  _curWeapon = dynamic_cast<Weapon*>(_currentEquipment.get());
  DropAimWeight();
}

void RamAttack::OnActivateSkill() {
  DoAttack();
  if (!_isAttackNow) return;  // could not start: already ended
  if (EquipmentController* controller = _equipmentController.get()) controller->Use(equipmentName);
  Unit* owner = unit();
  engine::NavMeshAgent* agent = owner != nullptr ? owner->agent.get() : nullptr;
  // Only the unit's server clears the old path, which would compete with the charge, and sets the
  // direction. That direction is scaled to length 1: an offset of (3, 0, 4) has length 5 and
  // becomes (0.6, 0, 0.8).
  if (owner != nullptr && owner->unitServer) {
    if (agent != nullptr) agent->ResetPath();
    if (UnitAI* ai = owner->unitAI()) {
      const engine::Vector3 toTarget = ai->targetPos - owner->transform()->position();
      // Standing on the target point gives no direction: the ram then stays where it is.
      const float length = glm::length(toTarget);
      ai->SetOffsetDirection(length > 1e-5f ? toTarget / length : engine::Vector3{0.f});
    }
  }
  if (owner != nullptr) {
    if (SkinController* skin = owner->skinController()) skin->ShowSkinEffect("RAM", true);
  }
  _ramTime = _ramMaxTime;
  // Avoidance is off so that the charge does not swerve around other agents. OnDeactivateSkill
  // sets it to medium quality, not to whatever was set before.
  if (agent != nullptr) agent->SetObstacleAvoidanceType(engine::ObstacleAvoidanceType::NoObstacleAvoidance);
  UnitState* state = owner != nullptr ? owner->unitState() : nullptr;
  // The facing is taken from the unit state outside the server branch, so peers that are not the
  // server turn too.
  if (state != nullptr && state->moveOffsetDirection() != engine::Vector3{0.f}) {
    owner->transform()->LookAt(transform()->position() + state->moveOffsetDirection());
  }
}

void RamAttack::OnDeactivateSkill() {
  Attack::OnDeactivateSkill();
  Unit* owner = unit();
  if (owner != nullptr) {
    if (SkinController* skin = owner->skinController()) skin->ShowSkinEffect("RAM", false);
  }
  if (Weapon* weapon = _curWeapon.get()) weapon->UnUse();
  engine::NavMeshAgent* agent = owner != nullptr ? owner->agent.get() : nullptr;
  if (agent != nullptr) agent->SetObstacleAvoidanceType(engine::ObstacleAvoidanceType::MedQualityObstacleAvoidance);
}

Skill* RamAttack::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<RamAttack>(); }

// --- Kamikaze ---

void Kamikaze::Init() {
  // Attack::Init is not called, so this method sets _isInitialized itself. The cool-down is fixed
  // at 0.5 s and serves as the period of the enemy search.
  _ownTimer = true;
  isReady = false;
  cullDownTime = 0.5f;
  std::string explosionName;
  SkillConfig config = Config();
  // The fields are filled as they are read, so a broken section may leave some of them set.
  // _armed, raised only after all checks, is what keeps such a skill from acting.
  config.Read("detect_distance", _detectDistance);
  config.Read("damage", _damage);
  config.Read("damage_radius", _damageRadius);
  config.Read("force", _force);
  ReadAlert(config);
  config.Read("explosion", explosionName);
  if (!config.ok() || !NotNegative(skillName, "detect_distance", _detectDistance) ||
      !NotNegative(skillName, "damage_radius", _damageRadius))
    return;
  _isInitialized = true;
  _armed = true;
  UnitCommonData* data = CommonData(unit());
  const UnitExplosionList* list = data != nullptr ? data->unitExplosionList.get() : nullptr;
  _explosionTemplate = list != nullptr ? list->GetExplosion(explosionName) : nullptr;
  MakeExplosion();
}

void Kamikaze::MakeExplosion() {
  // The explosion is made in advance and waits as a child until DoAttack sets it off. A copy
  // without an Explosion component is destroyed, so no useless object stays on the unit.
  engine::GameObject* made = MakeChildAt(_explosionTemplate.get(), transform());
  _explosion = made != nullptr ? made->GetComponent<Explosion>() : nullptr;
  if (!_explosion) {
    if (made != nullptr) engine::Destroy(made);
    UniUnitLogger::Log("explosion is null");
  }
}

void Kamikaze::OnEnable() {
  // A pooled unit comes back after its blast: it gets a new one to set off.
  if (_armed && !_explosion && _explosionTemplate) MakeExplosion();
}

void Kamikaze::UpdateSkill() {
  if (_armed && PulseDue(_cdTime, cullDownTime)) CheckEnemies();
}

void Kamikaze::CheckEnemies() {
  Unit* owner = unit();
  // Only the server searches, and not while the unit is still being born.
  if (!serverMode() || owner == nullptr || owner->inBornNow()) return;
  UnitAI* ai = owner->unitAI();
  if (ai == nullptr) return;
  const Damageable::UnitSide ownSide = OwnSide(owner);
  // Only the layers under the other sides' bodies can hold one of their colliders.
  const int enemyLayers = Damageable::EnemyLayers(ownSide);
  if (enemyLayers == 0) return;
  for (engine::Collider* collider :
       engine::Physics::OverlapSphere(transform()->position(), _detectDistance, enemyLayers)) {
    const Damageable* receiver = collider->GetComponentInParent<Damageable>();
    // Several enemies, or one with several colliders, ask for the attack more than once in a pass.
    // DoAttack copes with that by clearing _explosion on its first run.
    if (receiver != nullptr && receiver->Side != ownSide) ai->AttackForced(skillName);
  }
}

void Kamikaze::DoAttack() {
  if (Explosion* blast = _explosion.get()) {
    // One blast per unit: every later start, in this frame too, finds none.
    _explosion = nullptr;
    blast->SetUnit(unit());
    // The blast needs its radius, damage, force and side before MakeDamage uses them. The effect
    // comes first as well, since MakeDamage removes the object that holds its template.
    blast->Set(_damageRadius, _damage, _force, OwnSide(unit()));
    blast->MakeFX(blast->explosionParticleTemplate.get());
    if (serverMode()) {
      blast->MakeDamage();  // removes the blast's object itself
    } else {
      engine::Destroy(blast->gameObject());
    }
  }
  // The unit is finished after its blast has dealt its damage, and even when no explosion was left
  // to set off.
  if (serverMode()) OnObjectDestroy();
}

void Kamikaze::OnObjectDestroy() {
  if (Death* death = GetComponent<Death>()) {
    death->FinishHim();
  } else {
    engine::Debug::LogErrorFormat("Kamikaze {0}: its unit has no death skill to finish it", ShownInLog(skillName));
  }
  UniUnitLogger::Log("unit KAMIKAZE exploded");
}

Skill* Kamikaze::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Kamikaze>(); }

// --- DeadlyAura ---

void DeadlyAura::Init() {
  _ownTimer = true;
  Attack::Init();
  // Cleared after the base set-up, so it holds whatever Attack::Init did to the flag.
  isReady = false;
  std::string fxName;
  SkillConfig config = Config();
  ReadCullDown(config);
  config.Read("damage", _damage);
  config.Read("damage_radius", _damageRadius);
  ReadAlert(config);
  config.Read("fx_name", fxName);
  if (!config.ok() || !NotNegative(skillName, "damage_radius", _damageRadius)) return;
  // Armed before the effect is looked up: an aura whose effect is missing still pulses and deals
  // damage, only unseen.
  _armed = true;
  UnitCommonData* data = CommonData(unit());
  const UnitFXList* list = data != nullptr ? data->unitFXList.get() : nullptr;
  engine::GameObject* fxTemplate = list != nullptr ? list->GetFXTemplate(fxName) : nullptr;
  if (fxTemplate == nullptr) {
    engine::Debug::LogErrorFormat("Aura {0}: no effect \"{1}\" in the unit's effect list", ShownInLog(skillName),
                                  ShownInLog(fxName));
    return;
  }
  // A repeated Init keeps the effect it already has instead of stacking a second one.
  if (!_fx) _fx = MakeChildAt(fxTemplate, transform());
}

void DeadlyAura::UpdateSkill() {
  if (_armed && PulseDue(_cdTime, cullDownTime)) OnActivateSkill();
}

void DeadlyAura::DoAttack() {
  // Every peer steps the aura; only the unit's server deals its damage, once per match.
  if (!serverMode()) return;
  const Damageable::UnitSide ownSide = OwnSide(unit());
  const std::vector<engine::Ref<Damageable>> receivers = ReceiversAround(
      transform()->position(), _damageRadius,
      [ownSide](const Damageable& receiver) { return receiver.Side != ownSide; }, IgnoreLayers());
  // The receivers are gathered before the first hit, and a hit may destroy one that comes later in
  // the list. Each reference is therefore resolved again just before use.
  for (const engine::Ref<Damageable>& receiver : receivers) {
    if (Damageable* alive = receiver.get()) alive->ApplyDamage(_damage, engine::Vector3{0.f}, false, 2.f, false, "");
  }
}

Skill* DeadlyAura::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<DeadlyAura>(); }

// --- AlertAttack ---

void AlertAttack::Start() {
  Init();
  Unit* owner = unit();
  UnitHealthController* health = owner != nullptr ? owner->healthController() : nullptr;
  _alertView = health != nullptr ? health->hpBarView() : nullptr;
  // Set after Init so that the fixed 1 s holds over any duration Init may have left.
  durationTime = 1.f;
}

void AlertAttack::DoAlert() {
  // Restarting the clock gives an alert raised while the icon is still shown its full time again.
  _durTime = 0.f;
  if (UnitHPBarViewController* view = _alertView.get()) view->ShowIcon();
}

void AlertAttack::OnDeactivateSkill() {
  if (UnitHPBarViewController* view = _alertView.get()) view->HideIcon();
}

Skill* AlertAttack::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<AlertAttack>(); }

}  // namespace UniUnit
