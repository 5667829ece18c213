// One frame of the dedicated server at 10 frames a second, stepped through the engine's own frame
// on a manual clock (0.1 s a frame): 500 enemies walking the test arena to targets (each a capsule
// with a head collider on a child object, and a navigation agent; a new target when one is
// reached), 4 players moving every frame, 1,000 static colliders and 300 sight rays a frame from
// enemies towards players. Its time per frame is the figure quoted for the server's capacity. The
// counters split it, in ms per frame:
//   crowd          the navigation world's per-frame stage: DetourCrowd's update and our agents
//   detour         DetourCrowd's own update within it
//   around_detour  the whole frame less DetourCrowd's own update
//   sync           the physics layer around Bullet's step: transforms in, poses and events out
//   physics_step   Bullet's own step
//   queries        the sight rays
//   game           the game's other stages (players moving, enemies choosing targets)
// BM_ServerCrowdBare steps a bare DetourCrowd over the same agents in the same run, on its own:
// the frame minus the bare crowd is what the engine costs around Detour, with what the rest of the
// frame does to the crowd's caches.
//
// The game's own work is one function per stage in ServerStages::Update; AI, networking and the
// match loop join there as stages of their own.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <DetourCommon.h>
#include <LinearMath/btQuickprof.h>

#include "bench/support/BareCrowd.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/core/Transform.h"
#include "platform/nav/NavLevel.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/detail/CrowdWorld.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsLayers.h"

