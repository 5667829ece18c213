#pragma once
// The server-side brain of a linked unit: the older enemies' AI (UniversalAI) with the linked
// units' rules: it starts passive (no move, attack or search until its hit points change or it
// is awakened), takes its values from a linked-unit type, and measures its far-destination rule
// from where the agent stood at the last order.

#include "platform/core/Object.h"
#include "zombies/UniversalAI.h"

class LinkUnitType;

class ZombieAI : public UniversalAI {
 public:
  ZombieAI() { _destinationFromAgent = true; }
  // A clone takes the settings (and the linked units' rules), not the running state or the type.
  ZombieAI(const ZombieAI& other) : UniversalAI(other) { _destinationFromAgent = true; }

  using UniversalAI::SetZombieType;
  // The linked-unit type's speed, damage, armour factor and kind; null keeps the values.
  void SetZombieType(LinkUnitType* type);
  LinkUnitType* ZombieType() const { return _linkType.get(); }

 private:
  engine::Ref<LinkUnitType> _linkType;
};
