// What component units cost the dedicated server: the test levels' melee and shooter units (500
// unless told; their real templates and documents, assembled as a dedicated server assembles them)
// pre-created by the unit pool, either all parked or all taken out of it into play and walking the
// yard, with a client per player (4 unless told) over the loopback transport, at 10 frames a second
// on a manual clock. A run without units is the baseline. In play, the units' own AI decides too,
// with no player in the match to find: the bench walks them. A second case hands the units to
// their AI with players in the yard: all in play, half of them awake and chasing the players
// standing there (bodies with a damage receiver of the players' side), half never woken, so idle.
//
//   component_unit_bench [--units=N[,N...]] [--players=N[,N...]] [--frames=N]
// runs every case for every combination and prints each run's stages as a table
// (bench/support/FrameReport.h).
//
// The clients run in the same process and frame. Their copies hold only the unit's networked
// state: they read what the server sends, as the real copies do, and their work (their network
// managers and those states) is timed apart and left out of the server's figures.
//
// Counters, in ms per server frame unless named otherwise:
//   server_frame   the whole frame less the clients' work: the headline figure
//   ai             the units' AI components' own frames: their decision ticks (target search,
//                  sight, state choice) and per-frame countdown, not the skills they drive
//   detour         the navigation crowd's own update (DetourCrowd)
//   networking     the server's network manager: reading the clients, writing every change
//   skills, unit_state, unit_frame   the units' skills controllers', states' and own frames
//   physics        the physics world's fixed step (the bodies' sync with it)
//   animators      the animator world's frame
//   navigation     the crowd's routine less DetourCrowd: the write-back to the agents, upkeep
//   rest           what is left: other components, routines, starts and destroys
//   clients        the clients' work, left out of server_frame
//   down_bytes_per_client_s / up_bytes_per_client_s   what each client receives and sends a
//                  second, with the layer's framing
//   in_play        units the server has in play
//   variety_changes_per_s   the server's units whose animation variety value changed, a second:
//                  each change is a state sent to every client, in play or parked
// and in the AI case also:
//   chasing        awake units chasing or attacking at the end

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "bench/support/FrameReport.h"
#include "bench/support/FrameTiming.h"
#include "levels/ComponentUnitTemplates.h"
#include "platform/anim/AnimatorWorld.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Files.h"
#include "platform/core/FrameProbe.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Task.h"
#include "platform/nav/NavLevel.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/detail/CrowdWorld.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/physics/PhysicsWorld.h"
#include "units/Damageable.h"
#include "units/Unit.h"
#include "units/UnitsPool.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/SkillsController.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAI.h"
#include "units/framework/UnitState.h"
#include "units/framework/UnitType.h"

namespace {

constexpr int kPlayers = 4;           // unless told: a client each
constexpr int kUnits = 500;           // unless told
constexpr int kServerFrameRate = 10;  // frames a second
constexpr double kFrame = 1.0 / kServerFrameRate;
constexpr unsigned kSeed = 23;  // the engine's random numbers
constexpr int kWarmUp = 30;     // frames before timing: full states sent, first paths found
constexpr int kFrames = 200;    // timed, unless told

using benchsupport::Clock;
using benchsupport::Since;
using benchsupport::Timed;
using benchsupport::TimedNetworkManager;
using engine::Vector3;

// The stages of the server's frame the engine's probe times, by the class doing the work.
enum Stage { kSkills, kUnitState, kUnitFrame, kPhysics, kAnimators, kNavigation, kStageCount };

struct Split {
  double networking = 0.0, clients = 0.0, ai = 0.0;
  double stages[kStageCount] = {};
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

// A client's copy of the unit's networked base: it reads the unit's type name, so that the copy
// has the server's networked components in the server's order (a spawn with another count is
// refused). It stays out of the registry of units the server's match code walks.
class ClientUnit final : public ::Unit {
 public:
  bool Initialized() const override { return true; }
  bool Alive() const override { return false; }
  void Awaken() override {}
  void Activate(Vector3, engine::Quaternion, bool) override {}
  void Deactivate() override {}

