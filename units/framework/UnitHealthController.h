#pragma once
// A component unit's health: points with maxima from the unit's document, published as whole
// percentages through the hit points' events.

#include "platform/core/Event.h"
#include "units/AbstractHitPoints.h"

namespace UniUnit {

class Unit;

class UnitHealthController : public AbstractHitPoints {
 public:
  struct Events {
    engine::Event<> onHealthLoaded;
    engine::Event<> onGotDamage;
    engine::Event<> onDeath;
  };
  Events events;

  void Init(Unit* /*unit*/) { events.onHealthLoaded.Invoke(); }
  void SetDamage(const DamageImpact& /*impact*/) override {}
  // Back to full health and armour.
  void ResetHealth() {}
};

}  // namespace UniUnit
