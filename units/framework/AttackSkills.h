#pragma once
// The attack skills of a component unit, and the alert that marks an attack's start. Each is told
// at its class; the AI tells a ram or a kamikaze by its class.

#include <string>

#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "units/framework/Attack.h"
#include "units/framework/Skill.h"

namespace engine {
class GameObject;
}

namespace UniUnit {

class Weapon;
class ThrowingObject;
class ShockWave;
class Explosion;
class UnitHPBarViewController;

// Blows in consecutive steps, no wait between them.
class Melee : public Attack {
 public:
  void Init() override;
  void DoAttack() override;
  float GetWeaponAttackCd(Equipment* /*equipment*/) override { return 0.f; }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

// Shots with an aiming sweep across the attack sector: while the attack runs the aim swings
// rotateSpeed / 10 degrees a step, turning back beyond half the sector on either side.
class Shooting : public Attack {
 public:
  float attackSectorAngle = 30.f;
  float rotateSpeed = 10.f;
  void Init() override;
  void UpdateSkill() override;
  virtual void AttackSector();
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

  float curAngle() const { return _curAngle; }

 protected:
  float _curAngle = 0.f;
  bool _turnRight = true;
};

// One throw; ready only when the target is at least minAttackDistance away. Ends 1 s after the
// thrown object reports that the throw is done.
class Throw : public Attack {
 public:
  float minAttackDistance = 10.f;
  bool CheckAttackDistance();
  // The thrown object's completion.
  void OnComplete();
  void Init() override;
  void UpdateSkill() override;
  void DoAttack() override;
  void OnDestroy() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  engine::Ref<ThrowingObject> _throwingObject;

 private:
  int _completeListener = 0;
};

// A series of ground shock waves, each wider than the last: the first follows the start, each
// further one the completion of the one before, and the action ends 1 s after the last.
class GroundHit : public Attack {
 public:
  void Init() override;
  void UpdateSkill() override;
  void DoAttack() override;
  void OnDestroy() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  engine::Ref<ShockWave> _shockWave;

 private:
  engine::Routine SingleHit();
  int _completeListener = 0;
};

// A 2 s charge along the direction to the target.
class RamAttack : public Attack {
 public:
  float minAttackDistance = 10.f;
  bool IsRam() const override { return true; }
  bool ReachTarget() const { return _ramTime < 0.f; }
  bool CheckAttackDistance();
  void Init() override;
  void UpdateSkill() override;
  void DoAttack() override;
  void OnActivateSkill() override;
  void OnDeactivateSkill() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  engine::Ref<Weapon> _curWeapon;
  float _ramTime = 0.f;
  float _ramMaxTime = 2.f;
};

// Explodes and finishes its unit once an enemy comes within its detection distance. The server
// looks for enemies every 0.5 s and asks the AI to send the attack to every peer; every peer shows
// the blast, only the server applies its damage and finishes the unit.
class Kamikaze : public Attack {
 public:
  bool IsKamikaze() const override { return true; }
  void CheckEnemies();
  void OnObjectDestroy();
  void Init() override;
  void UpdateSkill() override;
  void DoAttack() override;
  // A unit back from the pool gets a new explosion in place of the one it set off.
  void OnEnable() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

  Explosion* explosion() const { return _explosion.get(); }

 protected:
  float _detectDistance = 0.f;
  float _damageRadius = 0.f;
  float _damage = 0.f;
  float _force = 0.f;
  engine::Ref<Explosion> _explosion;

 private:
  void MakeExplosion();
  bool _armed = false;  // its section was read whole: a broken one never looks for enemies
  engine::Ref<engine::GameObject> _explosionTemplate;
};

// Hurts every enemy around it every cool-down: every peer shows its effect, only the server deals
// the damage.
class DeadlyAura : public Attack {
 public:
  void Init() override;
  void UpdateSkill() override;
  void DoAttack() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

  engine::GameObject* fx() const { return _fx.get(); }

 protected:
  float _damageRadius = 0.f;
  float _damage = 0.f;
  engine::Ref<engine::GameObject> _fx;

 private:
  bool _armed = false;  // its section was read whole: a broken one never pulses
};

// Shows the warning icon above the unit for 1 s.
class AlertAttack : public Skill {
 public:
  virtual void DoAlert();
  void Start() override;
  void OnActivateSkill() override { DoAlert(); }
  // Hides the icon only: the alert raises no completion of its own.
  void OnDeactivateSkill() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  engine::Ref<UnitHPBarViewController> _alertView;
};

}  // namespace UniUnit
