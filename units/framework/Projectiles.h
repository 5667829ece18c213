#pragma once
// The area damage of the component units: the thrown projectile, which goes off at its first
// collision with anything but its thrower, and the explosion of the shock wave and the kamikaze.
// Both hurt each receiver once per blast, apply damage only where their unit runs as server, and
// remove their own object.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/physics/PhysicsEvents.h"
#include "platform/physics/PhysicsLayers.h"
#include "units/Damageable.h"

namespace engine {
class GameObject;
}

namespace UniUnit {

class Unit;

// Whether this peer applies the damage that `unit` deals: only where it runs as server. Damage of
// no unit applies where it is dealt.
bool DealsDamageHere(const Unit* unit);

// The receivers on the colliders on `layers` within `radius` of `center` (each collider's own or
// its nearest parent's), in query order, each once, that `take` accepts: whom a blow, a pulse or
// a blast reaches.
std::vector<engine::Ref<Damageable>> ReceiversAround(engine::Vector3 center, float radius,
                                                     const std::function<bool(const Damageable&)>& take,
                                                     int layers = engine::LayerMasks::kAllLayers);

// The role of the unit a blast belongs to, kept for when the unit is gone before its blast (a
// kamikaze, a thrower killed while its projectile flies): a client never applies it.
class DamageAuthority {
 public:
  void Bind(const Unit* unit);
  // `liveUnit` is the bound unit while it exists.
  bool Here(const Unit* liveUnit) const;

 private:
  bool _bound = false;
  bool _server = false;
};

class Bullet : public engine::Component, public engine::ICollisionListener {
 public:
  static constexpr float kLifeSeconds = 10.f;  // a projectile that never strikes is removed then
  static constexpr float kEffectSeconds = 3.f;

  std::string bulletName;
  engine::Event<> onDestroy;
  engine::Ref<engine::GameObject> bornParticleTemplate;
  engine::Ref<engine::GameObject> destroyParticleTemplate;
  float cullDownTime = 0.1f;

  void Init(float explodeRadius, float damage, float force, Unit* unit);
  void SetOwnerDamageable(Damageable* damageable) { _ownerDamageable = damageable; }
  void SetReady() { _ready = true; }
  bool ready() const { return _ready; }
  bool exploded() const { return _exploded; }

  // The effect at the projectile's position, removed 3 s later.
  void MakeFX(engine::GameObject* fxTemplate);
  // The blast: every receiver within the radius once, every side; then the projectile is removed.
  void MakeDamage();
  // Goes off when any collider lies within 0.5 m.
  void CheckEnemies();

  void Start() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  // The effect and the blast, once.
  void GoOff();

  float _explodeRadius = 1.f;
  float _damage = 1.f;
  float _force = 0.f;
  float _cdTime = 0.f;
  engine::Ref<Unit> _unit;
  bool _ready = false;
  engine::Ref<Damageable> _ownerDamageable;
  bool _exploded = false;  // a second collision of the same step sets off nothing
  DamageAuthority _authority;
};

class Explosion : public engine::Component {
 public:
  static constexpr float kEffectSeconds = 3.f;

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
  void SetUnit(Unit* unit);
  // The effect at the explosion's position, scaled to the radius, removed 3 s later.
  virtual void MakeFX(engine::GameObject* fxTemplate);
  // The blast: every receiver of another side within radius x multiplier, once each; then
  // onDestroy and the explosion's object is removed.
  virtual void MakeDamage();
  void OnExplosionDestroy();

  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  float _explodeRadius = 1.f;
  float _damage = 1.f;
  float _force = 0.f;
  Damageable::UnitSide _side = Damageable::UnitSide::Zombies;
  engine::Ref<Unit> _unit;
  bool _blasted = false;
  DamageAuthority _authority;
};

}  // namespace UniUnit
