#include "units/MoveEventTrigger.h"

#include "analytics/PlayerStatistics.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "units/Damageable.h"

void MoveEventTrigger::OnTriggerEnter(engine::Collider& other) {
  Damageable* body = other.GetComponentInParent<Damageable>();
  if (body == nullptr || !body->IsPlayer()) return;
  // Disabled, the trigger hears no later entry, not even one of the same physics step.
  SetEnabled(false);
  PlayerStatistics::MoveEventTriggerEnter(gameObject()->name());
}
