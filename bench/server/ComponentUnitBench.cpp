// What component units cost the dedicated server: 500 of the test levels' melee and shooter units
// (their real templates and documents, assembled as a dedicated server assembles them) pre-created
// by the unit pool, either all parked or all taken out of it into play and walking the yard, with
// 4 clients over the loopback transport, at 10 frames a second on a manual clock. A run without
// units is the baseline.
//
// The clients run in the same process and frame. Their copies hold only the unit's networked
// state: they read what the server sends, as the real copies do, and their work (their network
// managers and those states) is timed apart and left out of the server's figures.
//
// Counters, in ms per server frame unless named otherwise:
//   server_frame   the whole frame less the clients' work: the headline figure
//   networking     the server's network manager: reading the clients, writing every change
//   clients        the 4 clients' work, left out of server_frame
//   down_bytes_per_client_s / up_bytes_per_client_s   what each client receives and sends a
//                  second, with the layer's framing
//   in_play        units the server has in play
//   variety_changes_per_s   the server's units whose animation variety value changed, a second:
//                  each change is a state sent to every client, in play or parked

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/FrameTiming.h"
#include "matchmaking/TestUnitTemplates.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Task.h"
#include "platform/nav/NavLevel.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "units/UnitsPool.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitState.h"
#include "units/framework/UnitType.h"

namespace {

constexpr int kClients = 4;
constexpr int kUnits = 500;
constexpr int kServerFrameRate = 10;  // frames a second
constexpr double kFrame = 1.0 / kServerFrameRate;
constexpr int kWarmUp = 30;  // frames before timing: full states sent, first paths found
constexpr int kFrames = 200;

using benchsupport::Clock;
using benchsupport::Since;
using benchsupport::Timed;
using benchsupport::TimedNetworkManager;
using engine::Vector3;

struct Split {
  double networking = 0.0, clients = 0.0;
};
Split g_split;

// A client's copy of a unit: the networked state it reads.
class ClientUnitState final : public UniUnit::UnitState {
 public:
  void Update() override {
    Timed timed(g_split.clients);
    UniUnit::UnitState::Update();
  }
};

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The unit kinds the bench holds, half of the units each: their documents ship in the mirror.
struct Kind {
  const char* unitName;
  const char* templatePath;
};
constexpr Kind kKinds[] = {{"TestUnitMelee", TestUnitTemplates::kMelee},
                           {"TestUnitShooter", TestUnitTemplates::kShooter}};

// Args: units, in play (0 parked, 1 in play).
void BM_ComponentUnits(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  const bool inPlay = state.range(1) != 0;
  engine::Debug::SetConsoleOutput(false);
  engine::Engine eng(std::make_unique<engine::ManualClock>());
  engine::Application::SetBatchMode(true);
  engine::Application::SetTargetFrameRate(kServerFrameRate);
  engine::Time::SetFixedDeltaTime(1.f / kServerFrameRate);
  engine::Application::SetDataPath(TARNBY_BENCH_ASSETS);
  auto network = engine::LoopbackNetwork::Create();
  auto frame = [&] {
    eng.manualClock()->Advance(kFrame);
    eng.Step();
  };

  if (!engine::LoadLevel("levels/testlevel")) {
    state.SkipWithError("the test level did not load");
    return;
  }
  const std::filesystem::path documents =
      std::filesystem::path(TARNBY_BENCH_ASSETS) / "mirror" / "tarnby" / "1.0.0" / "1" / "units";
  TestUnitTemplates::Register();
  std::vector<std::shared_ptr<UniUnit::UnitType>> types;
  std::vector<engine::GameObject*> clientTemplates;
  for (const Kind& kind : kKinds) {
    if (!UniUnit::ConfigLoader::LoadUnitConfig(ReadText(documents / (std::string(kind.unitName) + ".json")))) {
      state.SkipWithError("a unit document was refused");
      return;
    }
    auto type = std::make_shared<UniUnit::UnitType>(kind.unitName);
    type->configUnitName = kind.unitName;
    type->unitTemplatePath = kind.templatePath;
    types.push_back(type);
  }
  for (engine::GameObject* made : TestUnitTemplates::Templates()) {
    // The same name gives the same asset id: the clients make these instead.
    engine::GameObject* copy = engine::GameObject::CreateTemplate(made->name());
    copy->AddComponent<engine::NetworkIdentity>();
    copy->AddComponent<ClientUnitState>();
    clientTemplates.push_back(copy);
  }
  engine::GameObject* player = engine::GameObject::CreateTemplate("Player");
  player->AddComponent<engine::NetworkIdentity>();

  auto makePeer = [&](const char* name, bool client) {
    auto* root = engine::GameObject::Create(name);
    auto* manager = root->AddComponent<TimedNetworkManager>();
    manager->part = client ? &g_split.clients : &g_split.networking;
    manager->worldRoot = root->transform();
    manager->playerTemplate = player;
    if (client) {
      manager->spawnTemplates.assign(clientTemplates.begin(), clientTemplates.end());
    } else {
      manager->spawnTemplates.assign(TestUnitTemplates::Templates().begin(), TestUnitTemplates::Templates().end());
    }
    manager->networkPort = 0;
    manager->transportFactory = [network] { return network->CreateTransport(); };
    return manager;
  };
  TimedNetworkManager* server = makePeer("server", false);
  server->StartServer();

  // The pool pre-creates its units parked, as a level does before its first wave.
  UnitsPool* pool = UnitsPool::Instance();
  const int perKind = units / static_cast<int>(types.size());
  for (const auto& type : types) pool->SetUnitCount(type.get(), perKind);
  auto parked = [&] {
    int held = 0;
    for (const auto& type : types) held += static_cast<int>(pool->GetUnitsQueue(type.get()).size());
    return held;
  };
  for (int i = 0; i < 600 && parked() < perKind * static_cast<int>(types.size()); ++i) frame();
  if (parked() < perKind * static_cast<int>(types.size())) {
    state.SkipWithError("the pool did not fill");
    return;
  }

  std::vector<engine::Ref<UniUnit::Unit>> playing;
  std::mt19937 random(23);
  std::uniform_real_distribution<float> x(-11.f, 11.f), z(-19.f, -1.f);
  auto onMesh = [&] {
    for (int tries = 0; tries < 20; ++tries) {
      if (auto hit = engine::NavMesh::SamplePosition(Vector3(x(random), 0.f, z(random)), 1.f)) return hit->position;
    }
    return Vector3(0.f, 0.f, -10.f);
  };
  if (inPlay) {
    std::vector<engine::Task<Unit*>> taking;
    for (const auto& type : types) {
      for (int i = 0; i < perKind; ++i)
        taking.push_back(pool->GetUnit(type.get(), onMesh(), engine::math::Identity(), false));
    }
    for (int i = 0; i < 100; ++i) frame();
    for (engine::Task<Unit*>& task : taking) {
      if (!task.IsCompleted() || task.IsFaulted()) {
        state.SkipWithError("a unit did not come out of the pool");
        return;
      }
      playing.emplace_back(dynamic_cast<UniUnit::Unit*>(task.Result()));
    }
  }

  std::vector<TimedNetworkManager*> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(makePeer("client", true));
    clients.back()->networkPort = server->server()->port();
    clients.back()->StartClient();
  }
  for (int i = 0; i < 20; ++i) frame();
  for (engine::NetworkConnection* connection : server->server()->connections()) connection->verified = true;

