/*
 * Spawns child units around a unit on a cool-down while an enemy is near, and limits how many it
 * keeps. On the server UpdateSkill runs the timer; a spawned child enters the list and gets a
 * watch, and going over the limit finishes the oldest. The watch holds the subscriptions through
 * which the child's death takes it off the list again, so the list and the watches have to change
 * together. If the settings ask for it, the owner's death stops the spawning and finishes the
 * children.
 */
#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "units/Damageable.h"
#include "units/framework/LifeSkills.h"
#include "units/framework/LifeSkillsSupport.h"
#include "units/framework/UniUnitLogger.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitHealthController.h"
#include "units/framework/UnitType.h"

namespace UniUnit {

// Settings and spawner are copied, but the children, their watches and the OnDead subscription
// stay with the source, so a copy does not kill children it did not spawn.
Generation::Generation(const Generation& other)
    : Skill(other),
      objectName(other.objectName),
      _spawner(other._spawner),
      _spawnRadMin(other._spawnRadMin),
      _spawnRadMax(other._spawnRadMax),
      _spawnedUnitsMaxCount(other._spawnedUnitsMaxCount),
      _killAllChildAtDeath(other._killAllChildAtDeath),
      _activateDistance(other._activateDistance),
      _canGenerate(other._canGenerate) {}

void Generation::Init() {
  activeNow = false;
  _cdTime = cullDownTime;
  _isInitialized = true;
  isReady = false;

  SkillConfig config = Config();
  ReadCullDown(config);
  // One key gives both radii: a configured generator spawns at exactly that distance.
  config.Read("spawn_radius_min", _spawnRadMin);
  config.Read("spawn_radius_min", _spawnRadMax);
  config.Read("activate_distance", _activateDistance);
  config.Read("max_count", _spawnedUnitsMaxCount);
  config.Read("kill_all_at_death", _killAllChildAtDeath);
  config.Read("unit_name", objectName);
  // An error in the settings ends the set-up here, before the spawner is looked up and the owner's
  // death is subscribed to.
  if (!config.ok()) return;

  if (_spawnedUnitsMaxCount < 1) {
    // Keeping none would finish every unit as it is spawned, at every cool-down.
    config.Reject("max_count", engine::Format("is {0}, not 1 or more", _spawnedUnitsMaxCount));
    _spawner = nullptr;
    return;
  }
  Unit* owner = unit();
  const SpawnableUnitList* units =
      owner != nullptr && owner->unitCommonData ? owner->unitCommonData->unitList.get() : nullptr;
  _spawner = units != nullptr ? units->GetUnitType(objectName) : nullptr;
  if (!_spawner) {
    engine::Debug::LogWarningFormat(
        "Skill \"{0}\" of unit \"{1}\": \"{2}\" is not in the unit's spawnable unit list; it spawns nothing",
        ShownInLog(skillName), ShownInLog(owner != nullptr ? owner->unitName() : ""), ShownInLog(objectName));
  }
  if (serverMode() && _killAllChildAtDeath && _deadSubscription == 0 && owner != nullptr &&
      owner->healthController() != nullptr) {
    // The controller is remembered so that OnDestroy unsubscribes from the same one. The non-zero
    // id keeps a repeated Init from subscribing again.
    _health = owner->healthController();
    _deadSubscription = _health->OnDead.Add([self = engine::Ref<Generation>(this)](const DamageImpact& impact) {
      if (self) self->OnParentDead(impact);
    });
  }
}

void Generation::UpdateSkill() {
  if (!serverMode()) return;
  _cdTime += engine::Time::deltaTime();
  // The test is strict and the excess is dropped: with a cool-down of 1 and steps of 0.25 counted
  // from 0, the fifth step fires at 1.25 and the timer restarts at 0. It restarts even when no
  // enemy is near, so the next look comes a whole cool-down later.
  if (_cdTime > cullDownTime) {
    _cdTime = 0.f;
    OnActivateSkill();
  }
}

void Generation::OnActivateSkill() {
  if (_canGenerate && IsEnemyInAttackDistance()) Generate();
}

// Without a SearchEnemy component on the same object the answer is no, and nothing is spawned. The
// distance includes height, and an enemy at exactly _activateDistance is still too far.
bool Generation::IsEnemyInAttackDistance() {
  const SearchEnemy* search = GetComponent<SearchEnemy>();
  if (search == nullptr) return false;
  const engine::Vector3 from = transform()->position();
  for (const Damageable* enemy : search->FindEnemies()) {
    if (glm::distance(from, enemy->transform()->position()) < _activateDistance) return true;
  }
  return false;
}

void Generation::Generate() {
  if (!serverMode() || !_spawner) return;
  const float angle = engine::Random::Range(0.f, 360.f) * engine::math::Deg2Rad;
  const float distance = engine::Random::Range(_spawnRadMin, _spawnRadMax);
  // The offset lies in the horizontal plane: with a distance of 3, an angle of 0 gives (0, 0, 3)
  // and 90 degrees gives (3, 0, 0). The height stays the generator's own.
  const engine::Vector3 position =
      transform()->position() + engine::Vector3(distance * std::sin(angle), 0.f, distance * std::cos(angle));
  const engine::Quaternion rotation = engine::math::Euler(0.f, engine::Random::Range(0.f, 360.f), 0.f);
  if (engine::GameObject* child = _spawner->GenerateUnit(position, rotation)) AddObjectToSpawnList(child);
}

void Generation::AddObjectToSpawnList(engine::GameObject* obj) {
  AddChildToList(obj);
  // Destroyed children are dropped before counting, so they take up no room and the front is the
  // oldest one left. With a maximum of 3, the fourth child makes the size 4 and the first is
  // killed.
  PruneDestroyed();
  if (static_cast<int>(_spawnedUnitsList.size()) > _spawnedUnitsMaxCount) KillChild(_spawnedUnitsList.front().get());
}

void Generation::AddChildToList(engine::GameObject* obj) {
  if (obj == nullptr) return;
  _spawnedUnitsList.emplace_back(obj);
  WatchChild(obj);
}

Death* Generation::DeathOf(engine::GameObject* obj) {
  if (obj == nullptr) return nullptr;
  if (Death* death = obj->GetComponent<Death>()) return death;
  // A child unit carries its skills on its scripts root once it has assembled.
  const Unit* child = obj->GetComponent<Unit>();
  return child != nullptr && child->scriptRoot ? child->scriptRoot->GetComponent<Death>() : nullptr;
}

void Generation::WatchChild(engine::GameObject* obj) {
  // An object that is handed out again may still have its old watch; dropping it first keeps one
  // watch per object.
  ForgetChild(obj);
  ChildWatch& watch = _watches.emplace_back();
  watch.child = obj;
  if (Death* death = DeathOf(obj)) {
    HookDeath(watch, *death);
    return;
  }
  Unit* child = obj->GetComponent<Unit>();
  // A unit that has assembled without a death skill keeps a watch with no subscriptions.
  if (child == nullptr || child->Initialized()) return;
  // A child spawned this frame assembles later: its death skill is hooked once it has one.
  watch.loadedSource = child;
  watch.loadedSubscription =
      child->onUnitLoaded.Add([self = engine::Ref<Generation>(this), ref = engine::Ref<engine::GameObject>(obj)] {
        if (!self || !ref) return;
        // The entry is looked up by child rather than captured by reference, because _watches may
        // have grown or shrunk since and moved it.
        for (ChildWatch& pending : self->_watches) {
          if (pending.child != ref) continue;
          if (pending.loadedSource) pending.loadedSource->onUnitLoaded.Remove(pending.loadedSubscription);
          pending.loadedSource = nullptr;
          pending.loadedSubscription = 0;
          if (Death* death = DeathOf(ref.get())) self->HookDeath(pending, *death);
          return;
        }
      });
}

void Generation::HookDeath(ChildWatch& watch, Death& death) {
  watch.death = &death;
  watch.deathSubscription =
      death.onDeath.Add([self = engine::Ref<Generation>(this), ref = engine::Ref<engine::GameObject>(watch.child)] {
        if (self && ref) self->RemoveChildFromList(ref.get());
      });
}

// The subscriptions are removed before the entry is erased, because their ids are kept nowhere
// else and a leftover one would still call this generator.
void Generation::ForgetChild(engine::GameObject* obj) {
  auto it = std::find_if(_watches.begin(), _watches.end(),
                         [obj](const ChildWatch& watch) { return watch.child.get() == obj; });
  if (it == _watches.end()) return;
  if (it->death) it->death->onDeath.Remove(it->deathSubscription);
  if (it->loadedSource) it->loadedSource->onUnitLoaded.Remove(it->loadedSubscription);
  _watches.erase(it);
}

void Generation::PruneDestroyed() {
  std::erase_if(_spawnedUnitsList, [](const engine::Ref<engine::GameObject>& child) { return !child; });
  std::erase_if(_watches, [](const ChildWatch& watch) { return !watch.child; });
}

void Generation::RemoveChildFromList(engine::GameObject* obj) {
  if (obj == nullptr) return;
  auto it = std::find_if(_spawnedUnitsList.begin(), _spawnedUnitsList.end(),
                         [obj](const engine::Ref<engine::GameObject>& child) { return child.get() == obj; });
  if (it != _spawnedUnitsList.end()) _spawnedUnitsList.erase(it);
  ForgetChild(obj);
}

// A child with a death skill is finished through its own health, so its own kind of death can play
// out. One without is taken off the list and handed to the owner for removal at once.
void Generation::KillChild(engine::GameObject* obj) {
  if (obj == nullptr) return;
  if (Death* death = DeathOf(obj)) {
    // It leaves the list when its death is carried out.
    death->FinishHim();
    return;
  }
  RemoveChildFromList(obj);
  if (Unit* owner = unit()) owner->KillChildUnit(obj);
}

void Generation::KillAllChildren() {
  // The copy is needed because a kill can erase entries from _spawnedUnitsList during the walk. It
  // goes from newest to oldest and tests the references again, since one kill may destroy another
  // child.
  const std::vector<engine::Ref<engine::GameObject>> children = _spawnedUnitsList;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (*it) KillChild(it->get());
  }
  UniUnitLogger::Log("killed all children");
}

void Generation::OnParentDead(const DamageImpact& /*impact*/) {
  // Cleared before the killing, so that no activation from then on can add a new child.
  _canGenerate = false;
  KillAllChildren();
}

// A watch whose child is destroyed yields null, and ForgetChild then matches a watch with a null
// child. Each pass therefore erases one entry, and the loop ends.
void Generation::OnDestroy() {
  if (_health && _deadSubscription != 0) _health->OnDead.Remove(_deadSubscription);
  _deadSubscription = 0;
  while (!_watches.empty()) ForgetChild(_watches.back().child.get());
}

Skill* Generation::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Generation>(); }

}  // namespace UniUnit
