#pragma once
// The co-op coefficients a hit is scaled by, as the damage receiver sees them. The match's
// scaling by player count provides them while it is enabled; without it (no match running, a
// scene of one player) hits are not scaled.

#include "platform/core/LiveRegistry.h"

class DamageScaling {
 public:
  struct Coefficients {
    float ToPlayerDamage = 1.f;  // a hit on a player
    float ToMobDamage = 1.f;     // a hit on any other body
  };

  virtual ~DamageScaling() = default;

  // The coefficients for the match as it is now; the provider refreshes them as it needs.
  virtual Coefficients CurrentCoefficients() = 0;

  // The last enabled provider, or null.
  static DamageScaling* Current() {
    const auto& providers = engine::LiveRegistry<DamageScaling>::All();
    return providers.empty() ? nullptr : providers.back();
  }

 protected:
  // A provider joins when enabled and leaves when disabled.
  void Provide() { engine::LiveRegistry<DamageScaling>::Join(this); }
  void Withdraw() { engine::LiveRegistry<DamageScaling>::Leave(this); }
};