  // Units in play walk the yard from one point to the next.
  auto walk = [&] {
    for (const engine::Ref<UniUnit::Unit>& unit : playing) {
      engine::NavMeshAgent* agent = unit ? unit->agent.get() : nullptr;
      if (agent == nullptr || !agent->isOnNavMesh()) continue;
      if (!agent->hasPath() || agent->remainingDistance() < 0.5f) agent->SetDestination(onMesh());
    }
  };
  for (int i = 0; i < kWarmUp; ++i) {
    walk();
    frame();
  }

  auto bytes = [&](bool received) { return benchsupport::ClientBytes(clients, received); };
  const std::uint64_t receivedBefore = bytes(true);
  const std::uint64_t sentBefore = bytes(false);
  std::vector<engine::Ref<UniUnit::UnitState>> serverStates;
  for (UniUnit::Unit* unit : UniUnit::Unit::all()) {
    if (unit->unitServer) serverStates.emplace_back(unit->unitState());
  }
  auto varieties = [&] {
    std::vector<float> values;
    for (const engine::Ref<UniUnit::UnitState>& unitState : serverStates) {
      values.push_back(unitState ? unitState->moveType() : 0.f);
    }
    return values;
  };
  std::vector<float> variety = varieties();
  int varietyChanges = 0;
  g_split = Split{};
  double frames = 0.0;
  for (auto _ : state) {
    walk();
    Clock::time_point start = Clock::now();
    frame();
    frames += Since(start);
    std::vector<float> now = varieties();
    for (std::size_t i = 0; i < now.size(); ++i) varietyChanges += now[i] != variety[i];
    variety = std::move(now);
  }

  const double n = static_cast<double>(state.iterations());
  auto perFrame = [](double seconds) { return benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations); };
  state.counters["server_frame"] = perFrame(frames - g_split.clients);
  state.counters["networking"] = perFrame(g_split.networking);
  state.counters["clients"] = perFrame(g_split.clients);
  const double seconds = n * kFrame;
  state.counters["down_bytes_per_client_s"] =
      static_cast<double>(bytes(true) - receivedBefore) / seconds / static_cast<double>(kClients);
  state.counters["up_bytes_per_client_s"] =
      static_cast<double>(bytes(false) - sentBefore) / seconds / static_cast<double>(kClients);
  int alive = 0;
  for (const engine::Ref<UniUnit::Unit>& unit : playing) alive += unit && unit->Alive();
  state.counters["in_play"] = alive;
  state.counters["variety_changes_per_s"] = static_cast<double>(varietyChanges) / seconds;

  for (TimedNetworkManager* client : clients) client->StopClient();
  server->StopServer();
  for (engine::GameObject* made : clientTemplates) engine::DestroyImmediate(made);
  engine::DestroyImmediate(player);
  engine::Application::SetDataPath({});
}
BENCHMARK(BM_ComponentUnits)
    ->ArgNames({"units", "in_play"})
    ->Args({0, 0})
    ->Args({kUnits, 0})
    ->Args({kUnits, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFrames);

}  // namespace

BENCHMARK_MAIN();
