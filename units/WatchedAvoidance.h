#pragma once
// How well an enemy's navigation agent avoids the others, by whether a player may be watching:
// one that sees none of its enemies and that no player could reach within a few seconds steps the
// crowd at the lowest avoidance quality (avoidance is the crowd's dearest work, and nobody sees an
// enemy that nobody watches jostle); any other steps at its own quality, the one the game set,
// which the agent keeps throughout. The AIs ask at each target search, so an enemy is back at its
// own quality before a player running at it arrives.

#include "platform/core/Math.h"

namespace engine {
class NavMeshAgent;
}

namespace WatchedAvoidance {

// A player runs this fast at most, metres a second.
inline constexpr float kPlayerRunSpeed = 11.f;
// "Soon": the seconds in which a player running at the enemy, and the enemy walking at the
// player, could meet; more than the longest wait between two target searches.
inline constexpr float kSoonSeconds = 2.f;

// Whether a player stands where it could meet an enemy at `position` walking at `speed` soon.
bool PlayerNear(const engine::Vector3& position, float speed);

// Sets the agent's avoidance limit for an enemy that sees one of its enemies (`seesAnEnemy`), or
// not, standing where the agent stands and walking at its speed.
void Update(engine::NavMeshAgent& agent, bool seesAnEnemy);

}  // namespace WatchedAvoidance