 protected:
  void OnEnable() override {}
  void OnDisable() override {}
};

// The units' own AI, its frame timed apart. The assembly adds it through the AI's factory.
class TimedAI final : public UniUnit::UnitAI {
 public:
  void Update() override {
    Timed timed(g_split.ai);
    UniUnit::UnitAI::Update();
  }
};

// Times the engine's per-frame calls for the classes of the stages: the units' skills frame
// (their skills controller), their state's and their own frame, and the engine's physics step,
// animators and navigation (the crowd's routine; DetourCrowd's share is taken out of it). A call
// made inside another timed one counts to the outer one. The classes timed by their own scopes
// (the AI, the network managers, the clients' copies) are left to them.
class StageProbe final : public engine::FrameProbe {
 public:
  StageProbe() { engine::SetFrameProbe(this); }
  ~StageProbe() override { engine::SetFrameProbe(nullptr); }
  StageProbe(const StageProbe&) = delete;
  StageProbe& operator=(const StageProbe&) = delete;

  int Enter(const engine::Component& component) override {
    const int stage = StageOf(component);
    if (stage < 0) return -1;
    if (_depth++ == 0) _start = Clock::now();
    return stage;
  }
  void Leave(int stage) override {
    if (--_depth == 0) g_split.stages[stage] += Since(_start);
  }

 private:
  // The stage of a class, found once per class (a small table keyed by its type).
  int StageOf(const engine::Component& component) {
    const std::type_info* type = &typeid(component);
    Entry& entry = _known[(reinterpret_cast<std::uintptr_t>(type) >> 4) % kKnown];
    if (entry.type != type) entry = Entry{type, Classify(component)};
    return entry.stage;
  }
  template <class T>
  static bool Is(const engine::Component& component) {
    return dynamic_cast<const T*>(&component) != nullptr;
  }
  static int Classify(const engine::Component& component) {
    if (Is<ClientUnitState>(component) || Is<TimedAI>(component) || Is<TimedNetworkManager>(component)) return -1;
    if (Is<UniUnit::SkillsController>(component)) return kSkills;
    if (Is<UniUnit::UnitState>(component)) return kUnitState;
    if (Is<UniUnit::Unit>(component)) return kUnitFrame;
    if (Is<engine::PhysicsWorld>(component)) return kPhysics;
    if (Is<engine::AnimatorWorld>(component)) return kAnimators;
    if (Is<engine::NavMeshWorld>(component)) return kNavigation;
    return -1;
  }
  struct Entry {
    const std::type_info* type = nullptr;
    int stage = -1;
  };
  static constexpr std::size_t kKnown = 64;
  Entry _known[kKnown];
  int _depth = 0;
  Clock::time_point _start = 0;
};

// The unit kinds the bench holds, half of the units each: their documents ship in the mirror.
struct Kind {
  const char* unitName;
  const char* templatePath;
};
constexpr Kind kKinds[] = {{"TestUnitMelee", ComponentUnitTemplates::kMelee},
                           {"TestUnitShooter", ComponentUnitTemplates::kShooter}};

// Where the `index`th player stands: along the yard's start line, 2 m apart, a second line 2 m
// behind the first from the fifth on.
Vector3 PlayerSpot(int index) {
  return Vector3(-3.f + 2.f * static_cast<float>(index % 4), 0.f, -17.f + 2.f * static_cast<float>(index / 4));
}

// The engine, the test level, the unit types, the server with its pool filled and parked, then
// the units taken into play and the clients joined: what both cases share.
class Match {
 public:
  Match(benchmark::State& state, int players)
      : _state(state), _players(players), _loadBefore(benchsupport::LoadAverage()) {
    engine::Debug::SetConsoleOutput(false);
    // The same draws every run, so that two builds' instruction counts compare like for like.
    engine::Random::Generator().seed(kSeed);
    UniUnit::UnitAI::SetFactory([](engine::GameObject& scriptRoot) { return scriptRoot.AddComponent<TimedAI>(); });
    engine::Application::SetBatchMode(true);
    engine::Application::SetTargetFrameRate(kServerFrameRate);
    engine::Time::SetFixedDeltaTime(1.f / kServerFrameRate);
    engine::Application::SetDataPath(TARNBY_BENCH_ASSETS);
  }
  ~Match() {
    for (TimedNetworkManager* client : clients) client->StopClient();
    if (server != nullptr) server->StopServer();
    for (engine::GameObject* made : _clientTemplates) engine::DestroyImmediate(made);
    if (_player != nullptr) engine::DestroyImmediate(_player);
    UniUnit::UnitAI::SetFactory(nullptr);
    engine::Application::SetDataPath({});
  }

