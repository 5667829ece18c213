#pragma once
// The rest of a component unit's life as skills: its birth, its death, its block, the units it
// spawns, and whom it fights. The unit starts the birth at the end of its assembly; the AI
// activates the block and the death and asks the search for its enemies.

#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"
#include "units/DamageImpact.h"
#include "units/framework/Action.h"
#include "units/framework/Skill.h"

class Damageable;

namespace engine {
class GameObject;
}

namespace UniUnit {

class UnitType;
class Weapon;

class Born : public Skill {
 public:
  bool inBornNow() const { return _inBornNow; }
  virtual void DoBorn() = 0;
  virtual void SetTargetTransform(engine::Transform* target) = 0;

 protected:
  bool _inBornNow = true;
  engine::Ref<engine::Transform> _targetTransform;
};

// The skin grows from startScale to endScale with an effect.
class BornScale : public Born {
 public:
  float startScale = 0.f;
  float endScale = 1.f;
  void DoBorn() override;
  void SetTargetTransform(engine::Transform* target) override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

class Death : public Skill {
 public:
  engine::Event<> onDeath;  // when the death is carried out
  bool isDead();
  void Die(const DamageImpact& impact);
  void RIP();
  void SendDeath() { onDeath.Invoke(); }
  void SetLifeTime(float time) { _lifeTime = _maxLifeTime = time; }
  void SetImpact(const DamageImpact& impact) { _impact = impact; }
  // Kills the unit through its hit points, whatever its armour.
  void FinishHim();
  virtual void OnRIP() = 0;

 protected:
  engine::Ref<engine::GameObject> _fxObj;
  float _lifeTime = -1.f;
  float _maxLifeTime = -1.f;
  DamageImpact _impact;
};

class Death_Animated : public Death {
 public:
  void OnRIP() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

class Death_FX : public Death {
 public:
  void OnRIP() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

class Death_Ragdolled : public Death {
 public:
  void OnRIP() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

// Blocks with its weapon for durationTime.
class Defence : public Action {
 public:
  virtual void DoDefence();
  bool inBlockNow() const { return _inBlockNow; }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  engine::Ref<Weapon> _weapon;
  bool _inBlockNow = false;
};

// On the server, spawns units of one type around the unit while an enemy is near.
class Generation : public Skill {
 public:
  std::string objectName;  // "unit_name"
  virtual void Generate();
  const std::vector<engine::Ref<engine::GameObject>>& spawnedUnits() const { return _spawnedUnitsList; }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  engine::Ref<UnitType> _spawner;
  std::vector<engine::Ref<engine::GameObject>> _spawnedUnitsList;
};

// Whom the unit may fight: the live receivers of the other sides, best first.
class SearchEnemy : public Skill {
 public:
  // Every live receiver of another side, in registry order; a new list each call.
  std::vector<Damageable*> FindEnemies() const;
  virtual std::vector<Damageable*> GetEnemySortedList() = 0;
  Damageable* ownDamageable() const { return _damageable.get(); }

 protected:
  engine::Ref<Damageable> _damageable;
};

class SearchEnemy_MinHP : public SearchEnemy {
 public:
  std::vector<Damageable*> GetEnemySortedList() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

class SearchEnemy_Nearest : public SearchEnemy {
 public:
  std::vector<Damageable*> GetEnemySortedList() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

}  // namespace UniUnit
