#pragma once
// The base of a component unit's weapons: a piece of equipment with a configuration read from its
// entry of the unit's document, an emitter it acts from, and the events its skills listen to.
// Every peer runs a weapon's use for its effects; only the peer that runs the unit as server
// applies the damage, so a hit lands once per match and a client credits nobody.

#include <functional>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"
#include "units/framework/Equipment.h"

class Damageable;

namespace engine {
class GameObject;
}

namespace UniUnit {

class UnitAnimationController;

struct WeaponConfig {
  float minDistance = 0.f;   // "min_attack_dist": the attack is chosen from this distance on
  float maxDistance = 10.f;  // "max_attack_dist": and below this one; a gun's ray reaches 5 m further
  int fireRate = 1;          // "fire_rate": uses per second; refused at load when not above 0
  int fireQueue = 1;         // "fire_queue": uses per attack (waves of a shock wave)
  float spread = 0.f;        // "spread": kept only
  float damage = 1.f;        // "damage": one hit, before the match coefficients
  float damageRadius = 0.f;  // "damage_radius"
  float force = 1.f;         // "force": push multiplier
  engine::Ref<engine::GameObject> bulletTemplate;  // projectile or explosion template
  float bulletSpeed = 1.f;                         // "bullet_speed"
};

class Weapon : public Equipment {
 public:
  using Alert = std::function<void()>;

  Weapon* AsWeapon() override { return this; }

  engine::Event<> onGet;
  engine::Event<> onUse;
  engine::Event<> onStopUse;
  engine::Event<> onHit;
  engine::Event<> onRecoil;  // the attacks pass it to the aiming
  WeaponConfig weaponConfig;

  // The equipment's set-up, then SetEmitter; each kind reads its keys after.
  void Init(Unit* unit, const nlohmann::json* config) override;
  void Use() override { onUse.Invoke(); }
  void UnUse() override { onStopUse.Invoke(); }
  // The unit's defence animation on and off.
  virtual void Block();
  virtual void Unblock();
  // The emitter: a BulletEmitter among the weapon's children, else the emitter() moved to the
  // weapon's position (or to `pos`).
  virtual void SetEmitter();
  virtual void SetEmitterPos(engine::Vector3 pos);

  void Recoil() { onRecoil.Invoke(); }
  void SetTargetPos(engine::Vector3 targetPos) { _targetPos = targetPos; }
  engine::Vector3 targetPos() const { return _targetPos; }
  // The emitter, made as a child "Emitter(auto-created)" when the weapon has none: its right axis
  // is the weapon's right axis, its forward axis the weapon's downward one.
  engine::Transform* emitter();

  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  // One key of the weapon's entry and the field it fills.
  struct Key {
    const char* name;
    std::variant<float*, int*, bool*, std::string*> field;
  };
  // Fills the fields from `config` in order. A missing or mistyped key (a number that is not
  // finite, a text that is not one) stops there with one error line naming the unit, the
  // equipment and the key; the fields not reached keep their values. Returns whether all were read.
  bool ReadKeys(const nlohmann::json* config, std::initializer_list<Key> keys);
  // The keys shared by the hand, the thing and the empty hand.
  bool ReadMeleeKeys(const nlohmann::json* config);
  // The projectile (`bullet`) or explosion template of that name in the unit's lists; null, with
  // one error line naming the unit and the name, when the list lacks it.
  engine::GameObject* LookUpTemplate(const std::string& templateName, bool bullet) const;
  // "Unit "{unit}" equipment "{nameId}"", the start of this weapon's log lines.
  std::string Describe() const;

  // The unit's own damage receiver, or null.
  Damageable* ownReceiver() const;
  // Whether this peer applies the damage of this weapon's unit.
  bool dealsDamage() const;
  UnitAnimationController* animation() const;
  // The animation controller's object, where melee blows and shock waves are centred; the weapon
  // itself for a unit without one.
  engine::Transform* animationRoot() const;
  // The emitter moved to the midpoint of the unit's hands, when it has both.
  void EmitterBetweenHands();
  // The hit of a gun, a blow or a touch: this weapon's damage with that push.
  void Strike(Damageable& target, engine::Vector3 force) const;
  // The melee pass of the hand, the thing and the empty hand: every receiver within damageRadius
  // of the animation root, once each, the unit's own side spared. Returns how many it hurt.
  int MeleePass();
  // Raises `done` one second from now (nothing when the weapon is inactive).
  void RaiseLater(engine::Event<>& done);

  engine::Ref<engine::Transform> _emitter;
  engine::Vector3 _targetPos{0.f};
};

}  // namespace UniUnit
