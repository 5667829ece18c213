#include "units/Damageable.h"

#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "units/DamageScaling.h"
#include "units/Unit.h"

Damageable::Damageable(const Damageable& other)
    : engine::Component(other),
      HitPoints(other.HitPoints),
      Side(other.Side),
      headshotMultiplier(other.headshotMultiplier),
      SpecTransform(other.SpecTransform) {}

void Damageable::Awake() {
  if (!HitPoints) HitPoints = GetComponent<AbstractHitPoints>();
}

void Damageable::OnEnable() {
  _isPlayer = Side == UnitSide::Peoples && GetComponent<Unit>() == nullptr;
  engine::LiveRegistry<Damageable>::Join(this);
}

void Damageable::OnDisable() { engine::LiveRegistry<Damageable>::Leave(this); }

const std::vector<Damageable*>& Damageable::All() { return engine::LiveRegistry<Damageable>::All(); }

void Damageable::ApplyDamage(float damageValue, bool headshot, const std::string& attackerID) {
  ApplyDamage(damageValue, engine::Vector3(0.f), engine::Vector3(0.f), false, 1.f, headshot, attackerID);
}

void Damageable::ApplyDamage(float damageValue, engine::Vector3 damageForce, bool damageExplosion, float damageArmorK,
                             bool headshot, const std::string& attackerID) {
  ApplyDamage(damageValue, damageForce, engine::Vector3(0.f), damageExplosion, damageArmorK, headshot, attackerID);
}

void Damageable::ApplyDamage(float damageValue, engine::Vector3 damageForce, engine::Vector3 hitPointPosition,
                             bool damageExplosion, float damageArmorK, bool headshot, const std::string& attackerID) {
  ModifierDamage(damageValue);
  DamageImpact impact;
  impact.DamageValue = damageValue;
  impact.DamageForce = damageForce;
  impact.HitPointPosition = hitPointPosition;
  impact.DamageExplosion = damageExplosion;
  impact.DamageArmorK = damageArmorK;
  impact.Headshot = headshot;
  impact.AttackerID = attackerID;
  OnDamageRequest.Invoke(impact);
}

void Damageable::ModifierDamage(float& damageValue) const {
  DamageScaling* scaling = DamageScaling::Current();
  DamageScaling::Coefficients coefficients =
      scaling != nullptr ? scaling->CurrentCoefficients() : DamageScaling::Coefficients{};
  if (_isPlayer) {
    damageValue = std::ceil(damageValue * coefficients.ToPlayerDamage);
  } else {
    damageValue *= coefficients.ToMobDamage;
  }
}

bool Damageable::IsAlive() const {
  AbstractHitPoints* hitPoints = HitPoints.get();
  return hitPoints == nullptr || hitPoints->IsAlive();
}

engine::Transform* Damageable::transform() const {
  if (engine::Transform* spec = SpecTransform.get()) return spec;
  return engine::Component::transform();
}

const char* Damageable::SideName(UnitSide side) {
  switch (side) {
    case UnitSide::Peoples:
      return "Peoples";
    case UnitSide::Marauders:
      return "Marauders";
    case UnitSide::Zombies:
      break;
  }
  return "Zombies";
}

std::optional<Damageable::UnitSide> Damageable::ParseSide(std::string_view name) {
  for (UnitSide side : {UnitSide::Zombies, UnitSide::Peoples, UnitSide::Marauders}) {
    if (name == SideName(side)) return side;
  }
  return std::nullopt;
}
