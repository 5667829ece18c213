#include "units/UnitHitpoints.h"

#include <string>

#include "platform/core/Debug.h"
#include "seams/TutorialAPI.h"
#include "units/Damageable.h"

UnitHitpoints::UnitHitpoints(const UnitHitpoints& other)
    : AbstractHitPoints(other),
      MaxHealth(other.MaxHealth),
      CurrentHealth(other.CurrentHealth),
      MaxArmor(other.MaxArmor),
      CurrentArmor(other.CurrentArmor),
      DisableHeadshot(other.DisableHeadshot),
      HeadshotCoefficient(other.HeadshotCoefficient),
      BodyDamageCoefficient(other.BodyDamageCoefficient) {}

void UnitHitpoints::Awake() {
  if (!_damageable) _damageable = GetComponent<Damageable>();
  RefreshHP();
}

void UnitHitpoints::SetDamageable(Damageable* damageable) { _damageable = damageable; }

Damageable* UnitHitpoints::damageable() const { return _damageable.get(); }

void UnitHitpoints::SetDamage(const DamageImpact& impact) {
  // A dead body takes no more hits, so its death goes out once. Without a linked receiver (or
  // with one that watches other hit points) this store's own percent decides.
  if (!IsAlive()) return;
  if (_damageable && !_damageable->IsAlive()) return;

  const int spentBefore = ClampToInt(MaxArmor - CurrentArmor);

  const bool headshot = impact.Headshot && !DisableHeadshot;
  const float damage = impact.DamageValue * (headshot ? HeadshotCoefficient : BodyDamageCoefficient);

  CurrentArmor -= impact.DamageArmorK * damage;
  if (CurrentArmor < 0.f) {
    // What armour could not take, turned back into damage points, comes off health. Armour
    // goes negative only with a positive factor, so the division is safe.
    if (impact.DamageArmorK > 0.f) CurrentHealth += CurrentArmor / impact.DamageArmorK;
    CurrentArmor = 0.f;
  }

  RefreshHP();

  if (HP.Health == 0) {
    DamageImpact killing = impact;
    killing.DamageValue = damage;
    OnDead.Invoke(killing);
  }

  const int spentAfter = ClampToInt(MaxArmor - CurrentArmor);
  if (spentAfter != spentBefore) TutorialAPI::Instance()->Events.SpentArmorPointsMob.Invoke(spentAfter);
}

void UnitHitpoints::RefreshHP() {
  int health;
  if (MaxHealth > 0.f) {
    health = Percent(CurrentHealth, MaxHealth);
  } else {
    // No percent exists; keep the unit playable: alive while it has points.
    if (!_loggedBadMaxHealth) {
      engine::Debug::LogError("UnitHitpoints: MaxHealth must be above 0, got " + std::to_string(MaxHealth), this);
      _loggedBadMaxHealth = true;
    }
    health = CurrentHealth > 0.f ? 100 : 0;
  }
  const int armor = MaxArmor == 0.f ? 0 : Percent(CurrentArmor, MaxArmor);
  if (health == HP.Health && armor == HP.Armor) return;
  HP.Health = health;
  HP.Armor = armor;
  OnHPChanged.Invoke(HP);
}

void UnitHitpoints::Respawn() {
  CurrentHealth = MaxHealth;
  CurrentArmor = MaxArmor;
  RefreshHP();
  AbstractHitPoints::Respawn();
}
