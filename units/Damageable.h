#pragma once
// The damage receiver of every hittable body: the only road by which damage enters it. It
// scales a hit by the co-op coefficients and raises the damage request; whoever owns the
// body's hit points decides where the hit goes (applied here, or sent to the server).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"
#include "units/AbstractHitPoints.h"
#include "units/DamageImpact.h"

class Damageable : public engine::Component {
 public:
  enum class UnitSide { Zombies = 0, Peoples = 1, Marauders = 2 };
  using DamageEvent = engine::Event<DamageImpact>;

  Damageable() = default;
  Damageable(const Damageable& other);

  void ApplyDamage(float damageValue, bool headshot, const std::string& attackerID);
  void ApplyDamage(float damageValue, engine::Vector3 damageForce, bool damageExplosion, float damageArmorK,
                   bool headshot, const std::string& attackerID);
  void ApplyDamage(float damageValue, engine::Vector3 damageForce, engine::Vector3 hitPointPosition,
                   bool damageExplosion, float damageArmorK, bool headshot, const std::string& attackerID);

  // Players take the ceiling of value x the co-op coefficient to players, others value x the
  // coefficient to mobs (DamageScaling; 1 without a match's scaling).
  void ModifierDamage(float& damageValue) const;

  // A side's name as documents spell it ("Zombies", "Peoples", "Marauders"), and back; none for
  // a name that is no side.
  static const char* SideName(UnitSide side);
  static std::optional<UnitSide> ParseSide(std::string_view name);

  bool IsEnemy(const Damageable& other) const { return Side != other.Side; }
  // A body without hit points counts as alive.
  bool IsAlive() const;
  bool IsPlayer() const { return _isPlayer; }
  // The aim point: SpecTransform when set.
  engine::Transform* transform() const;

  static const std::vector<Damageable*>& All();

  DamageEvent OnDamageRequest;
  engine::Ref<AbstractHitPoints> HitPoints;
  UnitSide Side = UnitSide::Zombies;
  float headshotMultiplier = 1.f;
  engine::Ref<engine::Transform> SpecTransform;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool _isPlayer = false;  // recomputed at every enable
};
