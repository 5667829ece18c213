#pragma once
// The base of a component unit's weapons: a piece of equipment with a configuration read from its
// entry of the unit's document, an emitter it acts from, and the events its skills listen to.
// Every peer runs a weapon's use for its effects; only the peer that runs the unit as server
// applies the damage, so a hit lands once per match and a client credits nobody.

#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"
#include "units/framework/Equipment.h"

namespace engine {
class GameObject;
}

namespace UniUnit {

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

  engine::Event<> onGet;
  engine::Event<> onUse;
  engine::Event<> onStopUse;
  engine::Event<> onHit;
  engine::Event<> onRecoil;  // the attacks pass it to the aiming
  WeaponConfig weaponConfig;

  // The equipment's set-up, then SetEmitter; each kind reads its keys after.
  void Init(Unit* unit, const nlohmann::json* config) override { Equipment::Init(unit, config); }
  void Use() override { onUse.Invoke(); }
  void UnUse() override { onStopUse.Invoke(); }
  // The unit's defence animation on and off.
  virtual void Block() {}
  virtual void Unblock() {}
  virtual void SetEmitter() {}
  virtual void SetEmitterPos(engine::Vector3 /*pos*/) {}

  void Recoil() { onRecoil.Invoke(); }
  void SetTargetPos(engine::Vector3 targetPos) { _targetPos = targetPos; }
  engine::Vector3 targetPos() const { return _targetPos; }
  // The emitter, made as a child "Emitter(auto-created)" when the weapon has none.
  engine::Transform* emitter() { return _emitter.get(); }

  void RemapReferences(const engine::ObjectRemap& map) override { Equipment::RemapReferences(map); }

 protected:
  engine::Ref<engine::Transform> _emitter;
  engine::Vector3 _targetPos{0.f};
};

}  // namespace UniUnit
