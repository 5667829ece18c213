// Crowd updates of our navigation layer against a bare DetourCrowd: 500 agents walking to and fro
// across the test arena at 10 updates a second, with the same mesh, starts, goals and settings.
// Ours is the whole per-frame stage (crowd update, arrivals, turning, poses to transforms). Each
// runs at every obstacle avoidance quality an agent may have (the argument, as
// ObstacleAvoidanceType: 0 none to 4 high, the agents' default).

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/support/BareCrowd.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/nav/NavLevel.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/detail/CrowdWorld.h"

namespace {

// Walks the same 500 agents through two crowds, one driven by engine components in a loaded level
// and one by direct Detour calls on the arena mesh. Both take their end points from TheWalks, warm
// up untimed, then time a crowd step plus a pass that sends arrived agents back, so the crowd
// keeps moving. The avoidance quality comes in as the benchmark's argument and is set on the
// agents before they get their first goal.
constexpr int kAgents = 500;
constexpr float kStep = 0.1f;  // seconds: the dedicated server's frame
constexpr int kWarmUp = 20;    // steps before timing, while the first paths are planned

using engine::Vector3;

// Each agent walks between two points of the arena's mesh.
struct Walks {
  std::vector<Vector3> from, to;
};

using benchsupport::ArenaMesh;

// Draws the walks once, on the first call, and keeps them for the whole process. The fixed seed
// gives the same sequence of draws on every run.
const Walks& TheWalks() {
  static const Walks walks = [] {
    auto mesh = ArenaMesh();
    Walks w;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(-18.f, 18.f), z(-13.f, 7.f);
    dtQueryFilter filter = engine::nav_detail::MakeFilter(engine::NavAreas::kAllAreas);
    while (static_cast<int>(w.to.size()) < kAgents) {
      auto a = mesh->impl().Nearest({x(random), 0.f, z(random)}, {1.f, 2.f, 1.f}, filter);
      auto b = mesh->impl().Nearest({x(random), 0.f, z(random)}, {1.f, 2.f, 1.f}, filter);
      // A pair is dropped whole if either point fails, so from and to stay the same length and
      // index i means one agent in both. The loop goes on until 500 pairs have passed.
      if (!a || !b || a->second.y > 0.5f || b->second.y > 0.5f) continue;  // floor points only
      w.from.push_back(a->second);
      w.to.push_back(b->second);
    }
    return w;
  }();
  return walks;
}

// Distance on the ground plane, leaving height out, so a difference in y can't keep an agent from
// counting as arrived: (0, 0, 0) and (3, 2, 4) are 5 apart.
float Flat(const Vector3& a, const Vector3& b) { return glm::length(Vector3(a.x - b.x, 0.f, a.z - b.z)); }

void BM_CrowdStepOurs(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  const Walks& walks = TheWalks();
  engine::Engine eng(std::make_unique<engine::ManualClock>());
  engine::LoadLevel("levels/arena");
  std::vector<engine::NavMeshAgent*> agents;
  std::vector<bool> outbound(kAgents, true);
  for (int i = 0; i < kAgents; ++i) {
    engine::GameObject* go = engine::GameObject::Create("Zombie");
    go->transform()->SetPosition(walks.from[static_cast<std::size_t>(i)]);
    agents.push_back(go->AddComponent<engine::NavMeshAgent>());
    agents.back()->SetObstacleAvoidanceType(static_cast<engine::ObstacleAvoidanceType>(state.range(0)));
    agents.back()->SetDestination(walks.to[static_cast<std::size_t>(i)]);
  }
  engine::NavMeshWorld* world = engine::NavMeshWorld::Peek();
  // Within half a metre of its goal an agent flips its outbound flag and gets the other end as its
  // new goal; the rest are left alone. This runs inside the timed loop, as does its twin in the
  // bare benchmark, so a change to one belongs in both.
  auto turnAround = [&] {
    for (std::size_t i = 0; i < agents.size(); ++i) {
      const Vector3& goal = outbound[i] ? walks.to[i] : walks.from[i];
      if (Flat(agents[i]->nextPosition(), goal) > 0.5f) continue;
      outbound[i] = !outbound[i];
      agents[i]->SetDestination(outbound[i] ? walks.to[i] : walks.from[i]);
    }
  };
  // These 20 steps cover 2 simulated seconds. Nobody is turned round meanwhile; an agent that
  // arrives early gets its new goal after the first timed step.
  for (int i = 0; i < kWarmUp; ++i) world->UpdateAgents(kStep);
  for (auto _ : state) {
    world->UpdateAgents(kStep);
    turnAround();
  }
  int walking = 0;
  for (engine::NavMeshAgent* agent : agents) walking += agent->isOnNavMesh();
  state.counters["agents"] = walking;
}

void BM_CrowdStepBareDetour(benchmark::State& state) {
  const Walks& walks = TheWalks();
  auto mesh = ArenaMesh();
  benchsupport::BareCrowd crowd = benchsupport::MakeBareCrowd(*mesh);
  dtCrowdAgentParams params =
      benchsupport::DefaultAgentParams(static_cast<engine::ObstacleAvoidanceType>(state.range(0)));
  dtQueryFilter filter = engine::nav_detail::MakeFilter(engine::NavAreas::kAllAreas);
  // The lookup result is used without a check, so p must lie on the mesh. The points passed here
  // came out of the same lookup in TheWalks.
  auto refOf = [&](const Vector3& p) { return mesh->impl().Nearest(p, {1.f, 2.f, 1.f}, filter)->first; };
  std::vector<int> index;
  std::vector<bool> outbound(kAgents, true);
  for (int i = 0; i < kAgents; ++i) {
    // Detour takes a position as a pointer to three floats, so the address of x stands for x, y
    // and z in a row.
    index.push_back(crowd->addAgent(&walks.from[static_cast<std::size_t>(i)].x, &params));
    crowd->requestMoveTarget(index.back(), refOf(walks.to[static_cast<std::size_t>(i)]),
                             &walks.to[static_cast<std::size_t>(i)].x);
  }
  auto turnAround = [&] {
    for (std::size_t i = 0; i < index.size(); ++i) {
      const Vector3& goal = outbound[i] ? walks.to[i] : walks.from[i];
      if (Flat(engine::nav_detail::ToVector(crowd->getAgent(index[i])->npos), goal) > 0.5f) continue;
      outbound[i] = !outbound[i];
      const Vector3& next = outbound[i] ? walks.to[i] : walks.from[i];
      crowd->requestMoveTarget(index[i], refOf(next), &next.x);
    }
  };
  for (int i = 0; i < kWarmUp; ++i) crowd->update(kStep, nullptr);
  for (auto _ : state) {
    crowd->update(kStep, nullptr);
    turnAround();
  }
  std::vector<dtCrowdAgent*> active(kAgents);
  state.counters["agents"] = crowd->getActiveAgents(active.data(), kAgents);
}

// The fixed count makes both benchmarks simulate the same stretch: 300 steps of 0.1 s are 30
// seconds of walking for each quality.
BENCHMARK(BM_CrowdStepOurs)->ArgName("avoidance")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_CrowdStepBareDetour)
    ->ArgName("avoidance")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

}  // namespace
