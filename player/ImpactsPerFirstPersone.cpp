/*
 * Passes damage and respawn calls on to the hit points of its own object; without any, the call is
 * dropped after an error is logged.
 */
#include "player/ImpactsPerFirstPersone.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

ImpactsPerFirstPersone* ImpactsPerFirstPersone::Instanse() {
  if (!_instance) _instance = engine::FindObjectOfType<ImpactsPerFirstPersone>();
  return _instance.get();
}

void ImpactsPerFirstPersone::Awake() { _hitPoints = GetComponent<AbstractHitPoints>(); }

AbstractHitPoints* ImpactsPerFirstPersone::hitPoints() {
  // Looks again whenever the reference is empty, which covers calls before Awake and hit points
  // added later.
  if (!_hitPoints) {
    _hitPoints = GetComponent<AbstractHitPoints>();
    if (!_hitPoints) engine::Debug::LogError("ImpactsPerFirstPersone has no hit points on its object", this);
  }
  return _hitPoints.get();
}

void ImpactsPerFirstPersone::SetDamage(const DamageImpact& impact) {
  if (AbstractHitPoints* points = hitPoints()) points->SetDamage(impact);
}

void ImpactsPerFirstPersone::Respawn() {
  if (AbstractHitPoints* points = hitPoints()) points->Respawn();
}