  void Frame() {
    _engine.manualClock()->Advance(kFrame);
    _engine.Step();
  }
  void TimedFrame() { benchsupport::TimedFrame(_engine, kFrame); }

  // False, with the run skipped, when something could not be set up.
  bool Open(int units) {
    if (!engine::LoadLevel("levels/testlevel")) return Fail("the test level did not load");
    const std::filesystem::path documents =
        std::filesystem::path(TARNBY_BENCH_ASSETS) / "mirror" / "tarnby" / "1.0.0" / "1" / "units";
    ComponentUnitTemplates::Register();
    for (const Kind& kind : kKinds) {
      const std::string document =
          engine::Files::ReadAllText(documents / (std::string(kind.unitName) + ".json")).value_or("");
      if (!UniUnit::ConfigLoader::LoadUnitConfig(document)) {
        return Fail("a unit document was refused");
      }
      auto type = std::make_shared<UniUnit::UnitType>(kind.unitName);
      type->configUnitName = kind.unitName;
      type->unitTemplatePath = kind.templatePath;
      types.push_back(type);
    }
    for (engine::GameObject* made : ComponentUnitTemplates::Templates()) {
      // The same name gives the same asset id: the clients make these instead.
      engine::GameObject* copy = engine::GameObject::CreateTemplate(made->name());
      copy->AddComponent<engine::NetworkIdentity>();
      copy->AddComponent<ClientUnit>();
      copy->AddComponent<ClientUnitState>();
      _clientTemplates.push_back(copy);
    }
    _player = engine::GameObject::CreateTemplate("Player");
    _player->AddComponent<engine::NetworkIdentity>();
    server = MakePeer("server", false);
    server->StartServer();

    // The pool pre-creates its units parked, as a level does before its first wave.
    UnitsPool* pool = UnitsPool::Instance();
    _perKind = units / static_cast<int>(types.size());
    for (const auto& type : types) pool->SetUnitCount(type.get(), _perKind);
    for (int i = 0; i < 600 && Parked() < Wanted(); ++i) Frame();
    if (Parked() < Wanted()) return Fail("the pool did not fill");
    return true;
  }

  // Takes every parked unit into play; `passive(i)` tells which stay unawakened.
  template <class Passive>
  bool TakeIntoPlay(Passive passive) {
    UnitsPool* pool = UnitsPool::Instance();
    std::vector<engine::Task<Unit*>> taking;
    int index = 0;
    for (const auto& type : types) {
      for (int i = 0; i < _perKind; ++i) {
        taking.push_back(pool->GetUnit(type.get(), OnMesh(), engine::math::Identity(), passive(index++)));
      }
    }
    for (int i = 0; i < 100; ++i) Frame();
    for (engine::Task<Unit*>& task : taking) {
      if (!task.IsCompleted() || task.IsFaulted()) return Fail("a unit did not come out of the pool");
      playing.emplace_back(dynamic_cast<UniUnit::Unit*>(task.Result()));
    }
    return true;
  }

