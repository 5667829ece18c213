// The enemy AI's share of a dedicated server frame at 10 frames a second, stepped through the
// engine's own frame on a manual clock (0.1 s a frame): 500 enemies of the older kinds on the
// test arena, each with its unit state, hit points, navigation agent under "[AGENTS]", the AI
// and the dedicated server's body follower, on a server of the loopback network without
// clients; 4 players running circles in the arena's south.
//
// BM_EnemyAIChase: all 500 chase the players (target search with sight rays, movement,
// crawl and jump rules, blows when they reach one, the pose written to the unit state).
// BM_EnemyAIHalfIdle: 250 chase; the other 250 stand on the north strip behind a wall that hides
// the players, walking between the waypoints there.
// BM_EnemyAINone: the same 500 bodies and agents standing without an AI: the frame's cost
// without it, so the AI's own cost is the difference.
//
// Counters: chasing (enemies holding a target at the end), ms per frame is the time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/nav/NavLevel.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "units/Damageable.h"
#include "units/UnitHitpoints.h"
#include "zombies/UnitState.h"
#include "zombies/UniversalAI.h"
#include "zombies/Waypoint.h"

namespace {

constexpr int kEnemies = 500;
constexpr int kPlayers = 4;
constexpr int kServerFrameRate = 10;  // frames a second
constexpr double kFrame = 1.0 / kServerFrameRate;
constexpr int kWarmUp = 30;  // frames before timing: the first searches and paths
constexpr int kFrames = 300;

using engine::Vector3;

// The dedicated server's follower: the body stands on the synchronised pose.
class BodyFollower final : public engine::Component {
 public:
  void LateUpdate() override {
    if (_state == nullptr) _state = GetComponent<UnitState>();
    transform()->SetPosition(_state->AgentPosition());
    engine::Quaternion r = _state->AgentRotation();
    if (glm::dot(r, r) > 0.5f) transform()->SetRotation(r);
  }

