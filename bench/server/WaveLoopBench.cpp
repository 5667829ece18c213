// The wave loop's share of a dedicated server frame at 10 frames a second, stepped through the
// engine's own frame on a manual clock (0.1 s a frame), with 500 counted enemies alive and 4
// players. Each frame one enemy dies, so every spawn pass does the whole of its work: it retires
// the dead one, spawns a replacement from the pool at a spawn point (of 40) and sends the
// composition of what is left (500 alive plus the queue) to the clients. The director runs on a
// server without clients, so the composition is built and written but goes nowhere.
//
// BM_WaveLoopFrame is that frame; BM_WaveLoopIdleFrame the same scene (500 units, players, spawn
// points, a server) without a wave loop. The loop's cost per frame is the difference.
//
// Counters: alive (counted enemies alive at the end), spawned (replacements per frame, about 0.5).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "match/AtackWavesManager.h"
#include "match/SpawnerPosition.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "player/RemotePersonConroller.h"
#include "units/Unit.h"
#include "units/UnitType.h"
#include "units/UnitsPool.h"

namespace {

constexpr int kEnemies = 500;
constexpr int kPlayers = 4;
constexpr int kSpawnPoints = 40;
constexpr int kServerFrameRate = 10;  // frames a second
constexpr double kFrame = 1.0 / kServerFrameRate;
constexpr int kFrames = 300;  // timed frames
// Records enough for the warm-up, the timed frames and the deaths still lying in the level.
constexpr int kRecords = kEnemies + 2 * kFrames + 200;

// A unit that is alive until the bench kills it.
class BenchUnit final : public Unit {
 public:
  bool Initialized() const override { return true; }
  bool Alive() const override { return alive; }
  void Awaken() override {}
  void Activate(engine::Vector3 position, engine::Quaternion, bool) override {
    alive = true;
    transform()->SetPosition(position);
  }
  void Deactivate() override { alive = false; }
  bool alive = false;
};

// A poolable type: the pool keeps parked units, as it does for the game's newer kinds.
class BenchUnitType final : public UnitType {
 public:
  using UnitType::UnitType;
  Unit* SpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive) override {
    Unit* unit = Make();
    unit->Activate(position, rotation, !passive);
    return unit;
  }
  engine::Task<Unit*> SpawnDisabledUnit() override { return engine::FromResult<Unit*>(Make()); }
  void SaveCurrentConfig() override {}
  void LoadCurrentConfig() override { Initialized = true; }
  void SetKind(std::string kind) { _metaType = std::move(kind); }

 private:
  Unit* Make() {
    auto* unit = engine::GameObject::Create(name())->AddComponent<BenchUnit>();
    unit->SetUnitType(this);
    return unit;
  }
};

struct Scene {
  std::shared_ptr<BenchUnitType> type;
  std::shared_ptr<int> spawns = std::make_shared<int>(0);  // units placed at the spawn points
  engine::GameObject* directorTemplate = nullptr;
  engine::NetworkManager* server = nullptr;
  AtackWavesManager* director = nullptr;
};

Scene BuildScene(const std::shared_ptr<engine::LoopbackNetwork>& network) {
  Scene scene;
  scene.type = std::make_shared<BenchUnitType>("Walker");
  scene.type->SetKind("SIMPLE_ZOMBIE");
  scene.type->IconName = "walker";
  engine::Resources::Register("Zombies/Walker", scene.type);

  scene.directorTemplate = engine::GameObject::CreateTemplate("Director");
  scene.directorTemplate->AddComponent<engine::NetworkIdentity>();
  scene.directorTemplate->AddComponent<AtackWavesManager>();
  auto* root = engine::GameObject::Create("Server");
  scene.server = root->AddComponent<engine::NetworkManager>();
  scene.server->worldRoot = root->transform();
  scene.server->spawnTemplates = {scene.directorTemplate};
  scene.server->networkPort = 0;
  scene.server->transportFactory = [network] { return network->CreateTransport(); };
  scene.server->StartServer();

  for (int i = 0; i < kPlayers; ++i) engine::GameObject::Create("Player")->AddComponent<RemotePersonConroller>();
  for (int i = 0; i < kSpawnPoints; ++i) {
    auto* point = engine::GameObject::Create("SpawnPoint")->AddComponent<SpawnerPosition>();
    point->Units = {"FAST_ZOMBIE", "SIMPLE_ZOMBIE", "SOLDIER"};
    point->Weight = i % 3;
    point->transform()->SetPosition({static_cast<float>(i), 0.f, 0.f});
    point->OnUnitSpawn.Add([spawns = scene.spawns] { ++*spawns; });
  }
  UnitsPool::Instance()->SetUnitCount(scene.type.get(), kEnemies + 100);
  return scene;
}

