#pragma once
// The standard race: the navigation AI and the hit points from the type on the server (and, on a
// dedicated server, a follower that keeps the body on the synchronised pose); the animator and
// the death presentation on clients.

#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "zombies/UnitRace.h"

class SkinExporter;

class StandardRace : public UnitRace {
 public:
  using UnitRace::UnitRace;

  void InitServerUnit(UnitV1& unit, UnitTypeV1& type) override;
  void InitClientUnit(UnitV1& unit, UnitTypeV1& type) override;

  engine::Ref<engine::RuntimeAnimatorController> AnimatorController;  // the body's controller
  engine::Ref<engine::GameObject> BloodPrefab;                        // blood effect at death
  engine::Ref<SkinExporter> CorpsePrefab;                             // corpse template
};