  void JoinClients() {
    for (int i = 0; i < _players; ++i) {
      clients.push_back(MakePeer("client", true));
      clients.back()->networkPort = server->server()->port();
      clients.back()->StartClient();
    }
    for (int i = 0; i < 20; ++i) Frame();
    for (engine::NetworkConnection* connection : server->server()->connections()) connection->verified = true;
  }

  Vector3 OnMesh() {
    for (int tries = 0; tries < 20; ++tries) {
      if (auto hit = engine::NavMesh::SamplePosition(Vector3(_x(_random), 0.f, _z(_random)), 1.f)) return hit->position;
    }
    return Vector3(0.f, 0.f, -10.f);
  }

  std::uint64_t Bytes(bool received) const { return benchsupport::ClientBytes(clients, received); }

  // DetourCrowd's time so far; 0 while no agent walks.
  static double CrowdSeconds() {
    engine::NavMeshWorld* navigation = engine::NavMeshWorld::Peek();
    return navigation != nullptr ? navigation->crowds().detourSeconds() : 0.0;
  }

  // Counters every case reports, for the timed frames.
  void Report(double frames, std::uint64_t receivedBefore, std::uint64_t sentBefore, double crowdBefore) {
    const double loadAfter = benchsupport::LoadAverage();
    const double seconds = static_cast<double>(_state.iterations()) * kFrame;
    _state.counters["server_frame"] = PerFrame(frames - g_split.clients);
    _state.counters["ai"] = PerFrame(g_split.ai);
    _state.counters["detour"] = PerFrame(CrowdSeconds() - crowdBefore);
    _state.counters["networking"] = PerFrame(g_split.networking);
    const double crowd = CrowdSeconds() - crowdBefore;
    double staged = 0.0;
    for (double stage : g_split.stages) staged += stage;
    _state.counters["skills"] = PerFrame(g_split.stages[kSkills]);
    _state.counters["unit_state"] = PerFrame(g_split.stages[kUnitState]);
    _state.counters["unit_frame"] = PerFrame(g_split.stages[kUnitFrame]);
    _state.counters["physics"] = PerFrame(g_split.stages[kPhysics]);
    _state.counters["animators"] = PerFrame(g_split.stages[kAnimators]);
    // The crowd's routine holds DetourCrowd's update: the rest of it is the write-back and upkeep.
    _state.counters["navigation"] = PerFrame(g_split.stages[kNavigation] - crowd);
    _state.counters["rest"] = PerFrame(frames - g_split.clients - g_split.ai - g_split.networking - staged);
    _state.counters["clients"] = PerFrame(g_split.clients);
    _state.counters["down_bytes_per_client_s"] =
        static_cast<double>(Bytes(true) - receivedBefore) / seconds / static_cast<double>(_players);
    _state.counters["up_bytes_per_client_s"] =
        static_cast<double>(Bytes(false) - sentBefore) / seconds / static_cast<double>(_players);
    _state.counters["units"] = static_cast<double>(_perKind) * static_cast<double>(types.size());
    _state.counters["players"] = _players;
    _state.counters["load_before"] = _loadBefore;
    _state.counters["load_after"] = loadAfter;
    int alive = 0;
    for (const engine::Ref<UniUnit::Unit>& unit : playing) alive += unit && unit->Alive();
    _state.counters["in_play"] = alive;
  }
  static benchmark::Counter PerFrame(double seconds) {
    return benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations);
  }

  std::vector<std::shared_ptr<UniUnit::UnitType>> types;
  std::vector<engine::Ref<UniUnit::Unit>> playing;
  TimedNetworkManager* server = nullptr;
  std::vector<TimedNetworkManager*> clients;

