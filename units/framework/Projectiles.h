#pragma once
// The area damage of the component units: the thrown projectile, which goes off at its first
// collision with anything but its thrower, and the explosion of the shock wave and the kamikaze.
// Both hurt each receiver once per blast, apply damage only where their unit runs as server, and
// remove their own object.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "units/Damageable.h"

namespace engine {
class GameObject;
}

namespace UniUnit {

class Unit;

class Bullet : public engine::Component {
 public:
  std::string bulletName;
  engine::Event<> onDestroy;
  engine::Ref<engine::GameObject> bornParticleTemplate;
  engine::Ref<engine::GameObject> destroyParticleTemplate;
  float cullDownTime = 0.1f;

  void Init(float explodeRadius, float damage, float force, Unit* unit) {
    _explodeRadius = explodeRadius;
    _damage = damage;
    _force = force;
    _unit = unit;
  }
  void SetOwnerDamageable(Damageable* damageable) { _ownerDamageable = damageable; }
  void SetReady() { _ready = true; }
  bool ready() const { return _ready; }

 protected:
  float _explodeRadius = 1.f;
  float _damage = 1.f;
  float _force = 0.f;
  float _cdTime = 0.f;
  engine::Ref<Unit> _unit;
  bool _ready = false;
  engine::Ref<Damageable> _ownerDamageable;
};

class Explosion : public engine::Component {
 public:
  std::string explosionName;
  engine::Event<> onDestroy;
  engine::Ref<engine::GameObject> explosionParticleTemplate;
  float explosionRadiusMultiplier = 1.f;

  void Explode(float explodeRadius, float damage, float force, Damageable::UnitSide side) {
    Set(explodeRadius, damage, force, side);
    MakeFX(explosionParticleTemplate.get());
    MakeDamage();
  }
  void Set(float explodeRadius, float damage, float force, Damageable::UnitSide side) {
    _explodeRadius = explodeRadius;
    _damage = damage;
    _force = force;
    _side = side;
  }
  // The unit whose blast this is: its damage applies only where that unit runs as server.
  void SetUnit(Unit* unit) { _unit = unit; }
  virtual void MakeFX(engine::GameObject* /*fxTemplate*/) {}
  virtual void MakeDamage() {}

 protected:
  float _explodeRadius = 1.f;
  float _damage = 1.f;
  float _force = 0.f;
  Damageable::UnitSide _side = Damageable::UnitSide::Zombies;
  engine::Ref<Unit> _unit;
};

}  // namespace UniUnit
