#pragma once
// Peers of one process on the loopback network: a server, clients and hosts, each under a root
// object of its own name, all with the fixture's player and spawn templates. Preferences and
// analytics are the test's own (AnalyticsTest).

#include <string>
#include <vector>

#include "net/NetworkCommands.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/net/LoopbackPeers.h"

namespace netpeers {

struct Peer : testsupport::LoopbackPeer {
  // This peer's copy of its own player's commands.
  NetworkCommands* LocalCommands() const { return LocalPlayerComponent<NetworkCommands>(); }
};

class PeersTest : public testsupport::LoopbackPeersTest<testsupport::AnalyticsTest, Peer> {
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

  std::vector<engine::GameObject*> PeerSpawnTemplates() const override { return spawnTemplates; }
  // A client is stepped until it is connected (and has its player, when the template makes one
  // with commands).
  void AwaitClient(Peer& client) override {
    bool commands = playerTemplate->GetComponent<NetworkCommands>() != nullptr;
    EXPECT_TRUE(StepUntil(
        [&] {
          engine::NetworkClient* c = client.manager->client();
          return c != nullptr && c->isConnected() && (!commands || client.LocalCommands() != nullptr);
        },
        20));
  }

  engine::NetworkIdentity* Spawn(const Peer& server, engine::GameObject* tmpl) {
    engine::GameObject* made = engine::Instantiate(tmpl, server.manager->transform());
    EXPECT_TRUE(server.manager->server()->Spawn(made));
    return made->GetComponent<engine::NetworkIdentity>();
  }

  std::vector<engine::GameObject*> spawnTemplates;
};

}  // namespace netpeers
