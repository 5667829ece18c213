/*
 * Copies a linked-unit type's values into the form the base AI takes.
 */
#include "zombies/ZombieAI.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "zombies/LinkUnitType.h"

void ZombieAI::SetZombieType(LinkUnitType* type) {
  // Null is stored too, so ZombieType() then returns null while the earlier values stay in force.
  _linkType = type;
  if (type == nullptr) {
    engine::Debug::LogWarning("ZombieAI: no unit type for " + gameObject()->name() + ", its values stay", this);
    return;
  }
  EnemyTypeValues values;
  values.Speed = type->Speed;
  values.DamageValue = type->DamageValue;
  values.DamageArmorK = type->DamageArmorK;
  values.MetaType = type->MetaType();
  SetZombieType(values);
}
