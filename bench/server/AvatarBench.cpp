// What the player avatars cost the network: a server and 4 clients in one process over the
// loopback transport, at 10 frames a second on a manual clock. Every frame each owner moves,
// turns its aim and fires one shot (the commands its first-person observer sends for that), and
// the server passes the changes on to the other three clients. The counters are the bytes each
// client receives from the server and sends to it, per client and second, with the layer's
// framing included.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "player/AvatarAssembly.h"
#include "player/RemotePersonConroller.h"

namespace {

constexpr int kClients = 4;
constexpr float kFrame = 0.1f;  // 10 frames a second

RemotePersonConroller* OwnAvatar(const engine::NetworkManager& peer) {
  for (engine::NetworkIdentity* identity : peer.client()->objects()->All()) {
    if (identity->isLocalPlayer()) return identity->GetComponent<RemotePersonConroller>();
  }
  return nullptr;
}

void BM_AvatarsMovingAndFiring(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine engine(std::make_unique<engine::ManualClock>());
  auto network = engine::LoopbackNetwork::Create();
  RemotePersonConroller::SetKnownWeaponIds({3});

  // No rig: the bench sends what the rig's observer would.
  engine::GameObject* body = AvatarAssembly::CreateThirdPersonBodyTemplate();
  engine::GameObject* player = engine::GameObject::CreateTemplate("Player");
  player->AddComponent<engine::NetworkIdentity>();
  AvatarAssembly::AddAvatar(*player, nullptr, body);

  auto makePeer = [&](const char* name) {
    auto* root = engine::GameObject::Create(name);
    auto* manager = root->AddComponent<engine::NetworkManager>();
    manager->worldRoot = root->transform();
    manager->playerTemplate = player;
    manager->networkPort = 0;
    manager->transportFactory = [network] { return network->CreateTransport(); };
    return manager;
  };
  auto step = [&] {
    engine.manualClock()->Advance(kFrame);
    engine.Step();
  };

  engine::NetworkManager* server = makePeer("server");
  server->StartServer();
  std::vector<engine::NetworkManager*> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(makePeer("client"));
    clients.back()->networkPort = server->server()->port();
    clients.back()->StartClient();
  }
  for (int i = 0; i < 20; ++i) step();
  for (engine::NetworkConnection* connection : server->server()->connections()) connection->verified = true;

  std::vector<std::unique_ptr<RemotePersonConroller::RemotePersonView>> owners;
  for (engine::NetworkManager* client : clients) {
    RemotePersonConroller* avatar = OwnAvatar(*client);
    if (avatar == nullptr) {
      state.SkipWithError("a client has no avatar");
      return;
    }
    owners.push_back(std::make_unique<RemotePersonConroller::RemotePersonView>(avatar));
    owners.back()->CmdWeaponChanged(3);
  }
  for (int i = 0; i < 5; ++i) step();

  auto received = [&] {
    std::uint64_t sum = 0;
    for (engine::NetworkManager* client : clients) sum += client->client()->connection()->bytesReceived();
    return sum;
  };
  auto sent = [&] {
    std::uint64_t sum = 0;
    for (engine::NetworkManager* client : clients) sum += client->client()->connection()->bytesSent();
    return sum;
  };
  const std::uint64_t receivedBefore = received();
  const std::uint64_t sentBefore = sent();
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (std::size_t i = 0; i < owners.size(); ++i) {
      // A walk of about 0.5 m a frame on a circle, aiming ahead, one shot a frame.
      float angle = 0.1f * static_cast<float>(frame) + static_cast<float>(i);
      engine::Vector3 at{10.f * std::cos(angle), 0.f, 10.f * std::sin(angle)};
      owners[i]->CmdSetPosition(at);
      owners[i]->CmdSetTarget(at + engine::Vector3(-std::sin(angle), 0.f, std::cos(angle)) * 20.f);
      owners[i]->CmdAtack();
    }
    step();
  }
  const double seconds = static_cast<double>(frame) * kFrame;
  state.counters["down_bytes_per_client_s"] =
      static_cast<double>(received() - receivedBefore) / seconds / static_cast<double>(kClients);
  state.counters["up_bytes_per_client_s"] =
      static_cast<double>(sent() - sentBefore) / seconds / static_cast<double>(kClients);

  for (engine::NetworkManager* client : clients) client->StopClient();
  server->StopServer();
  engine::DestroyImmediate(player);
  engine::DestroyImmediate(body);
  RemotePersonConroller::SetKnownWeaponIds({});
}
BENCHMARK(BM_AvatarsMovingAndFiring)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