 private:
  bool Fail(const char* why) {
    _state.SkipWithError(why);
    return false;
  }
  int Wanted() const { return _perKind * static_cast<int>(types.size()); }
  int Parked() const {
    int held = 0;
    for (const auto& type : types) held += static_cast<int>(UnitsPool::Instance()->GetUnitsQueue(type.get()).size());
    return held;
  }
  TimedNetworkManager* MakePeer(const char* name, bool client) {
    auto* root = engine::GameObject::Create(name);
    auto* manager = root->AddComponent<TimedNetworkManager>();
    manager->part = client ? &g_split.clients : &g_split.networking;
    manager->worldRoot = root->transform();
    manager->playerTemplate = _player;
    if (client) {
      manager->spawnTemplates.assign(_clientTemplates.begin(), _clientTemplates.end());
    } else {
      manager->spawnTemplates.assign(ComponentUnitTemplates::Templates().begin(),
                                     ComponentUnitTemplates::Templates().end());
    }
    manager->networkPort = 0;
    manager->transportFactory = [network = _network] { return network->CreateTransport(); };
    return manager;
  }

  benchmark::State& _state;
  int _players = kPlayers;
  double _loadBefore = -1.0;
  engine::Engine _engine{std::make_unique<engine::ManualClock>()};
  StageProbe _probe;
  std::shared_ptr<engine::LoopbackNetwork> _network = engine::LoopbackNetwork::Create();
  std::vector<engine::GameObject*> _clientTemplates;
  engine::GameObject* _player = nullptr;
  int _perKind = 0;
  std::mt19937 _random{23};
  std::uniform_real_distribution<float> _x{-11.f, 11.f}, _z{-19.f, -1.f};
};

// Args: units, players, in play (0 parked, 1 in play).
void BM_ComponentUnits(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  const bool inPlay = state.range(2) != 0;
  Match match(state, static_cast<int>(state.range(1)));
  if (!match.Open(units)) return;
  if (inPlay && !match.TakeIntoPlay([](int) { return false; })) return;
  match.JoinClients();

  // Units in play walk the yard from one point to the next.
  auto walk = [&] {
    for (const engine::Ref<UniUnit::Unit>& unit : match.playing) {
      engine::NavMeshAgent* agent = unit ? unit->agent.get() : nullptr;
      if (agent == nullptr || !agent->isOnNavMesh()) continue;
      if (!agent->hasPath() || agent->remainingDistance() < 0.5f) agent->SetDestination(match.OnMesh());
    }
  };
  for (int i = 0; i < kWarmUp; ++i) {
    walk();
    match.Frame();
  }

  const std::uint64_t receivedBefore = match.Bytes(true);
  const std::uint64_t sentBefore = match.Bytes(false);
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
  const double crowdBefore = Match::CrowdSeconds();
  g_split = Split{};
  double frames = 0.0;
  for (auto _ : state) {
    walk();
    Clock::time_point start = Clock::now();
    match.TimedFrame();
    frames += Since(start);
    std::vector<float> now = varieties();
    for (std::size_t i = 0; i < now.size(); ++i) varietyChanges += now[i] != variety[i];
    variety = std::move(now);
  }

  match.Report(frames, receivedBefore, sentBefore, crowdBefore);
  const double seconds = static_cast<double>(state.iterations()) * kFrame;
  state.counters["variety_changes_per_s"] = static_cast<double>(varietyChanges) / seconds;
}

// The units under their own AI: every other one awake and chasing the players, the rest never
// woken. Args: units, players.
void BM_ComponentUnitsUnderAI(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  const int playerCount = static_cast<int>(state.range(1));
  Match match(state, playerCount);
  if (!match.Open(units)) return;
  // The players: bodies the units can see and hit, whose hits nobody takes, so they never fall.
  std::vector<engine::GameObject*> players;
  for (int i = 0; i < playerCount; ++i) {
    engine::GameObject* body = engine::GameObject::Create("PlayerBody");
    body->SetActive(false);
    body->SetLayer(engine::Layers::kPlayer);
    auto* capsule = body->AddComponent<engine::CapsuleCollider>();
    capsule->SetRadius(0.4f);
    capsule->SetHeight(1.8f);
    capsule->SetCenter(Vector3(0.f, 0.9f, 0.f));
    body->AddComponent<Damageable>()->Side = Damageable::UnitSide::Peoples;
    body->transform()->SetPosition(PlayerSpot(i));
    body->SetActive(true);
    players.push_back(body);
  }
  if (!match.TakeIntoPlay([](int index) { return index % 2 == 1; })) return;
  match.JoinClients();
  for (int i = 0; i < kWarmUp; ++i) match.Frame();

  const std::uint64_t receivedBefore = match.Bytes(true);
  const std::uint64_t sentBefore = match.Bytes(false);
  if (engine::NavMeshWorld::Peek() == nullptr) {
    state.SkipWithError("no agent walks");
    return;
  }
  const double crowdBefore = Match::CrowdSeconds();
  g_split = Split{};
  double frames = 0.0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    match.TimedFrame();
    frames += Since(start);
  }

