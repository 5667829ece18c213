#pragma once
// The rest of a component unit's life as skills: its birth, its death, its block, the units it
// spawns, and whom it fights. The unit starts the birth at the end of its assembly; the AI
// activates the block and the death and asks the search for its enemies.

#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"
#include "platform/tween/Easing.h"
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
class UnitHealthController;

// Installs the birth skill into the unit's assembly (Unit::SetBirthSkillHooks): the unit aims it
// at its skin and starts it, and reads inBornNow through it. Called once at the program's start.
void RegisterLifeSkills();

class Born : public Skill {
 public:
  bool inBornNow() const { return _inBornNow; }
  virtual void DoBorn() = 0;
  virtual void SetTargetTransform(engine::Transform* target) = 0;

  void Init() override { Skill::Init(); }
  // The birth's end: "Born end", no longer born. No common end: nobody waits for a birth.
  void OnDeactivateSkill() override;

 protected:
  bool _inBornNow = true;
  engine::Ref<engine::Transform> _targetTransform;
};

// The skin grows from startScale to endScale with an effect. Only the assembly gives the body,
// so a unit that comes back from the pool grows no second time.
class BornScale : public Born {
 public:
  float startScale = 0.f;                                  // "start_scale"
  float endScale = 1.f;                                    // "end_scale"
  engine::EaseType easingType = engine::EaseType::linear;  // "easing_type"

  // Reads "duration", "start_scale", "end_scale", "easing_type", "fx_name", then the common
  // set-up. A set-up that stops ends the birth at once: no growth, and the unit is not held
  // in its birth.
  void Init() override;
  void UpdateSkill() override;
  void OnActivateSkill() override {}
  void DoBorn() override;
  void SetTargetTransform(engine::Transform* target) override;
  bool canBorn() const { return _canBorn; }
  float startDelay() const { return _startDelay; }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  bool _canBorn = false;  // a body was given and it has not started to grow
  engine::Ref<engine::GameObject> _fxObj;
  float _startDelay = 0.5f;
};

class Death : public Skill {
 public:
  Death() = default;
  // A copy has the same values and life time but no listeners, no health hooked and no hit.
  Death(const Death& other);

  engine::Event<> onDeath;  // when the death is carried out
  bool isDead();
  // The health's death announcement: keeps the killing hit; carries the death out only for a
  // unit still alive (the AI does it otherwise).
  void Die(const DamageImpact& impact);
  void RIP();
  void SendDeath() { onDeath.Invoke(); }
  // Arms the life timer: the death is carried out once `time` seconds have passed.
  void SetLifeTime(float time) {
    _lifeTime = _maxLifeTime = time;
    _lifeTimerFired = false;
    Wake();
  }
  void SetImpact(const DamageImpact& impact) { _impact = impact; }
  // Kills the unit through its hit points, whatever its armour.
  void FinishHim();
  virtual void OnRIP() = 0;

  float lifeTime() const { return _lifeTime; }
  float maxLifeTime() const { return _maxLifeTime; }
  const DamageImpact& impact() const { return _impact; }

  // The common set-up, Die on the health's death, then the section's keys (ReadKeys).
  void Init() override;
  // Only the life timer: it fires once, then stays disarmed until the unit is parked.
  void UpdateSkill() override;
  void OnActivateSkill() override;
  void OnDeactivateSkill() override {}
  // Parking gives the next life the whole life time again.
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // The optional "life_time"; each kind adds its own keys after it.
  virtual void ReadKeys(SkillConfig& config);

  engine::Ref<engine::GameObject> _fxObj;
  float _lifeTime = -1.f;
  float _maxLifeTime = -1.f;
  bool _lifeTimerFired = false;
  DamageImpact _impact;
  engine::Ref<UnitHealthController> _health;
  int _deadSubscription = 0;
};

// The death animation.
class Death_Animated : public Death {
 public:
  void OnRIP() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

// An effect a metre above the body; the server removes the unit from the match.
class Death_FX : public Death {
 public:
  void OnRIP() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  // "life_time" (optional), then "fx_name".
  void ReadKeys(SkillConfig& config) override;
};

// The ragdoll, thrown by the killing hit; its colliders go off once it has settled, 3 s later.
class Death_Ragdolled : public Death {
 public:
  static constexpr float kSettleSeconds = 3.f;
  Death_Ragdolled() = default;
  // A copy settles no ragdoll of the original's.
  Death_Ragdolled(const Death_Ragdolled& other) : Death(other) {}
  void OnRIP() override;
  // A parked unit's settling ragdoll is left alone: its reset made it whole.
  void OnDisable() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 private:
  engine::Ref<engine::Component> _settleOwner;
  engine::RoutineHandle _settle;
};

// Blocks with its weapon for durationTime. Without a weapon of that name it still runs its
// duration (the AI waits for its end) but blocks nothing.
class Defence : public Action {
 public:
  Defence() = default;
  // A copy does not block.
  Defence(const Defence& other) : Action(other), _warnedNoWeapon(other._warnedNoWeapon) {}

