#pragma once
// The local rig's damage sink: the hits and respawns the server sends to this player's client
// go to the hit points on the same object.

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "player/IImpactsPerPersone.h"
#include "units/AbstractHitPoints.h"

class ImpactsPerFirstPersone : public engine::Component, public IImpactsPerPersone {
 public:
  // The one in the scene, found once and cached (null while there is none).
  static ImpactsPerFirstPersone* Instanse();

  void SetDamage(const DamageImpact& impact) override;
  void Respawn() override;

  void Awake() override;

 private:
  AbstractHitPoints* hitPoints();

  engine::Ref<AbstractHitPoints> _hitPoints;
  static inline engine::Ref<ImpactsPerFirstPersone> _instance;
};
