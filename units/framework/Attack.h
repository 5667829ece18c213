#pragma once
// The base of a component unit's attacks: an action that selects its equipment when it starts and
// uses it fireQueue times, 1 / fireRate seconds apart. The AI chooses among the ready ones on the
// server and every peer runs the chosen one; what must happen once per match tests serverMode.

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "units/framework/Action.h"

namespace UniUnit {

class Equipment;
class UnitAI;
class Weapon;

class Attack : public Action {
 public:
  float prepareDelay = 0.f;  // "prepare_delay"

  // Seconds between two uses: 1 / the weapon's fireRate. Equipment that is no weapon, or a rate
  // that is not above 0, is an error line and gives infinity: such an attack makes no use.
  virtual float GetWeaponAttackCd(Equipment* equipment);
  // Starts one attack.
  virtual void DoAttack();
  // The ram and the kamikaze strike with the unit itself, whatever it holds.
  virtual bool IsRam() const { return false; }
  virtual bool IsKamikaze() const { return false; }
  // The weapon's recoil, passed to the aiming.
  virtual void OnRecoil();

  // The common set-up, then InitEquipment.
  void Init() override;
  // Also passes the weapon's recoil to the aiming, when both exist.
  void InitEquipment() override;
  // Uses the equipment step by step until the action's uses are done, then ends it.
  void UpdateSkill() override;
  void OnActivateSkill() override { DoAttack(); }
  void OnDeactivateSkill() override;
  void OnDestroy() override;
  // Parking leaves the attack ready, unless its set-up stopped or it runs on its own timer.
  void OnDisable() override;

  bool isAttackNow() const { return _isAttackNow; }
  Equipment* currentEquipment() const { return _currentEquipment.get(); }
  int attacksLeft() const { return _attacksLeft; }

 protected:
  // The attack start shared by the attacks that use a weapon: selects and places the equipment
  // and sets the action's uses. False (with an error line, the action ended) when the equipment
  // is missing or no weapon: such an attack can't start.
  bool StartAttack();
  // Reads "priority", "culldown", "equipment" and "alert", then the set-up of an attack; false when
  // a key stopped it.
  bool InitFromSharedKeys();
  // The AI's synchronised target point; zero without an AI.
  engine::Vector3 AITargetPos();
  // The AI's target point is at least `metres` from the skill.
  bool TargetAtLeast(float metres);
  // The aiming's main weight to 0, when the unit aims.
  void DropAimWeight();
  // Ends the action `seconds` from now, through a frame-stepped routine; a new attack start
  // cancels a pending end, so it can't cut the new action short.
  void EndLater(float seconds);
  // Every layer but the enemies' bodies.
  static int IgnoreLayers();

  float _attackCd = 0.f;
  int _attacksLeft = 0;
  bool _complete = true;
  float _weaponAttackCd = 1.f;
  float _prepareTime = 0.f;
  bool _isAttackNow = false;
  engine::Ref<Equipment> _currentEquipment;
  // Runs on its own timer and is never chosen by the AI (kamikaze, aura): never ready.
  bool _ownTimer = false;

 private:
  void StopRecoil();
  void CancelEnd();
  engine::Routine EndAfter(float seconds);

  // The unit's AI, found on first use and kept until it is destroyed or the unit is parked; a
  // copy starts without it, so that a clone finds its own.
  struct FoundAI {
    engine::Ref<UnitAI> ai;
    FoundAI() = default;
    FoundAI(const FoundAI& /*other*/) {}
    FoundAI& operator=(const FoundAI& /*other*/) {
      ai = nullptr;
      return *this;
    }
  };

  FoundAI _found;
  engine::Ref<Weapon> _recoilWeapon;
  int _recoilListener = 0;
  engine::RoutineHandle _pendingEnd;
  bool _endPending = false;
};

}  // namespace UniUnit
