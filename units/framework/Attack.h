#pragma once
// The base of a component unit's attacks: an action that selects its equipment when it starts and
// uses it fireQueue times, 1 / fireRate seconds apart. The AI chooses among the ready ones on the
// server and every peer runs the chosen one; what must happen once per match tests serverMode.

#include "platform/core/Object.h"
#include "units/framework/Action.h"

namespace UniUnit {

class Equipment;

class Attack : public Action {
 public:
  float prepareDelay = 0.f;  // "prepare_delay"

  // Seconds between two uses: 1 / the weapon's fireRate.
  virtual float GetWeaponAttackCd(Equipment* equipment);
  // Starts one attack.
  virtual void DoAttack();
  // The weapon's recoil, passed to the aiming.
  virtual void OnRecoil();

  void Init() override;
  void InitEquipment() override;
  void UpdateSkill() override;
  void OnActivateSkill() override { DoAttack(); }
  void OnDeactivateSkill() override;
  void OnDestroy() override;

  bool isAttackNow() const { return _isAttackNow; }
  Equipment* currentEquipment() const { return _currentEquipment.get(); }

 protected:
  float _attackCd = 0.f;
  int _attacksLeft = 0;
  bool _complete = true;
  float _weaponAttackCd = 1.f;
  float _prepareTime = 0.f;
  bool _isAttackNow = false;
  engine::Ref<Equipment> _currentEquipment;
};

}  // namespace UniUnit
