// The whole dedicated server frame of a running match at 10 frames a second, stepped through the
// engine's own frame on a manual clock (0.1 s a frame): the test level's geometry and navigation
// mesh, live enemies of the older kinds (500 unless told; unit state, hit points, a body capsule and a head sphere on
// the enemies' layer, navigation agent, the AI, the server's body follower) in both of its locations, chasing the
// players (4 unless told) in the yard, and the players as bot clients over the loopback transport: each has its
// avatar, moves, turns its aim and fires every frame (the commands its first-person observer sends), and receives
// every enemy's and avatar's changes.
//
//   match_frame_bench [--enemies=N[,N...]] [--players=N[,N...]] [--frames=N]
// runs every combination and prints each run's stages as a table (bench/support/FrameReport.h).
//
// The clients run in the same process and frame; their own work (their network managers and
// their copies of the enemies and avatars) is timed apart and left out of the server's figures. Their copies hold
// no collider and no damage receiver, as they would not in the server's process: the server's queries and
// registries see only its own objects.
//
// Counters, in ms per server frame unless named otherwise:
//   server_frame   the whole frame less the clients' work: the headline figure
//   ai             the enemies' AI: its Update and its routines (target search with sight rays,
//                  the chase and blow rules, the pose written to the unit state)
//   movement       the navigation crowd (DetourCrowd and our agents) and the bodies following
//                  the agents
//   detour         DetourCrowd's own update within it
//   physics        the physics step with the layer's sync around it
//   networking     the server's network manager: reading the clients' commands, writing every
//                  changed state to every client
//   match          the rest of the server's frame: the avatars' server side, the unit states'
//                  hit point mirrors, the engine's per-frame upkeep
//   clients        the 4 clients' work, left out of server_frame
//   down_bytes_per_client_s / up_bytes_per_client_s   what each client receives and sends a
//                  second, with the layer's framing
//   matches_per_core   how many such matches one core holds at 10 frames a second
//   chasing        enemies holding a target at the end
//   on_mesh        enemies whose agent stands on the navigation mesh

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/FrameReport.h"
#include "bench/support/FrameTiming.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Routine.h"
#include "platform/core/Transform.h"
#include "platform/nav/NavLevel.h"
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
#include "player/AvatarAssembly.h"
#include "player/RemotePersonConroller.h"
#include "units/Damageable.h"
#include "units/UnitHitpoints.h"
#include "zombies/UnitState.h"
#include "zombies/UniversalAI.h"

namespace {

constexpr int kEnemies = 500;         // unless told
constexpr int kPlayers = 4;           // unless told
constexpr int kServerFrameRate = 10;  // frames a second
constexpr double kFrame = 1.0 / kServerFrameRate;
constexpr int kWarmUp = 30;   // frames before timing: the first searches, paths and full states
constexpr int kFrames = 300;  // timed, unless told
constexpr int kWeaponId = 3;
constexpr unsigned kSeed = 23;  // the engine's random numbers

using benchsupport::Clock;
using benchsupport::Since;
using benchsupport::Timed;
using benchsupport::TimedNetworkManager;
using engine::Vector3;

// Seconds of the frame spent in each part.
struct Split {
  double ai = 0.0, movement = 0.0, physics = 0.0, networking = 0.0, clients = 0.0;
};
Split g_split;

class TimedAI final : public UniversalAI {
 public:
  void Update() override {
    Timed timed(g_split.ai);
    UniversalAI::Update();
  }
};

// The dedicated server's follower: the body stands on the synchronised pose. The AI writes the
// pose a few times a second, so most frames there is nothing to move (and nothing for the
// physics sync to pick up).
class BodyFollower final : public engine::Component {
 public:
  void LateUpdate() override {
    Timed timed(g_split.movement);
    if (_state == nullptr) {
      _state = GetComponent<UnitState>();
      _body = transform();
    }
    const Vector3 p = _state->AgentPosition();
    if (p != _position || !_placed) {
      _position = p;
      _placed = true;
      _body->SetPosition(p);
    }
    const engine::Quaternion r = _state->AgentRotation();
    if (r != _rotation && glm::dot(r, r) > 0.5f) {
      _rotation = r;
      _body->SetRotation(r);
    }
  }

 private:
  // The enemy's own: they go with it.
  UnitState* _state = nullptr;
  engine::Transform* _body = nullptr;
  Vector3 _position{0.f};
  engine::Quaternion _rotation{0.f, 0.f, 0.f, 0.f};
  bool _placed = false;
};

// Brackets of the frame's stages that no component of ours runs in: the physics step (from the
// first FixedUpdate to the routines after the step), and the routine stage (from the last
// Update to a routine after the crowd's, then to one after the AI's).
class StageMarks final : public engine::Component {
 public:
  void FixedUpdate() override { _fixedStart = Clock::now(); }
  void Update() override {}
  void MarkUpdateEnd() { _updateEnd = Clock::now(); }

