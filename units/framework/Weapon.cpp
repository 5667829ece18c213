/*
 * Holds what weapons share: the emitter point, reading settings from the unit's document, looking
 * up projectile and explosion templates, and the melee hit. Init prepares the emitter, and the key
 * readers fill weaponConfig, which MeleePass and Strike then use. Owner, animator and hands are
 * looked up through the unit at each use, and helpers cope with their absence.
 */
#include "units/framework/Weapon.h"

#include <cmath>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Routine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "units/Damageable.h"
#include "units/framework/Projectiles.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitItem.h"
#include "units/framework/Weapons.h"

namespace UniUnit {

namespace {

constexpr const char* kAutoEmitterName = "Emitter(auto-created)";

// Only a pointer to the event is held, so the event must outlive the wait.
engine::Routine RaiseAfter(float seconds, engine::Event<>* done) {
  co_await engine::WaitForSeconds{seconds};
  done->Invoke();
}

}  // namespace

void Weapon::Init(Unit* unit, const nlohmann::json* config) {
  Equipment::Init(unit, config);
  SetEmitter();
}

void Weapon::Block() {
  if (UnitAnimationController* animator = animation()) animator->Defence(true);
}

void Weapon::Unblock() {
  if (UnitAnimationController* animator = animation()) animator->Defence(false);
}

// Creates the emitter on demand as a child of the weapon; later calls return the same one until
// its reference becomes empty.
engine::Transform* Weapon::emitter() {
  if (!_emitter) {
    engine::GameObject* made = engine::GameObject::Create(kAutoEmitterName);
    made->transform()->SetParent(transform(), true);
    made->transform()->SetLocalEulerAngles({90.f, 0.f, 0.f});
    _emitter = made->transform();
  }
  return _emitter.get();
}

void Weapon::SetEmitter() { SetEmitterPos(transform()->position()); }

// A BulletEmitter marker among the children wins, and pos is then ignored. Without one, the
// created emitter is moved to pos.
void Weapon::SetEmitterPos(engine::Vector3 pos) {
  if (auto* marker = GetComponentInChildren<BulletEmitter>()) {
    _emitter = marker->transform();
    return;
  }
  emitter()->SetPosition(pos);
}

void Weapon::RemapReferences(const engine::ObjectRemap& map) {
  Equipment::RemapReferences(map);
  map.Remap(_emitter);
  map.Remap(weaponConfig.bulletTemplate);
}

// Falls back to the object's name when the unit has none, and to an empty name without an owner,
// so it can be used in any error line.
std::string Weapon::Describe() const {
  const Unit* owner = _unit.get();
  std::string unitName;
  if (owner != nullptr) unitName = owner->unitName().empty() ? owner->gameObject()->name() : owner->unitName();
  return engine::Format("Unit \"{0}\" equipment \"{1}\"", unitName, nameId);
}

// Reads the keys in list order and stops at the first fault. Fields before it keep their new
// values, the faulty one and those after it their old ones: if "damage" is missing in
// ReadMeleeKeys, both distances are already set while fire rate and the rest are untouched.
bool Weapon::ReadKeys(const nlohmann::json* config, std::initializer_list<Key> keys) {
  if (config == nullptr || !config->is_object()) {
    engine::Debug::LogError(Describe() + ": no entry in the unit's document; the weapon keeps its defaults", this);
    return false;
  }
  for (const Key& key : keys) {
    auto it = config->find(key.name);
    const char* fault = nullptr;
    if (it == config->end()) {
      fault = "is missing";
    } else if (auto* number = std::get_if<float*>(&key.field)) {
      auto value = engine::JsonUtility::NumberInRange<float>(*it);
      if (value) {
        **number = *value;
      } else {
        fault = "is not a usable number";
      }
    } else if (auto* whole = std::get_if<int*>(&key.field)) {
      auto value = engine::JsonUtility::NumberInRange<int>(*it);
      if (value) {
        **whole = *value;
      } else {
        fault = "is not a usable whole number";
      }
    } else if (auto* flag = std::get_if<bool*>(&key.field)) {
      if (it->is_boolean()) {
        **flag = it->get<bool>();
      } else {
        fault = "is not true or false";
      }
    } else if (auto* text = std::get_if<std::string*>(&key.field)) {
      if (it->is_string()) {
        **text = it->get<std::string>();
      } else {
        fault = "is not a text";
      }
    }
    if (fault != nullptr) {
      engine::Debug::LogError(
          engine::Format("{0}: key \"{1}\" {2}; the rest of its set-up is skipped", Describe(), key.name, fault), this);
      return false;
    }
  }
  return true;
}

bool Weapon::ReadMeleeKeys(const nlohmann::json* config) {
  WeaponConfig& c = weaponConfig;
  return ReadKeys(config, {{"min_attack_dist", &c.minDistance},
                           {"max_attack_dist", &c.maxDistance},
                           {"damage", &c.damage},
                           {"fire_rate", &c.fireRate},
                           {"fire_queue", &c.fireQueue},
                           {"force", &c.force},
                           {"damage_radius", &c.damageRadius}});
}

// No owner, no common data, no list and an unknown name all end in the same error line and null,
// so callers have one case to handle.
engine::GameObject* Weapon::LookUpTemplate(const std::string& templateName, bool bullet) const {
  const Unit* owner = _unit.get();
  const UnitCommonData* data = owner != nullptr ? owner->unitCommonData.get() : nullptr;
  engine::GameObject* found = nullptr;
  if (data != nullptr) {
    if (bullet && data->unitBulletList) found = data->unitBulletList->GetBullet(templateName);
    if (!bullet && data->unitExplosionList) found = data->unitExplosionList->GetExplosion(templateName);
  }
  if (found == nullptr) {
    engine::Debug::LogError(
        engine::Format("{0}: {1} \"{2}\" is not in the unit's {3} list; the weapon does nothing "
                       "on use",
                       Describe(), bullet ? "projectile" : "explosion", templateName, bullet ? "bullet" : "explosion"),
        this);
  }
  return found;
}

// Prefers the receiver the unit already knows and searches the unit's own object only when there
// is none.
Damageable* Weapon::ownReceiver() const {
  Unit* owner = _unit.get();
  if (owner == nullptr) return nullptr;
  if (Damageable* receiver = owner->damageable()) return receiver;
  return owner->GetComponent<Damageable>();
}

bool Weapon::dealsDamage() const { return DealsDamageHere(_unit.get()); }

UnitAnimationController* Weapon::animation() const {
  Unit* owner = _unit.get();
  return owner != nullptr ? owner->animationController() : nullptr;
}

engine::Transform* Weapon::animationRoot() const {
  UnitAnimationController* animator = animation();
  return animator != nullptr ? animator->transform() : transform();
}

// Uses the midpoint: hands at x 0 and x 1 put the emitter at x 0.5. With either hand missing the
// emitter stays where it is.
void Weapon::EmitterBetweenHands() {
  Unit* owner = _unit.get();
  if (owner == nullptr) return;
  UnitItemPlacement* left = owner->GetPlacement("LEFT_HAND");
  UnitItemPlacement* right = owner->GetPlacement("RIGHT_HAND");
  if (left == nullptr || right == nullptr) return;
  SetEmitterPos((left->transform()->position() + right->transform()->position()) * 0.5f);
}

// The check sits here, so a peer that deals no damage can still run a whole melee pass without
// hurting anyone.
void Weapon::Strike(Damageable& target, engine::Vector3 force) const {
  if (!dealsDamage()) return;
  target.ApplyDamage(weaponConfig.damage, force, false, 1.f, false, std::string());
}

// Centres on the animation root, while the push follows the emitter's forward direction and is the
// same for every target. Returns how many receivers were reached, also on a peer where Strike
// applies no damage.
int Weapon::MeleePass() {
  if (!_emitter) _emitter = animationRoot();
  const engine::Vector3 push = _emitter->forward() * weaponConfig.force;
  Damageable* own = ownReceiver();
  const std::vector<engine::Ref<Damageable>> hurt =
      ReceiversAround(animationRoot()->position(), weaponConfig.damageRadius,
                      [own](const Damageable& receiver) { return own == nullptr || receiver.Side != own->Side; });
  int count = 0;
  for (const engine::Ref<Damageable>& receiver : hurt) {
    // An earlier strike in this loop may have destroyed a later target, so each reference is
    // resolved just before use; with three found and one gone, the count is 2.
    if (Damageable* target = receiver.get()) {
      Strike(*target, push);
      ++count;
    }
  }
  return count;
}

// Raises the event one second later through a routine on this weapon. On an inactive object
// nothing is scheduled, so the caller must not count on the event coming.
void Weapon::RaiseLater(engine::Event<>& done) {
  if (!gameObject()->activeInHierarchy()) return;
  StartRoutine(RaiseAfter(1.f, &done));
}

}  // namespace UniUnit
