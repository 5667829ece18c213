#include "units/AbstractHitPoints.h"

#include "platform/core/Debug.h"

void AbstractHitPoints::Kill(const DamageImpact& impact) {
  HP.Health = 0;
  OnHPChanged.Invoke(HitPoints{0, HP.Armor});
  OnDead.Invoke(impact);
}

void SimpleHitPoints::SetDamage(const DamageImpact& /*impact*/) {
  engine::Debug::LogError("Невозможно нанести урон компоненту SimpleHitPoints, он управляется из сети", this);
}

void SimpleHitPoints::SetHealth(int health) {
  HP.Health = health;
  OnHPChanged.Invoke(HP);
}

void SimpleHitPoints::SetArmor(int armor) {
  HP.Armor = armor;
  OnHPChanged.Invoke(HP);
}