  // After the navigation world's routine and before any enemy's.
  void StartCrowdMark() { StartRoutine(AfterCrowd(this)); }
  // After every routine of the scene.
  void StartLateMarks() {
    StartRoutine(AfterPhysicsStep(this));
    StartRoutine(AfterAIRoutines(this));
  }

 private:
  static engine::Routine AfterPhysicsStep(StageMarks* self) {
    while (true) {
      co_await engine::WaitForFixedUpdate{};
      g_split.physics += Since(self->_fixedStart);
    }
  }
  static engine::Routine AfterCrowd(StageMarks* self) {
    while (true) {
      co_await engine::NextFrame{};
      g_split.movement += Since(self->_updateEnd);
      self->_crowdEnd = Clock::now();
    }
  }
  static engine::Routine AfterAIRoutines(StageMarks* self) {
    while (true) {
      co_await engine::NextFrame{};
      g_split.ai += Since(self->_crowdEnd);
    }
  }

  Clock::time_point _fixedStart, _updateEnd, _crowdEnd;
};

// The last Update of the frame: made after everything else has started.
class UpdateEndMark final : public engine::Component {
 public:
  StageMarks* marks = nullptr;
  void Update() override { marks->MarkUpdateEnd(); }
};

// The players run circles in the test level's yard: their bodies on the server (what the enemies
// chase), and each client's commands for its avatar along the same way, aiming ahead and firing.
class PlayerRunner final : public engine::Component {
 public:
  std::vector<engine::Transform*> bodies;
  std::vector<std::shared_ptr<RemotePersonConroller::RemotePersonView>> owners;
  void Update() override {
    Timed timed(g_split.movement);
    float t = engine::Time::time();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      // Four rings; a fifth player and on shares a ring, half a quarter turn behind.
      float angle = 0.3f * t + static_cast<float>(i % 4) * 1.5708f + static_cast<float>(i / 4) * 0.7854f;
      float radius = 2.f + 1.5f * static_cast<float>(i % 4);
      Vector3 at(radius * std::cos(angle), 0.f, -12.f + radius * std::sin(angle));
      bodies[i]->SetPosition(at);
      if (i < owners.size()) {
        owners[i]->CmdSetPosition(at);
        owners[i]->CmdSetTarget(at + Vector3(-std::sin(angle), 0.f, std::cos(angle)) * 20.f);
        owners[i]->CmdAtack();
      }
    }
  }
};

engine::GameObject* EnemyTemplate(bool server) {
  engine::GameObject* t = engine::GameObject::CreateTemplate("Enemy");
  t->AddComponent<engine::NetworkIdentity>();
  if (!server) {
    // A client's copy reads the states the server sends, within its network manager's time.
    t->AddComponent<UnitState>();
    return t;
  }
  t->SetLayer(engine::Layers::kZombies);
  auto* capsule = t->AddComponent<engine::CapsuleCollider>();
  capsule->SetCenter({0.f, 0.9f, 0.f});
  capsule->SetRadius(0.4f);
  capsule->SetHeight(1.8f);
  engine::GameObject* head = engine::GameObject::Create("Head", t->transform());
  head->SetLayer(engine::Layers::kZombies);
  head->transform()->SetLocalPosition({0.f, 1.65f, 0.f});
  head->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
  t->AddComponent<UnitHitpoints>();
  t->AddComponent<Damageable>();
  t->AddComponent<UnitState>();
  t->AddComponent<BodyFollower>();
  engine::GameObject* agent = engine::GameObject::Create("Agent", t->transform());
  agent->AddComponent<engine::NavMeshAgent>();
  t->AddComponent<TimedAI>();
  return t;
}

RemotePersonConroller* OwnAvatar(const engine::NetworkManager& peer) {
  for (engine::NetworkIdentity* identity : peer.client()->objects()->All()) {
    if (identity->isLocalPlayer()) return identity->GetComponent<RemotePersonConroller>();
  }
  return nullptr;
}

