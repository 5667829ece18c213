/*
 * Refuses every damage call with an exception, whatever the impact holds.
 */
#include "player/NetworkPersonHitpoints.h"

#include <stdexcept>

void NetworkPersonHitpoints::SetDamage(const DamageImpact& /*impact*/) {
  throw std::logic_error("NetworkPersonHitpoints takes no damage: hits on a player's body go to the player's avatar");
}
