#pragma once
// The attack skills of a component unit, and the alert that marks an attack's start. Each is told
// at its class; the AI tells a ram or a kamikaze by its class.

#include "platform/core/Object.h"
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
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

// Shots with an aiming sweep across the attack sector.
class Shooting : public Attack {
 public:
  float attackSectorAngle = 30.f;
  float rotateSpeed = 10.f;
  virtual void AttackSector();
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  float _curAngle = 0.f;
  bool _turnRight = true;
};

// One throw; ready only when the target is at least minAttackDistance away.
class Throw : public Attack {
 public:
  float minAttackDistance = 10.f;
  bool CheckAttackDistance();
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  engine::Ref<ThrowingObject> _throwingObject;
};

// A series of ground shock waves, each wider than the last.
class GroundHit : public Attack {
 public:
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  engine::Ref<ShockWave> _shockWave;
};

// A 2 s charge along the direction to the target.
class RamAttack : public Attack {
 public:
  float minAttackDistance = 10.f;
  bool ReachTarget() const { return _ramTime < 0.f; }
  bool CheckAttackDistance();
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  engine::Ref<Weapon> _curWeapon;
  float _ramTime = 0.f;
  float _ramMaxTime = 2.f;
};

// Explodes and finishes its unit once an enemy comes within its detection distance.
class Kamikaze : public Attack {
 public:
  void CheckEnemies();
  void OnObjectDestroy();
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  float _detectDistance = 0.f;
  float _damageRadius = 0.f;
  float _damage = 0.f;
  float _force = 0.f;
  engine::Ref<Explosion> _explosion;
};

// Hurts every enemy around it every cool-down.
class DeadlyAura : public Attack {
 public:
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  float _damageRadius = 0.f;
  float _damage = 0.f;
  engine::Ref<engine::GameObject> _fx;
};

// Shows the warning icon above the unit for 1 s.
class AlertAttack : public Skill {
 public:
  virtual void DoAlert();
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  engine::Ref<UnitHPBarViewController> _alertView;
};

}  // namespace UniUnit
