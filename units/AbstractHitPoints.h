#pragma once
// Health and armour of a hittable body, with changed, dead and respawned events. Subclasses
// decide how a hit lowers them; damage reaches them only through the body's Damageable.

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "units/DamageImpact.h"

class AbstractHitPoints : public engine::Component {
 public:
  struct HitPoints {
    int Health = 100;  // units: percent of the maximum; the local player: points up to 100
    int Armor = 100;
    bool operator==(const HitPoints&) const = default;
  };
  using HitPointsEvent = engine::Event<HitPoints>;
  using DamageImpactEvent = engine::Event<DamageImpact>;

  AbstractHitPoints() = default;
  // A clone keeps the values, not the listeners of the original.
  AbstractHitPoints(const AbstractHitPoints& other) : engine::Component(other), HP(other.HP) {}

  bool IsAlive() const { return HP.Health > 0; }

  virtual void SetDamage(const DamageImpact& impact) = 0;
  // Subclasses restore health and armour first, then call this.
  virtual void Respawn() { OnRespawn.Invoke(); }
  // Mirrors a death decided elsewhere (the server).
  virtual void Kill(const DamageImpact& impact);

  // Whole percent of a maximum, nearest with halves to even, never below 0; 0 without a
  // maximum. Worked in double: points x 100 overflows a float for the largest maxima.
  static int Percent(float points, float max);
  // A number as an int, held inside the int range (NaN gives 0).
  static int ClampToInt(double value);

  HitPoints HP;
  HitPointsEvent OnHPChanged;
  DamageImpactEvent OnDead;
  engine::Event<> OnRespawn;
};

// Hit points whose values come only from outside (the network); a hit here is a mistake.
class SimpleHitPoints : public AbstractHitPoints {
 public:
  void SetDamage(const DamageImpact& impact) override;
  void SetHealth(int health);
  void SetArmor(int armor);
};
