#pragma once
// The hit points of another player's third-person body, so that whatever looks for hit points
// on a body (the damage receiver, enemy AI, match play) finds some and can tell whether the
// player is alive. The third-person view copies the player's synchronised health in when the
// player dies or comes back; hits on the body go to the avatar's damage routing instead.

#include "units/AbstractHitPoints.h"

class NetworkPersonHitpoints : public AbstractHitPoints {
 public:
  // Damage never goes through here: throws std::logic_error, so the misrouted sender shows.
  void SetDamage(const DamageImpact& impact) override;
};
