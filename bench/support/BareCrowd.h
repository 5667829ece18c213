#pragma once
// What the benches that hold our navigation layer against bare DetourCrowd share: the arena's
// baked mesh, and a DetourCrowd set up as our crowd world sets up its own, with the settings our
// agents have by default.

#include <memory>

#include <DetourCrowd.h>

#include "platform/core/Application.h"
#include "platform/nav/NavLevel.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/detail/CrowdWorld.h"

namespace benchsupport {

inline std::shared_ptr<engine::NavMeshData> ArenaMesh() {
  engine::Application::SetDataPath(TARNBY_BENCH_ASSETS);
  auto level = engine::LevelGeometry::Load("levels/arena");
  auto meshes = engine::LoadNavMeshBake(engine::Application::dataPath() / "levels/arena.navmesh",
                                        engine::NavMeshBakeHash(*level));
  return (*meshes)[0];
}

using BareCrowd = std::unique_ptr<dtCrowd, engine::nav_detail::CrowdDeleter>;

// A bare crowd of `agents` places, as large as ours holds that many.
inline BareCrowd MakeBareCrowd(const engine::NavMeshData& mesh, int agents = 1024) {
  BareCrowd crowd(dtAllocCrowd());
  crowd->init(agents, 1.f, mesh.impl().mesh.get());
  engine::nav_detail::SetUpAvoidance(*crowd);
  *crowd->getEditableFilter(0) = engine::nav_detail::MakeFilter(engine::NavAreas::kAllAreas);
  return crowd;
}

// Our agents' default settings at an avoidance quality.
inline dtCrowdAgentParams DefaultAgentParams(engine::ObstacleAvoidanceType quality) {
  bool avoids = quality != engine::ObstacleAvoidanceType::NoObstacleAvoidance;
  dtCrowdAgentParams params{};
  params.radius = 0.5f;
  params.height = 2.f;
  params.maxAcceleration = 8.f;
  params.maxSpeed = 3.5f;
  params.collisionQueryRange = avoids ? 6.f : 0.f;
  params.pathOptimizationRange = 15.f;
  params.separationWeight = avoids ? 2.f : 0.f;
  params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                       (avoids ? DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION : 0);
  params.obstacleAvoidanceType = static_cast<unsigned char>(avoids ? static_cast<int>(quality) - 1 : 0);
  params.queryFilterType = 0;
  return params;
}

}  // namespace benchsupport