 private:
  UnitState* _state = nullptr;
};

// Players run circles around the south's middle, each on its own.
class PlayerRunner final : public engine::Component {
 public:
  std::vector<engine::Transform*> players;
  void Update() override {
    float t = engine::Time::time();
    for (std::size_t i = 0; i < players.size(); ++i) {
      float angle = 0.3f * t + static_cast<float>(i) * 1.5708f;
      float radius = 4.f + 2.f * static_cast<float>(i);
      players[i]->SetPosition(Vector3(radius * std::cos(angle), 0.f, -5.f + 0.6f * radius * std::sin(angle)));
    }
  }
};

enum class Mode { Chase, HalfIdle, NoAI };

struct Scene {
  engine::NetworkManager* server = nullptr;
  engine::GameObject* enemyTemplate = nullptr;
  std::vector<UniversalAI*> enemies;
};

engine::GameObject* EnemyTemplate(bool withAI) {
  engine::GameObject* t = engine::GameObject::CreateTemplate("Enemy");
  t->AddComponent<engine::NetworkIdentity>();
  t->AddComponent<UnitHitpoints>();
  t->AddComponent<Damageable>();
  t->AddComponent<UnitState>();
  t->AddComponent<BodyFollower>();
  engine::GameObject* agent = engine::GameObject::Create("Agent", t->transform());
  agent->AddComponent<engine::NavMeshAgent>();
  if (withAI) t->AddComponent<UniversalAI>();
  return t;
}

Scene BuildScene(const std::shared_ptr<engine::LoopbackNetwork>& network, Mode mode) {
  engine::Application::SetDataPath(TARNBY_BENCH_ASSETS);
  if (!engine::LoadLevel("levels/arena")) engine::Debug::LogError("the arena did not load");

  Scene scene;
  auto* root = engine::GameObject::Create("server");
  scene.server = root->AddComponent<engine::NetworkManager>();
  scene.server->worldRoot = root->transform();
  scene.server->networkPort = 0;
  scene.server->autoCreatePlayer = false;
  scene.enemyTemplate = EnemyTemplate(mode != Mode::NoAI);
  scene.server->spawnTemplates = {scene.enemyTemplate};
  scene.server->transportFactory = [network] { return network->CreateTransport(); };
  scene.server->StartServer();

  auto* runner = engine::GameObject::Create("players")->AddComponent<PlayerRunner>();
  for (int i = 0; i < kPlayers; ++i) {
    auto* go = engine::GameObject::Create("player");
    go->SetActive(false);
    go->SetLayer(engine::Layers::kPlayer);
    auto* capsule = go->AddComponent<engine::CapsuleCollider>();
    capsule->SetCenter({0.f, 1.f, 0.f});
    capsule->SetHeight(2.f);
    go->AddComponent<Damageable>()->Side = Damageable::UnitSide::Peoples;
    go->SetActive(true);
    runner->players.push_back(go->transform());
  }

  // The north strip: a wall along the gap hides the south from it; its waypoints.
  auto* wall = engine::GameObject::Create("sight wall");
  wall->SetLayer(engine::Layers::kWalls);
  wall->transform()->SetPosition({0.f, 2.5f, 10.f});
  wall->AddComponent<engine::BoxCollider>()->SetSize({40.f, 5.f, 0.5f});
  for (int i = 0; i < 8; ++i) {
    auto* go = engine::GameObject::Create("waypoint");
    go->transform()->SetPosition({-17.f + 34.f * static_cast<float>(i) / 7.f, 0.f, 13.f});
    go->AddComponent<Waypoint>();
  }

  std::mt19937 random(23);
  std::uniform_real_distribution<float> southX(-18.f, 18.f), southZ(-14.f, -8.f);
  std::uniform_real_distribution<float> northX(-18.f, 18.f), northZ(11.8f, 14.2f);
  for (int i = 0; i < kEnemies; ++i) {
    const bool idle = mode == Mode::HalfIdle && i % 2 == 1;
    const Vector3 at =
        idle ? Vector3(northX(random), 0.f, northZ(random)) : Vector3(southX(random), 0.f, southZ(random));
    engine::GameObject* made =
        engine::Instantiate(scene.enemyTemplate, at, engine::math::Identity(), scene.server->transform());
    if (auto* ai = made->GetComponent<UniversalAI>()) {
      ai->StartPosition = at;
      // Idle ones cannot cross the gap, so they stay on their strip.
      ai->SetZombieType({3.f, 10.f, 1.f, idle ? ZombieMetaType::SIMPLE_ZOMBIE_ONE_ARM : ZombieMetaType::SIMPLE_ZOMBIE});
      scene.enemies.push_back(ai);
    }
    scene.server->server()->Spawn(made);
  }
  return scene;
}

void RunFrames(benchmark::State& state, Mode mode) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine eng(std::make_unique<engine::ManualClock>());
  engine::Application::SetBatchMode(true);
  engine::Application::SetTargetFrameRate(kServerFrameRate);
  engine::Time::SetFixedDeltaTime(1.f / kServerFrameRate);
  auto network = engine::LoopbackNetwork::Create();
  Scene scene = BuildScene(network, mode);
  auto frame = [&] {
    eng.manualClock()->Advance(kFrame);
    eng.Step();
  };
  for (int i = 0; i < kWarmUp; ++i) frame();
  for (auto _ : state) frame();
  int chasing = 0;
  for (UniversalAI* ai : scene.enemies) chasing += ai->target() != nullptr;
  state.counters["chasing"] = chasing;
  engine::DestroyImmediate(scene.enemyTemplate);
  engine::Application::SetDataPath({});
}

void BM_EnemyAIChase(benchmark::State& state) { RunFrames(state, Mode::Chase); }
void BM_EnemyAIHalfIdle(benchmark::State& state) { RunFrames(state, Mode::HalfIdle); }
void BM_EnemyAINone(benchmark::State& state) { RunFrames(state, Mode::NoAI); }

BENCHMARK(BM_EnemyAIChase)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(BM_EnemyAIHalfIdle)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(BM_EnemyAINone)->Unit(benchmark::kMillisecond)->Iterations(kFrames);

}  // namespace

BENCHMARK_MAIN();
