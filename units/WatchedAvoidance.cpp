/*
 * Raises or lowers an agent's avoidance limit, depending on whether it sees an enemy or a player
 * is near.
 */
#include "units/WatchedAvoidance.h"

#include "platform/core/Transform.h"
#include "platform/nav/NavMeshAgent.h"
#include "units/Damageable.h"

namespace WatchedAvoidance {

bool PlayerNear(const engine::Vector3& position, float speed) {
  // Both may close the gap at once: at speed 4 the reach is 2 * (11 + 4) = 30 metres. Squares are
  // compared below, which saves a root.
  const float reach = kSoonSeconds * (kPlayerRunSpeed + speed);
  for (const Damageable* player : Damageable::Players()) {
    const engine::Vector3 d = player->transform()->position() - position;
    if (glm::dot(d, d) < reach * reach) return true;
  }
  return false;
}

void Update(engine::NavMeshAgent& agent, bool seesAnEnemy) {
  const bool watched =
      seesAnEnemy || (!Damageable::Players().empty() && PlayerNear(agent.transform()->position(), agent.speed()));
  agent.SetAvoidanceQualityLimit(watched ? engine::ObstacleAvoidanceType::HighQualityObstacleAvoidance
                                         : engine::ObstacleAvoidanceType::LowQualityObstacleAvoidance);
}

}  // namespace WatchedAvoidance
