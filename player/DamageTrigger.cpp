/*
 * Searches upward from the entering collider, so a collider on a child object still damages the
 * body owning it.
 */
#include "player/DamageTrigger.h"

#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "units/Damageable.h"

void DamageTrigger::OnTriggerEnter(engine::Collider& other) {
  Damageable* body = other.GetComponentInParent<Damageable>();
  if (body == nullptr) return;  // scenery, pickups and the like
  body->ApplyDamage(Damage, false, "");
}
