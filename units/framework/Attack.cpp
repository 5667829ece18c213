/*
 * Runs an attack as a countdown of weapon uses. StartAttack selects the equipment and sets the
 * count, UpdateSkill spends it over the following frames, and OnDeactivateSkill clears it, whether
 * the uses ran out, a delayed end came due or something outside stopped the action. Separately,
 * InitEquipment ties the weapon's recoil to the aiming, and StopRecoil unties it.
 */
#include "units/framework/Attack.h"

#include <cmath>
#include <limits>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsLayers.h"
#include "units/framework/Equipment.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/IKHandler.h"
#include "units/framework/SkillConfig.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAI.h"
#include "units/framework/Weapon.h"

namespace UniUnit {

float Attack::GetWeaponAttackCd(Equipment* equipment) {
  const auto* weapon = dynamic_cast<const Weapon*>(equipment);
  if (weapon == nullptr) {
    engine::Debug::LogErrorFormat("Attack {0}: equipment \"{1}\" is no weapon, so it has no fire rate",
                                  ShownInLog(skillName), ShownInLog(equipmentName));
    // Infinity is the mark for "no use possible"; StartAttack turns it into a count of zero.
    return std::numeric_limits<float>::infinity();
  }
  // The document is refused at load for such a rate; a weapon set up in code is caught here.
  if (weapon->weaponConfig.fireRate <= 0) {
    engine::Debug::LogErrorFormat("Attack {0}: equipment \"{1}\" has fire rate {2}, not above 0: no use is made",
                                  ShownInLog(skillName), ShownInLog(equipmentName), weapon->weaponConfig.fireRate);
    return std::numeric_limits<float>::infinity();
  }
  // A fireRate of 4 gives 0.25 seconds.
  return 1.f / static_cast<float>(weapon->weaponConfig.fireRate);
}

bool Attack::StartAttack() {
  // An end still pending from the previous attack would otherwise stop this one midway.
  CancelEnd();
  EquipmentController* controller = _equipmentController.get();
  _currentEquipment = controller != nullptr ? controller->SelectEquipment(equipmentName) : nullptr;
  if (_currentEquipment) _currentEquipment->SetPlacement();
  const auto* weapon = dynamic_cast<const Weapon*>(_currentEquipment.get());
  if (weapon == nullptr) {
    engine::Debug::LogErrorFormat("Attack {0} can't start: its equipment \"{1}\" is {2}", ShownInLog(skillName),
                                  ShownInLog(equipmentName), _currentEquipment ? "no weapon" : "missing");
    OnDeactivateSkill();
    return false;
  }
  _weaponAttackCd = GetWeaponAttackCd(_currentEquipment.get());
  // With zero uses the action still starts, and the next UpdateSkill ends it, because _complete is
  // false.
  _attacksLeft = std::isfinite(_weaponAttackCd) ? weapon->weaponConfig.fireQueue : 0;
  _prepareTime = prepareDelay;
  _complete = false;
  _isAttackNow = true;
  return true;
}

void Attack::DoAttack() { StartAttack(); }

void Attack::OnRecoil() {
  if (IKHandler* ik = _ikHandler.get()) ik->Recoil();
}

void Attack::Init() { Action::Init(); }

bool Attack::InitFromSharedKeys() {
  SkillConfig config = Config();
  ReadPriority(config);
  ReadCullDown(config);
  ReadEquipment(config);
  ReadAlert(config);
  if (!config.ok()) return false;
  Attack::Init();
  return true;
}

void Attack::InitEquipment() {
  Action::InitEquipment();
  // Drops the earlier listener first, so a repeated set-up does not pass each recoil on twice. The
  // early returns below then leave no listener behind.
  StopRecoil();
  EquipmentController* controller = _equipmentController.get();
  if (controller == nullptr || !_ikHandler) return;
  auto* weapon = dynamic_cast<Weapon*>(controller->GetEquipment(equipmentName));
  if (weapon == nullptr) return;
  _recoilWeapon = weapon;
  // The listener captures this, so it must be removed before the attack goes away; OnDestroy does
  // that.
  _recoilListener = weapon->onRecoil.Add([this] { OnRecoil(); });
}

void Attack::UpdateSkill() {
  if (!_isInitialized) return;  // a set-up that stopped never makes the attack ready
  const float dt = engine::Time::deltaTime();
  // The cooldown advances only between actions, and readiness needs strictly more than
  // cullDownTime.
  if (!activeNow) {
    _cdTime += dt;
    isReady = _cdTime > cullDownTime;
  }
  if (_attacksLeft > 0) {
    _prepareTime += dt;
    if (_prepareTime > prepareDelay) {
      // Waiting and using fall in different frames, so the interval is a minimum. With 0.25 s and
      // frames of 0.1 s, _attackCd goes from 0 to 0.1, 0.2 and 0.3, and the fourth frame makes the
      // use.
      if (_attackCd < _weaponAttackCd) {
        _attackCd += dt;
      } else {
        // Without a controller the use is still counted off, so the action comes to its end.
        if (EquipmentController* controller = _equipmentController.get()) controller->Use(equipmentName);
        _attackCd = 0.f;
        _attacksLeft -= 1;
      }
    }
  } else if (!_complete) {
    // Reached on the frame after the last use; _complete keeps later frames from ending the action
    // again.
    OnDeactivateSkill();
    _complete = true;
  }
}

void Attack::OnDeactivateSkill() {
  // An action ended early (the unit parked, or stopped from outside) drops its uses left, so a
  // reused unit does not fire them off outside an action.
  _attacksLeft = 0;
  _complete = true;
  CancelEnd();
  Skill::OnDeactivateSkill();
  _isAttackNow = false;
}

void Attack::OnDestroy() { StopRecoil(); }

void Attack::OnDisable() {
  Skill::OnDisable();
  if (!_isInitialized || _ownTimer) isReady = false;
  _found.ai = nullptr;  // the next life finds it again
}

void Attack::StopRecoil() {
  // The weapon may already be destroyed, in which case there is nothing to unsubscribe from.
  // Clearing both fields makes a second call harmless.
  if (Weapon* weapon = _recoilWeapon.get()) weapon->onRecoil.Remove(_recoilListener);
  _recoilWeapon = nullptr;
  _recoilListener = 0;
}

engine::Vector3 Attack::AITargetPos() {
  UnitAI* ai = _found.ai.get();
  if (ai == nullptr) {
    Unit* owner = unit();
    ai = owner != nullptr ? owner->unitAI() : nullptr;
    if (ai != nullptr) _found.ai = ai;
  }
  return ai != nullptr ? ai->targetPos : engine::Vector3{0.f};
}

// A target exactly at the given distance counts.
bool Attack::TargetAtLeast(float metres) { return glm::distance(transform()->position(), AITargetPos()) >= metres; }

void Attack::DropAimWeight() {
  if (IKHandler* ik = _ikHandler.get()) ik->SetTargetMainWeight(0.f);
}

void Attack::EndLater(float seconds) {
  CancelEnd();
  // An inactive object gets no routine, so no end is pending for it.
  if (!gameObject()->activeInHierarchy()) return;
  _pendingEnd = StartRoutine(EndAfter(seconds));
  _endPending = true;
}

void Attack::CancelEnd() {
  if (_endPending) StopRoutine(_pendingEnd);
  _endPending = false;
}

engine::Routine Attack::EndAfter(float seconds) {
  co_await engine::WaitForSeconds{seconds};
  // Cleared before the action ends: OnDeactivateSkill calls CancelEnd, which would otherwise stop
  // the very routine that is running.
  _endPending = false;
  OnDeactivateSkill();
}

int Attack::IgnoreLayers() { return engine::LayerMasks::kUnitAttack; }

}  // namespace UniUnit
