#pragma once
// Scales a co-op match by its number of players: more enemies at once, less damage to each
// enemy, more damage to the players. Recomputed at most once a second, when asked. While it is
// enabled, every damage receiver scales its hits by it.

#include "platform/core/Component.h"
#include "units/DamageScaling.h"

class GlobalParameterModifier : public engine::Component, public DamageScaling {
 public:
  // The scene's instance (made on first use), refreshed.
  static GlobalParameterModifier* ActualModifiers();

  void UpdateModifierParameter();

  int PlayersCount() const { return _playersCount; }
  float MaxActiveMobsCoefficient() const { return _maxActiveMobsCoefficient; }
  float ToMobDamageCoefficient() const { return _toMobDamageCoefficient; }
  float ToPlayerDamageCoefficient() const { return _toPlayerDamageCoefficient; }

  static constexpr float updateTimeInterval = 1.f;  // seconds of game time

  // Refreshed, for the damage receivers.
  Coefficients CurrentCoefficients() override;

 protected:
  void OnEnable() override { Provide(); }
  void OnDisable() override { Withdraw(); }

 private:
  float _lastUpdateTime = -100000.f;  // the first request recomputes
  int _playersCount = 1;
  float _maxActiveMobsCoefficient = 1.f;
  float _toMobDamageCoefficient = 1.f;
  float _toPlayerDamageCoefficient = 1.f;
};
