#pragma once
// Hit points of the older enemy kinds: health and armour in points, published as percentages
// in HP. A hit is multiplied (headshot or body), goes into armour by the hit's armour factor,
// and what armour cannot take comes off health. On the server the unit state mirrors the
// percentages to the clients, which overwrite theirs from it.

#include "platform/core/Object.h"
#include "units/AbstractHitPoints.h"
#include "units/DamageImpact.h"

class Damageable;

class UnitHitpoints : public AbstractHitPoints {
 public:
  UnitHitpoints() = default;
  UnitHitpoints(const UnitHitpoints& other);

  // One hit; ignored on a dead body, so the death is raised once.
  void SetDamage(const DamageImpact& impact) override;
  // Full health and armour, then OnRespawn.
  void Respawn() override;
  // Percentages from the points; OnHPChanged only when either changed.
  void RefreshHP();

  // The unit's set-up links the receiver when it is added after the hit points.
  void SetDamageable(Damageable* damageable);
  Damageable* damageable() const;

  float MaxHealth = 120.f;
  float CurrentHealth = 120.f;   // may fall below 0
  float MaxArmor = 50.f;         // 0: the unit has no armour
  float CurrentArmor = 50.f;     // never below 0 after a hit
  bool DisableHeadshot = false;  // headshots count as body hits
  float HeadshotCoefficient = 3.f;
  float BodyDamageCoefficient = 1.f;

 protected:
  void Awake() override;

 private:
  engine::Ref<Damageable> _damageable;
  bool _loggedBadMaxHealth = false;
};