void ServerSettings() {
  engine::Application::SetBatchMode(true);
  engine::Application::SetTargetFrameRate(kServerFrameRate);
  engine::Time::SetFixedDeltaTime(1.f / kServerFrameRate);
}

void BM_WaveLoopFrame(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine eng(std::make_unique<engine::ManualClock>());
  ServerSettings();
  auto network = engine::LoopbackNetwork::Create();
  Scene scene = BuildScene(network);
  auto frame = [&] {
    eng.manualClock()->Advance(kFrame);
    eng.Step();
  };

  engine::GameObject* made = engine::Instantiate(scene.directorTemplate, scene.server->transform());
  AtackWavesManager* director = made->GetComponent<AtackWavesManager>();
  AtackWavesManager::AtackWave wave;
  wave.Zombies.assign(kRecords, "Walker");
  wave.MaxZombieCount = kEnemies;
  wave.StartTimer = 0;
  director->Waves = {wave};
  // One pass a frame.
  director->MinSpawnInterval = static_cast<float>(kFrame);
  director->MaxSpawnInterval = static_cast<float>(kFrame);
  scene.server->server()->Spawn(made);
  director->SetNetworkActive(true);
  for (int i = 0; i < 3 * kEnemies && director->ActiveEnemy().size() < static_cast<std::size_t>(kEnemies); ++i) {
    frame();
  }
  if (director->ActiveEnemy().size() < static_cast<std::size_t>(kEnemies)) {
    state.SkipWithError("the wave did not reach 500 enemies");
    return;
  }

  const int spawnedBefore = *scene.spawns;
  std::size_t victim = 0;
  bool killFrame = false;
  for (auto _ : state) {
    const auto& alive = director->ActiveEnemy();
    // A pass takes two frames (the spawn resumes on the next one), so a death every other frame
    // keeps the wave at 500.
    killFrame = !killFrame;
    if (killFrame && !alive.empty()) {
      if (auto* unit = dynamic_cast<BenchUnit*>(alive[victim++ % alive.size()].get())) unit->alive = false;
    }
    frame();
  }
  state.counters["alive"] = static_cast<double>(director->ActiveEnemy().size());
  state.counters["spawned"] =
      benchmark::Counter(static_cast<double>(*scene.spawns - spawnedBefore), benchmark::Counter::kAvgIterations);
  engine::DestroyImmediate(scene.directorTemplate);
  engine::Resources::Clear();
}

void BM_WaveLoopIdleFrame(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine eng(std::make_unique<engine::ManualClock>());
  ServerSettings();
  auto network = engine::LoopbackNetwork::Create();
  Scene scene = BuildScene(network);
  auto frame = [&] {
    eng.manualClock()->Advance(kFrame);
    eng.Step();
  };
  std::vector<engine::Task<Unit*>> units;
  for (int i = 0; i < kEnemies; ++i) {
    units.push_back(UnitsPool::Instance()->GetUnit(scene.type.get(), {}, {}, false));
  }
  for (int i = 0; i < 50; ++i) frame();
  for (auto _ : state) frame();
  int alive = 0;
  for (const auto& unit : units) alive += unit.IsCompleted() && !unit.IsFaulted();
  state.counters["alive"] = alive;
  engine::DestroyImmediate(scene.directorTemplate);
  engine::Resources::Clear();
}

BENCHMARK(BM_WaveLoopFrame)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK(BM_WaveLoopIdleFrame)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

}  // namespace

BENCHMARK_MAIN();