namespace {

constexpr int kEnemies = 500;
constexpr int kPlayers = 4;
constexpr int kStaticColliders = 1'000;  // the level's solid pieces and props
constexpr int kSightRays = 300;          // a frame
constexpr int kServerFrameRate = 10;     // frames a second
constexpr double kFrame = 1.0 / kServerFrameRate;
constexpr int kWarmUp = 20;         // frames before timing, while the first paths are planned
constexpr int kFrames = 300;        // timed frames of a repetition
constexpr float kReached = 0.5f;    // metres short of its target where an enemy picks the next
constexpr float kEyeHeight = 1.6f;  // metres above the feet
constexpr float kChestHeight = 1.3f;

using engine::Vector3;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// --- What both crowds walk ------------------------------------------------------------------

using benchsupport::ArenaMesh;

// Points on the arena's floor: the enemies' starts, then the targets they draw from.
struct FloorPoints {
  std::vector<Vector3> starts, targets;
};

const FloorPoints& TheFloor() {
  static const FloorPoints floor = [] {
    auto mesh = ArenaMesh();
    FloorPoints f;
    std::mt19937 random(23);
    std::uniform_real_distribution<float> x(-18.f, 18.f), z(-13.f, 7.f);
    dtQueryFilter filter = engine::nav_detail::MakeFilter(engine::NavAreas::kAllAreas);
    auto sample = [&](std::vector<Vector3>& into, int count) {
      while (static_cast<int>(into.size()) < count) {
        auto p = mesh->impl().Nearest({x(random), 0.f, z(random)}, {1.f, 2.f, 1.f}, filter);
        if (p && p->second.y < 0.5f) into.push_back(p->second);
      }
    };
    sample(f.starts, kEnemies);
    sample(f.targets, 1'024);
    return f;
  }();
  return floor;
}

// The enemy's `count`-th target: the same sequence for our crowd and the bare one.
const Vector3& TargetOf(int enemy, int count) {
  const auto& targets = TheFloor().targets;
  return targets[static_cast<std::size_t>(enemy * 37 + count * 101) % targets.size()];
}

// --- Bullet's own step, timed through its profiling zones -----------------------------------

// Sums the outermost zones Bullet enters while armed (during the physics step): its step is those
// zones but for a few lines around them.
struct BulletStepTimer {
  static inline bool armed = false;
  static inline int depth = 0;
  static inline Clock::time_point start;
  static inline double seconds = 0.0;

  static void Enter(const char*) {
    if (depth++ == 0 && armed) start = Clock::now();
  }
  static void Leave() {
    if (--depth == 0 && armed) seconds += Since(start);
  }
};

// --- The scene ------------------------------------------------------------------------------

struct Profile {
  double physics = 0.0;  // the whole physics step of the layer, Bullet's inside it
  double crowd = 0.0;
  double queries = 0.0;
  double game = 0.0;
  long long fixedSteps = 0;
  int clearSights = 0;
};

class ServerStages final : public engine::Component {
 public:
  std::vector<engine::NavMeshAgent*> enemies;
  std::vector<int> targetCounts;
  std::vector<engine::Transform*> players;
  Profile* profile = nullptr;
  int frame = 0;

  // Started once the physics and navigation worlds run, so that these routines resume after
  // theirs and close the brackets opened in FixedUpdate and Update.
  void StartTiming() {
    StartRoutine(AfterPhysicsStep(this));
    StartRoutine(AfterCrowd(this));
  }

  void FixedUpdate() override {
    BulletStepTimer::armed = true;
    _fixedStart = Clock::now();
  }

  void Update() override {
    ++frame;
    Clock::time_point start = Clock::now();
    MovePlayers();
    ChooseTargets();
    profile->game += Since(start);
    start = Clock::now();
    CastSightRays();
    profile->queries += Since(start);
    _updateEnd = Clock::now();
  }

 private:
  // Players run circles around the arena's middle, each on its own.
  void MovePlayers() {
    float t = static_cast<float>(frame) * static_cast<float>(kFrame);
    for (std::size_t i = 0; i < players.size(); ++i) {
      float angle = 0.6f * t + static_cast<float>(i) * 1.5708f;
      float radius = 4.f + 2.f * static_cast<float>(i);
      players[i]->SetPosition(Vector3(radius * std::cos(angle), 0.f, -3.f + 0.6f * radius * std::sin(angle)));
    }
  }

  // An enemy that reached its target walks to the next.
  void ChooseTargets() {
    for (std::size_t i = 0; i < enemies.size(); ++i) {
      engine::NavMeshAgent* agent = enemies[i];
      if (agent->pathPending() || agent->remainingDistance() > kReached) continue;
      agent->SetDestination(TargetOf(static_cast<int>(i), ++targetCounts[i]));
    }
  }

  // Enemies in turn look at a player through the level geometry.
  void CastSightRays() {
    for (int r = 0; r < kSightRays; ++r) {
      std::size_t e = static_cast<std::size_t>(frame * kSightRays + r) % enemies.size();
      Vector3 eye = enemies[e]->transform()->position() + Vector3(0.f, kEyeHeight, 0.f);
      Vector3 chest = players[e % players.size()]->position() + Vector3(0.f, kChestHeight, 0.f);
      Vector3 toward = chest - eye;
      float distance = glm::length(toward);
      if (distance < 1e-3f) continue;
      auto hit = engine::Physics::Raycast(eye, toward, distance, engine::LayerMasks::kLevelGeometry,
                                          engine::QueryTriggerInteraction::Ignore);
      profile->clearSights += !hit.has_value();
    }
  }

  static engine::Routine AfterPhysicsStep(ServerStages* self) {
    while (true) {
      co_await engine::WaitForFixedUpdate{};
      self->profile->physics += Since(self->_fixedStart);
      BulletStepTimer::armed = false;
      ++self->profile->fixedSteps;
    }
  }

  static engine::Routine AfterCrowd(ServerStages* self) {
    while (true) {
      co_await engine::NextFrame{};
      self->profile->crowd += Since(self->_updateEnd);
    }
  }

  Clock::time_point _fixedStart;
  Clock::time_point _updateEnd;
};

// The level with its props, the enemies and the players, and the stages that drive them.
ServerStages* BuildServerScene(Profile& profile) {
  engine::Application::SetDataPath(TARNBY_BENCH_ASSETS);
  auto level = engine::LoadLevel("levels/arena");
  int solids = 0;
  for (engine::Collider* c : engine::FindObjectsOfType<engine::Collider>()) solids += !c->isTrigger();
  // Props fill the level up to its static colliders, about one to 10 square metres over the
  // 100-metre square around the arena, as a map has them.
  engine::GameObject* props = engine::GameObject::Create("Props");
  std::mt19937 random(5);
  std::uniform_real_distribution<float> x(-50.f, 50.f), y(0.f, 4.f), z(-50.f, 50.f), size(0.3f, 1.5f),
      angle(0.f, 360.f);
  for (int i = solids; i < kStaticColliders; ++i) {
    engine::GameObject* prop = engine::GameObject::Create("Prop", props->transform());
    prop->SetLayer(engine::Layers::kProps);
    prop->transform()->SetLocalPosition({x(random), y(random), z(random)});
    prop->transform()->SetLocalEulerAngles({0.f, angle(random), 0.f});
    prop->AddComponent<engine::BoxCollider>()->SetSize({size(random), size(random), size(random)});
  }

  engine::GameObject* root = engine::GameObject::Create("Server");
  ServerStages* stages = root->AddComponent<ServerStages>();
  stages->profile = &profile;
  for (int i = 0; i < kEnemies; ++i) {
    engine::GameObject* enemy = engine::GameObject::Create("Zombie");
    enemy->SetLayer(engine::Layers::kZombies);
    enemy->transform()->SetPosition(TheFloor().starts[static_cast<std::size_t>(i)]);
    auto* body = enemy->AddComponent<engine::CapsuleCollider>();
    body->SetCenter({0.f, 0.9f, 0.f});
    body->SetRadius(0.4f);
    body->SetHeight(1.8f);
    engine::GameObject* head = engine::GameObject::Create("Head", enemy->transform());
    head->SetLayer(engine::Layers::kZombies);
    head->transform()->SetLocalPosition({0.f, 1.65f, 0.f});
    head->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
    auto* agent = enemy->AddComponent<engine::NavMeshAgent>();
    agent->SetDestination(TargetOf(i, 0));
    stages->enemies.push_back(agent);
  }
  stages->targetCounts.assign(kEnemies, 0);
  for (int i = 0; i < kPlayers; ++i) {
    engine::GameObject* player = engine::GameObject::Create("Player");
    player->SetLayer(engine::Layers::kPlayer);
    auto* body = player->AddComponent<engine::CapsuleCollider>();
    body->SetCenter({0.f, 0.9f, 0.f});
    body->SetRadius(0.35f);
    body->SetHeight(1.8f);
    stages->players.push_back(player->transform());
  }
  stages->StartTiming();
  return stages;
}

// What apps/game/main.cpp sets for the dedicated server.
void ServerSettings() {
  engine::Application::SetBatchMode(true);
  engine::Application::SetTargetFrameRate(kServerFrameRate);
  engine::Time::SetFixedDeltaTime(1.f / kServerFrameRate);
}

void BM_ServerFrame(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  TheFloor();
  engine::Engine eng(std::make_unique<engine::ManualClock>());
  ServerSettings();
  Profile profile;
  ServerStages* stages = BuildServerScene(profile);
  auto frame = [&] {
    eng.manualClock()->Advance(kFrame);
    eng.Step();
  };
  for (int i = 0; i < kWarmUp; ++i) frame();

  btEnterProfileZoneFunc* enter = btGetCurrentEnterProfileZoneFunc();
  btLeaveProfileZoneFunc* leave = btGetCurrentLeaveProfileZoneFunc();
  btSetCustomEnterProfileZoneFunc(&BulletStepTimer::Enter);
  btSetCustomLeaveProfileZoneFunc(&BulletStepTimer::Leave);
  BulletStepTimer::seconds = 0.0;
  profile = Profile{};
  const engine::nav_detail::CrowdWorld& crowds = engine::NavMeshWorld::Peek()->crowds();
  double detourBefore = crowds.detourSeconds();
  double frames = 0.0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    frame();
    frames += Since(start);
  }
  double detour = crowds.detourSeconds() - detourBefore;
  btSetCustomEnterProfileZoneFunc(enter);
  btSetCustomLeaveProfileZoneFunc(leave);

  auto perFrame = [&](double seconds) { return benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations); };
  state.counters["crowd"] = perFrame(profile.crowd);
  state.counters["detour"] = perFrame(detour);
  state.counters["around_detour"] = perFrame(frames - detour);
  state.counters["sync"] = perFrame(profile.physics - BulletStepTimer::seconds);
  state.counters["physics_step"] = perFrame(BulletStepTimer::seconds);
  state.counters["queries"] = perFrame(profile.queries);
  state.counters["game"] = perFrame(profile.game);
  state.counters["fixed_steps"] =
      benchmark::Counter(static_cast<double>(profile.fixedSteps), benchmark::Counter::kAvgIterations);
  state.counters["clear_sight"] =
      static_cast<double>(profile.clearSights) / (static_cast<double>(state.iterations()) * kSightRays);
  int walking = 0;
  for (engine::NavMeshAgent* agent : stages->enemies) walking += agent->isOnNavMesh();
  state.counters["agents"] = walking;
}