// Args: enemies, players.
void BM_MatchServerFrame(benchmark::State& state) {
  const int enemyCount = static_cast<int>(state.range(0));
  const int playerCount = static_cast<int>(state.range(1));
  const double loadBefore = benchsupport::LoadAverage();
  engine::Debug::SetConsoleOutput(false);
  // The same draws every run, so that two builds' instruction counts compare like for like.
  engine::Random::Generator().seed(kSeed);
  engine::Engine eng(std::make_unique<engine::ManualClock>());
  engine::Application::SetBatchMode(true);
  engine::Application::SetTargetFrameRate(kServerFrameRate);
  engine::Time::SetFixedDeltaTime(1.f / kServerFrameRate);
  engine::Application::SetDataPath(TARNBY_BENCH_ASSETS);
  auto network = engine::LoopbackNetwork::Create();
  RemotePersonConroller::SetKnownWeaponIds({kWeaponId});
  auto frame = [&] {
    eng.manualClock()->Advance(kFrame);
    eng.Step();
  };

  auto* marks = engine::GameObject::Create("marks")->AddComponent<StageMarks>();
  if (!engine::LoadLevel("levels/testlevel")) {
    state.SkipWithError("the test level did not load");
    return;
  }
  // The navigation world runs once an agent exists: one that stays put starts it before the
  // crowd's mark.
  engine::NavMeshAgent* starter = engine::GameObject::Create("starter")->AddComponent<engine::NavMeshAgent>();
  frame();
  marks->StartCrowdMark();

  engine::GameObject* body = AvatarAssembly::CreateThirdPersonBodyTemplate();
  engine::GameObject* player = engine::GameObject::CreateTemplate("Player");
  player->AddComponent<engine::NetworkIdentity>();
  AvatarAssembly::AddAvatar(*player, nullptr, body);
  // What a client makes of an avatar here: a body that only stands there.
  engine::GameObject* clientBody = engine::GameObject::CreateTemplate("Body");
  engine::GameObject* clientPlayer = engine::GameObject::CreateTemplate("Player");
  clientPlayer->AddComponent<engine::NetworkIdentity>();
  AvatarAssembly::AddAvatar(*clientPlayer, nullptr, clientBody);
  engine::GameObject* serverEnemy = EnemyTemplate(true);
  engine::GameObject* clientEnemy = EnemyTemplate(false);

  auto makePeer = [&](const char* name, bool client) {
    auto* root = engine::GameObject::Create(name);
    auto* manager = root->AddComponent<TimedNetworkManager>();
    manager->part = client ? &g_split.clients : &g_split.networking;
    manager->worldRoot = root->transform();
    manager->playerTemplate = client ? clientPlayer : player;
    manager->spawnTemplates = {client ? clientEnemy : serverEnemy};
    manager->networkPort = 0;
    manager->transportFactory = [network] { return network->CreateTransport(); };
    return manager;
  };
  TimedNetworkManager* server = makePeer("server", false);
  server->StartServer();

  auto* runner = engine::GameObject::Create("players")->AddComponent<PlayerRunner>();
  for (int i = 0; i < playerCount; ++i) {
    auto* go = engine::GameObject::Create("player body");
    go->SetActive(false);
    go->SetLayer(engine::Layers::kPlayer);
    auto* capsule = go->AddComponent<engine::CapsuleCollider>();
    capsule->SetCenter({0.f, 1.f, 0.f});
    capsule->SetHeight(2.f);
    go->AddComponent<Damageable>()->Side = Damageable::UnitSide::Peoples;
    go->SetActive(true);
    runner->bodies.push_back(go->transform());
  }

  std::vector<UniversalAI*> enemies;
  // Over both floors, the yard's and the depot's, clear of the dividing wall.
  std::mt19937 random(23);
  std::uniform_real_distribution<float> x(-11.f, 11.f), yard(-19.f, -1.f), depot(3.f, 21.f);
  for (int i = 0; i < enemyCount; ++i) {
    const Vector3 at(x(random), 0.f, i % 2 == 0 ? yard(random) : depot(random));
    engine::GameObject* made = engine::Instantiate(serverEnemy, at, engine::math::Identity(), server->transform());
    auto* ai = made->GetComponent<UniversalAI>();
    ai->StartPosition = at;
    ai->SetZombieType({3.f, 10.f, 1.f, ZombieMetaType::SIMPLE_ZOMBIE});
    enemies.push_back(ai);
    server->server()->Spawn(made);
  }

  std::vector<TimedNetworkManager*> clients;
  for (int i = 0; i < playerCount; ++i) {
    clients.push_back(makePeer("client", true));
    clients.back()->networkPort = server->server()->port();
    clients.back()->StartClient();
  }
  for (int i = 0; i < 20; ++i) frame();
  for (engine::NetworkConnection* connection : server->server()->connections()) connection->verified = true;
  for (TimedNetworkManager* client : clients) {
    RemotePersonConroller* avatar = OwnAvatar(*client);
    if (avatar == nullptr) {
      state.SkipWithError("a client has no avatar");
      return;
    }
    runner->owners.push_back(std::make_shared<RemotePersonConroller::RemotePersonView>(avatar));
    runner->owners.back()->CmdWeaponChanged(kWeaponId);
  }
  engine::GameObject::Create("update end")->AddComponent<UpdateEndMark>()->marks = marks;
  marks->StartLateMarks();
  for (int i = 0; i < kWarmUp; ++i) frame();

  auto bytes = [&](bool received) { return benchsupport::ClientBytes(clients, received); };
  const std::uint64_t receivedBefore = bytes(true);
  const std::uint64_t sentBefore = bytes(false);
  g_split = Split{};
  const engine::nav_detail::CrowdWorld& crowds = engine::NavMeshWorld::Peek()->crowds();
  const double detourBefore = crowds.detourSeconds();
  double frames = 0.0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchsupport::TimedFrame(eng, kFrame);
    frames += Since(start);
  }
  const double loadAfter = benchsupport::LoadAverage();

  const double n = static_cast<double>(state.iterations());
  const double serverFrame = (frames - g_split.clients) / n;
  auto perFrame = [&](double seconds) { return benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations); };
  state.counters["server_frame"] = serverFrame * 1e3;
  state.counters["ai"] = perFrame(g_split.ai);
  state.counters["movement"] = perFrame(g_split.movement);
  state.counters["detour"] = perFrame(crowds.detourSeconds() - detourBefore);
  state.counters["physics"] = perFrame(g_split.physics);
  state.counters["networking"] = perFrame(g_split.networking);
  state.counters["match"] =
      perFrame(frames - g_split.clients - g_split.ai - g_split.movement - g_split.physics - g_split.networking);
  state.counters["clients"] = perFrame(g_split.clients);
  const double seconds = n * kFrame;
  state.counters["down_bytes_per_client_s"] =
      static_cast<double>(bytes(true) - receivedBefore) / seconds / static_cast<double>(playerCount);
  state.counters["up_bytes_per_client_s"] =
      static_cast<double>(bytes(false) - sentBefore) / seconds / static_cast<double>(playerCount);
  state.counters["matches_per_core"] = serverFrame > 0.0 ? std::floor(kFrame / serverFrame) : 0.0;
  state.counters["enemies"] = enemyCount;
  state.counters["players"] = playerCount;
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = loadAfter;
  int chasing = 0;
  for (UniversalAI* ai : enemies) chasing += ai->target() != nullptr;
  state.counters["chasing"] = chasing;
  // The AI keeps its agent under the agents' root, so they are counted there.
  int onMesh = 0;
  for (engine::NavMeshAgent* agent : engine::FindObjectsOfType<engine::NavMeshAgent>())
    onMesh += agent != starter && agent->isOnNavMesh();
  state.counters["on_mesh"] = onMesh;

  for (TimedNetworkManager* client : clients) client->StopClient();
  server->StopServer();
  engine::DestroyImmediate(player);
  engine::DestroyImmediate(body);
  engine::DestroyImmediate(clientPlayer);
  engine::DestroyImmediate(clientBody);
  engine::DestroyImmediate(serverEnemy);
  engine::DestroyImmediate(clientEnemy);
  RemotePersonConroller::SetKnownWeaponIds({});
  engine::Application::SetDataPath({});
}
}  // namespace

