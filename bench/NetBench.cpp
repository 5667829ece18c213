// Cost of the network server's frame and the bytes it sends: 4 clients, N networked objects of
// which a tenth (or none) change each frame, at the dedicated server's 10 frames a second. The
// clients are raw loopback sinks, so the time measured is the server's (and the changes made).
// Then the cost of one hostile packet: the largest packet ENet takes, full of refused commands.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkMessages.h"

namespace {

constexpr int kClients = 4;
constexpr float kFrame = 0.1f;  // 10 frames a second
// What a moved unit changes: its health and its position.
constexpr std::size_t kChangedFieldBytes = sizeof(int) + sizeof(engine::Vector3);

class BenchUnit : public engine::NetworkBehaviour {
 public:
  struct SyncState {
    int health = 100;
    engine::Vector3 position{0.f};
    bool alive = true;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
      engine::Sync<&SyncState::health>(), engine::Sync<&SyncState::position>(), engine::Sync<&SyncState::alive>());

  void Move(int frame) {
    SetSyncVar(_sync.health, frame % 100);
    SetSyncVar(_sync.position, engine::Vector3(static_cast<float>(frame), 0.f, 1.f));
  }

 protected:
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  SyncState _sync;
};

void BM_NetworkServerFrame(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  const bool changing = state.range(1) != 0;
  engine::Debug::SetConsoleOutput(false);
  engine::Engine engine(std::make_unique<engine::ManualClock>());
  auto network = engine::LoopbackNetwork::Create();
  engine::GameObject* unitTemplate = engine::GameObject::CreateTemplate("Unit");
  unitTemplate->AddComponent<engine::NetworkIdentity>();
  unitTemplate->AddComponent<BenchUnit>();

  auto* manager = engine::GameObject::Create("server")->AddComponent<engine::NetworkManager>();
  manager->spawnTemplates = {unitTemplate};
  manager->networkPort = 0;
  manager->transportFactory = [network] { return network->CreateTransport(); };
  manager->StartServer();
  auto step = [&] {
    engine.manualClock()->Advance(kFrame);
    engine.Step();
  };

  std::vector<std::unique_ptr<engine::Transport>> clients;
  std::vector<engine::TransportEvent> events;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(network->CreateTransport());
    clients.back()->StartClient("127.0.0.1", manager->server()->port());
  }
  std::vector<BenchUnit*> units;
  for (int i = 0; i < objects; ++i) {
    engine::GameObject* unit = engine::Instantiate(unitTemplate);
    manager->server()->Spawn(unit);
    units.push_back(unit->GetComponent<BenchUnit>());
  }
  for (int i = 0; i < 3; ++i) {
    step();
    for (auto& client : clients) client->Poll(events);
  }
  events.clear();

  std::uint64_t bytes = 0;
  std::uint64_t moved = 0;
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    if (changing) {
      for (int i = frame % 10; i < objects; i += 10, ++moved) units[static_cast<std::size_t>(i)]->Move(frame);
    }
    step();
    for (auto& client : clients) client->Poll(events);
    for (const auto& event : events) bytes += event.data.size();
    events.clear();
  }
  double seconds = static_cast<double>(state.iterations()) * kFrame;
  state.counters["bytes_per_client_per_s"] = static_cast<double>(bytes) / kClients / seconds;
  // Bytes on the wire for each byte of the changed fields: the framing's overhead.
  if (moved != 0) {
    state.counters["wire_per_field_byte"] =
        static_cast<double>(bytes) / kClients / static_cast<double>(moved * kChangedFieldBytes);
  }
  manager->StopServer();
  engine::DestroyImmediate(unitTemplate);
}

// One packet of the largest size ENet takes (256 KiB), full of the smallest commands, each for
// an object that does not exist; the server frame that takes it is timed. Packets are two
// seconds apart: the cost of one packet, not of a flood the server would end.
void BM_HostilePacket(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine engine(std::make_unique<engine::ManualClock>());
  auto network = engine::LoopbackNetwork::Create();
  auto* manager = engine::GameObject::Create("server")->AddComponent<engine::NetworkManager>();
  manager->networkPort = 0;
  manager->transportFactory = [network] { return network->CreateTransport(); };
  manager->StartServer();
  std::unique_ptr<engine::Transport> attacker = network->CreateTransport();
  attacker->StartClient("127.0.0.1", manager->server()->port());
  std::vector<engine::TransportEvent> events;
  auto step = [&](double seconds) {
    engine.manualClock()->Advance(seconds);
    engine.Step();
    attacker->Poll(events);
    events.clear();
  };
  for (int i = 0; i < 3; ++i) step(kFrame);

  const std::uint8_t command[] = {1, 99, 0};  // call hash 1, net id 99, component 0
  std::vector<std::uint8_t> packet;
  while (packet.size() + engine::kMessageHeaderSize + sizeof command <= 256 * 1024) {
    engine::AppendMessage(packet, engine::MessageType::Command, command);
  }
  for (auto _ : state) {
    state.PauseTiming();
    attacker->Send(0, engine::Channel::Reliable, packet);
    state.ResumeTiming();
    step(2.0);
  }
  state.counters["messages_per_packet"] =
      static_cast<double>(packet.size() / (engine::kMessageHeaderSize + sizeof command));
  manager->StopServer();
}

BENCHMARK(BM_HostilePacket)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_NetworkServerFrame)
    ->ArgNames({"objects", "changing"})
    ->Args({0, 0})
    ->Args({100, 1})
    ->Args({500, 1})
    ->Args({100, 0})
    ->Args({500, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