// DetourCrowd alone over the same agents: the same mesh, starts, targets and settings (our
// agents' defaults), a new target when one is reached.
void BM_ServerCrowdBare(benchmark::State& state) {
  const FloorPoints& floor = TheFloor();
  auto mesh = ArenaMesh();
  benchsupport::BareCrowd crowd = benchsupport::MakeBareCrowd(*mesh);
  dtCrowdAgentParams params =
      benchsupport::DefaultAgentParams(engine::ObstacleAvoidanceType::HighQualityObstacleAvoidance);
  dtQueryFilter filter = engine::nav_detail::MakeFilter(engine::NavAreas::kAllAreas);
  auto refOf = [&](const Vector3& p) { return mesh->impl().Nearest(p, {1.f, 2.f, 1.f}, filter)->first; };
  std::vector<int> index;
  std::vector<int> counts(kEnemies, 0);
  for (int i = 0; i < kEnemies; ++i) {
    index.push_back(crowd->addAgent(&floor.starts[static_cast<std::size_t>(i)].x, &params));
    const Vector3& target = TargetOf(i, 0);
    crowd->requestMoveTarget(index.back(), refOf(target), &target.x);
  }
  auto chooseTargets = [&] {
    for (int i = 0; i < kEnemies; ++i) {
      // Reached the end of its way: the target itself, or the nearest point to it it can reach.
      const dtCrowdAgent* ag = crowd->getAgent(index[static_cast<std::size_t>(i)]);
      if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && dtVdist(ag->npos, ag->corridor.getTarget()) > kReached)
        continue;
      if (ag->targetState != DT_CROWDAGENT_TARGET_VALID && ag->targetState != DT_CROWDAGENT_TARGET_FAILED) continue;
      const Vector3& next = TargetOf(i, ++counts[static_cast<std::size_t>(i)]);
      crowd->requestMoveTarget(index[static_cast<std::size_t>(i)], refOf(next), &next.x);
    }
  };
  for (int i = 0; i < kWarmUp; ++i) {
    crowd->update(static_cast<float>(kFrame), nullptr);
    chooseTargets();
  }
  for (auto _ : state) {
    crowd->update(static_cast<float>(kFrame), nullptr);
    chooseTargets();
  }
  std::vector<dtCrowdAgent*> active(kEnemies);
  state.counters["agents"] = crowd->getActiveAgents(active.data(), kEnemies);
}

BENCHMARK(BM_ServerFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(BM_ServerCrowdBare)->Unit(benchmark::kMillisecond)->Iterations(kFrames);

}  // namespace

BENCHMARK_MAIN();