  // Reads "priority", "culldown", "duration", "equipment", then the action's set-up.
  void Init() override;
  void OnActivateSkill() override;
  void OnDeactivateSkill() override;
  virtual void DoDefence();
  bool inBlockNow() const { return _inBlockNow; }
  Weapon* blockingWeapon() const { return _weapon.get(); }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  engine::Ref<Weapon> _weapon;
  bool _inBlockNow = false;
  bool _warnedNoWeapon = false;
};

// On the server, spawns units of one type around the unit while an enemy is near.
class Generation : public Skill {
 public:
  Generation() = default;
  // A copy spawns the same way but counts none of the original's units and hooks no health.
  Generation(const Generation& other);

  std::string objectName;  // "unit_name"
  virtual void Generate();
  // The spawned units still counted, oldest first.
  const std::vector<engine::Ref<engine::GameObject>>& spawnedUnits() const { return _spawnedUnitsList; }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

  // Reads "culldown", "spawn_radius_min" (both radii), "activate_distance", "max_count",
  // "kill_all_at_death", "unit_name"; finds the type to spawn.
  void Init() override;
  // Server: a check, and maybe a spawn, every cullDownTime seconds.
  void UpdateSkill() override;
  void OnActivateSkill() override;
  void OnDeactivateSkill() override {}
  void OnDestroy() override;

  void AddObjectToSpawnList(engine::GameObject* obj);
  void AddChildToList(engine::GameObject* obj);
  void RemoveChildFromList(engine::GameObject* obj);
  void KillChild(engine::GameObject* obj);
  void KillAllChildren();
  void OnParentDead(const DamageImpact& impact);
  bool IsEnemyInAttackDistance();

  float spawnRadMin() const { return _spawnRadMin; }
  float spawnRadMax() const { return _spawnRadMax; }
  int spawnedUnitsMaxCount() const { return _spawnedUnitsMaxCount; }
  bool killAllChildAtDeath() const { return _killAllChildAtDeath; }
  float activateDistance() const { return _activateDistance; }
  bool canGenerate() const { return _canGenerate; }
  UnitType* spawner() const { return _spawner.get(); }

 protected:
  struct ChildWatch {
    engine::Ref<engine::GameObject> child;
    engine::Ref<Death> death;
    int deathSubscription = 0;
    engine::Ref<Unit> loadedSource;  // the child's unit while it assembles
    int loadedSubscription = 0;
  };

  // The child's death skill, on its scripts root once it has assembled.
  static Death* DeathOf(engine::GameObject* obj);
  // Hooks RemoveChildFromList to the child's death, now or once the child has assembled.
  void WatchChild(engine::GameObject* obj);
  void HookDeath(ChildWatch& watch, Death& death);
  void ForgetChild(engine::GameObject* obj);
  void PruneDestroyed();

  engine::Ref<UnitType> _spawner;
  float _spawnRadMin = 5.f;
  float _spawnRadMax = 10.f;
  std::vector<engine::Ref<engine::GameObject>> _spawnedUnitsList;
  int _spawnedUnitsMaxCount = 1;
  bool _killAllChildAtDeath = false;
  float _activateDistance = std::numeric_limits<float>::max();
  bool _canGenerate = true;
  std::vector<ChildWatch> _watches;
  engine::Ref<UnitHealthController> _health;
  int _deadSubscription = 0;
};

// Whom the unit may fight: the live receivers of the other sides, best first.
class SearchEnemy : public Skill {
 public:
  // Every live receiver of another side, in registry order; a new list each call. None while
  // the unit has no receiver of its own to tell its side.
  std::vector<Damageable*> FindEnemies() const;
  std::vector<Damageable*> enemyList() const { return FindEnemies(); }
  virtual std::vector<Damageable*> GetEnemySortedList() = 0;
  Damageable* ownDamageable() const { return _damageable.get(); }

  void Awake() override;
  void Init() override;
  void OnActivateSkill() override {}
  void OnDeactivateSkill() override {}

 protected:
  // Exchange sort by `key`, the lower first: equal keys do not keep their order.
  template <class Key>
  static void ExchangeSort(std::vector<Damageable*>& list, Key key);

  engine::Ref<Damageable> _damageable;
};

// The weakest first, by health plus armour.
class SearchEnemy_MinHP : public SearchEnemy {
 public:
  std::vector<Damageable*> GetEnemySortedList() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

// The nearest first.
class SearchEnemy_Nearest : public SearchEnemy {
 public:
  std::vector<Damageable*> GetEnemySortedList() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

template <class Key>
void SearchEnemy::ExchangeSort(std::vector<Damageable*>& list, Key key) {
  if (list.size() < 2) return;
  // Each key once, swapped along with its enemy: the comparisons only read them.
  std::vector<decltype(key(list.front()))> keys;
  keys.reserve(list.size());
  for (Damageable* enemy : list) keys.push_back(key(enemy));
  for (std::size_t i = 0; i < list.size(); ++i) {
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      if (keys[i] > keys[j]) {
        std::swap(list[i], list[j]);
        std::swap(keys[i], keys[j]);
      }
    }
  }
}

}  // namespace UniUnit
