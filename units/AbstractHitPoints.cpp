/*
 * Stores new health or armour in HP before raising the matching event, so a listener that reads
 * the component sees the values just set.
 */
#include "units/AbstractHitPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Debug.h"

int AbstractHitPoints::ClampToInt(double value) {
  if (std::isnan(value)) return 0;
  // The limits are tested before the cast because converting an out-of-range double to int is
  // undefined.
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

int AbstractHitPoints::Percent(float points, float max) {
  // Written as a negation so that a NaN maximum gives 0 too.
  if (!(max > 0.f)) return 0;
  // Of a maximum of 200, 1 point is 0.5 and gives 0, while 3 points are 1.5 and give 2.
  return std::max(0, ClampToInt(std::nearbyint(static_cast<double>(points) * 100.0 / static_cast<double>(max))));
}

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
