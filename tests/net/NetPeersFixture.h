#pragma once
// Peers of one process on the loopback network: a server, clients and hosts, each under a root
// object of its own name, all with the fixture's player and spawn templates. Preferences and
// analytics are the test's own (AnalyticsTest).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/NetworkCommands.h"
#include "platform/core/GameObject.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "tests/support/AnalyticsFixture.h"

namespace netpeers {

struct Peer {
  engine::NetworkManager* manager = nullptr;

  engine::NetworkIdentity* Find(std::uint32_t netId) const {
    return manager->client() != nullptr ? manager->client()->FindLocalObject(netId)
                                        : manager->server()->FindLocalObject(netId);
  }
  template <class T>
  T* Get(std::uint32_t netId) const {
    engine::NetworkIdentity* identity = Find(netId);
    return identity != nullptr ? identity->GetComponent<T>() : nullptr;
  }
  // This peer's copy of its own player's commands.
  NetworkCommands* LocalCommands() const {
    for (engine::NetworkIdentity* identity : manager->client()->objects()->All()) {
      if (identity->isLocalPlayer()) return identity->GetComponent<NetworkCommands>();
    }
    return nullptr;
  }
};

class PeersTest : public testsupport::AnalyticsTest {
 protected:
  PeersTest() {
    engine::Debug::SetConsoleOutput(false);
    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
  }
  ~PeersTest() override {
    engine::DestroyImmediate(playerTemplate);
    for (engine::GameObject* made : spawnTemplates) engine::DestroyImmediate(made);
    engine::Debug::SetConsoleOutput(true);
  }

  // A networked template the server may spawn and every peer knows.
  engine::GameObject* AddSpawnTemplate(const std::string& name) {
    engine::GameObject* made = engine::GameObject::CreateTemplate(name);
    made->AddComponent<engine::NetworkIdentity>();
    spawnTemplates.push_back(made);
    return made;
  }

  Peer MakePeer(const std::string& name) {
    auto* root = engine::GameObject::Create(name);
    Peer peer{root->AddComponent<engine::NetworkManager>()};
    peer.manager->worldRoot = root->transform();
    peer.manager->playerTemplate = playerTemplate;
    peer.manager->spawnTemplates.assign(spawnTemplates.begin(), spawnTemplates.end());
    peer.manager->networkPort = 0;
    peer.manager->sendInterval = 0.f;
    peer.manager->transportFactory = [net = network] { return net->CreateTransport(); };
    return peer;
  }
  Peer StartServer() {
    Peer server = MakePeer("server");
    EXPECT_TRUE(server.manager->StartServer());
    return server;
  }
  // A client of `server`, stepped until it is connected (and has its player, when the
  // template makes one with commands).
  Peer StartClient(const Peer& server, const std::string& name) {
    Peer client = MakePeer(name);
    client.manager->networkPort = server.manager->server()->port();
    EXPECT_NE(client.manager->StartClient(), nullptr);
    bool commands = playerTemplate->GetComponent<NetworkCommands>() != nullptr;
    EXPECT_TRUE(StepUntil(
        [&] {
          engine::NetworkClient* c = client.manager->client();
          return c != nullptr && c->isConnected() && (!commands || client.LocalCommands() != nullptr);
        },
        20));
    return client;
  }
  engine::NetworkIdentity* Spawn(const Peer& server, engine::GameObject* tmpl) {
    engine::GameObject* made = engine::Instantiate(tmpl, server.manager->transform());
    EXPECT_TRUE(server.manager->server()->Spawn(made));
    return made->GetComponent<engine::NetworkIdentity>();
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  engine::GameObject* playerTemplate = nullptr;
  std::vector<engine::GameObject*> spawnTemplates;
};

}  // namespace netpeers