  match.Report(frames, receivedBefore, sentBefore, crowdBefore);
  int chasing = 0;
  for (const engine::Ref<UniUnit::Unit>& unit : match.playing) {
    UniUnit::UnitState* unitState = unit ? unit->unitState() : nullptr;
    if (unitState == nullptr || !unitState->awakened()) continue;
    const UniUnit::AIState decided = unitState->aiState();
    chasing += decided == UniUnit::AIState::Chase || decided == UniUnit::AIState::Attack;
  }
  state.counters["chasing"] = chasing;
  for (engine::GameObject* body : players) engine::DestroyImmediate(body);
}

}  // namespace

int main(int argc, char** argv) {
  const benchsupport::FrameBenchOptions options =
      benchsupport::ReadFrameBenchOptions(argc, argv, "units", {{kUnits}, {kPlayers}, kFrames});
  auto timed = [&options](benchmark::internal::Benchmark* bench) {
    bench->Unit(benchmark::kMillisecond)->Iterations(options.frames);
  };
  for (int p : options.players) {
    timed(benchmark::RegisterBenchmark("no_units", BM_ComponentUnits)
              ->Args({0, p, 0})
              ->ArgNames({"units", "players", "in_play"}));
    for (int u : options.sizes) {
      timed(benchmark::RegisterBenchmark("parked", BM_ComponentUnits)
                ->Args({u, p, 0})
                ->ArgNames({"units", "players", "in_play"}));
      timed(benchmark::RegisterBenchmark("in_play_no_players", BM_ComponentUnits)
                ->Args({u, p, 1})
                ->ArgNames({"units", "players", "in_play"}));
      timed(benchmark::RegisterBenchmark("under_ai", BM_ComponentUnitsUnderAI)
                ->Args({u, p})
                ->ArgNames({"units", "players"}));
    }
  }
  return benchsupport::RunFrameTables(benchsupport::FrameTable{
      "Component units on the dedicated server, the test level's geometry, at 10 frames a second",
      "units",
      "units",
      "server_frame",
      "detour",
      {{"server_frame", "whole server frame", "whole frame"},
       {"ai", "AI: the units' decisions (target search, sight, state choice)", "AI", 1},
       {"detour", "DetourCrowd's own update", "DetourCrowd", 1},
       {"networking", "networking: the server's side", "networking", 1},
       {"skills", "skills: the units' skills controllers' frame", "skills", 1},
       {"unit_state", "unit state: the units' state's frame", "unit state", 1},
       {"unit_frame", "unit: the units' own frame", "unit", 1},
       {"physics", "physics: the fixed step, bodies' sync included", "physics", 1},
       {"animators", "animators", "animators", 1},
       {"navigation", "navigation: the crowd's write-back and upkeep", "navigation", 1},
       {"rest", "the rest: other components, routines, starts, destroys", "the rest", 1}},
      {{"down_bytes_per_client_s", "bytes a second each client receives"},
       {"up_bytes_per_client_s", "bytes a second each client sends"},
       {"in_play", "units in play"},
       {"variety_changes_per_s", "animation variety changes a second"},
       {"chasing", "awake units chasing or attacking at the end"}}});
}