int main(int argc, char** argv) {
  const benchsupport::FrameBenchOptions options =
      benchsupport::ReadFrameBenchOptions(argc, argv, "enemies", {{kEnemies}, {kPlayers}, kFrames});
  for (int e : options.sizes) {
    for (int p : options.players) {
      benchmark::RegisterBenchmark("match_frame", BM_MatchServerFrame)
          ->Args({e, p})
          ->ArgNames({"enemies", "players"})
          ->Unit(benchmark::kMillisecond)
          ->Iterations(options.frames);
    }
  }
  return benchsupport::RunFrameTables(benchsupport::FrameTable{
      "The dedicated server's frame of a match on the test level, older-kind enemies chasing bot players, at 10 frames "
      "a second",
      "enemies",
      "enemies",
      "server_frame",
      "detour",
      {{"server_frame", "whole server frame", "whole frame"},
       {"ai", "AI: target search with sight rays, chase and blow rules, the pose written out", "AI", 1},
       {"movement", "movement: the navigation crowd and the bodies following it", "movement", 1},
       {"detour", "DetourCrowd's own update", "DetourCrowd", 2},
       {"physics", "physics: the step and the sync around it", "physics", 1},
       {"networking", "networking: the server's commands in and changed states out", "networking", 1},
       {"match", "match logic and the rest", "the rest", 1}},
      {{"down_bytes_per_client_s", "bytes a second each client receives"},
       {"up_bytes_per_client_s", "bytes a second each client sends"},
       {"matches_per_core", "matches one core holds at 10 frames a second"},
       {"chasing", "enemies holding a target at the end"},
       {"on_mesh", "enemies on the navigation mesh"}}});
}
