#pragma once
// Peers of one process on the loopback network: a server, a host and clients, each a network
// manager under a root object of its own name, with the player template and the spawn templates
// of the fixture (or of the LoopbackPeers that holds them), any free port and no wait between
// state updates.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"

namespace testsupport {

struct LoopbackPeer {
  engine::NetworkManager* manager = nullptr;
  std::string name;

  // This peer's copy of the networked object of net id `netId`; none on a peer not started.
  engine::NetworkIdentity* Find(std::uint32_t netId) const {
    if (manager->client() != nullptr) return manager->client()->FindLocalObject(netId);
    return manager->server() != nullptr ? manager->server()->FindLocalObject(netId) : nullptr;
  }
  template <class T>
  T* Get(std::uint32_t netId) const {
    engine::NetworkIdentity* identity = Find(netId);
    return identity != nullptr ? identity->GetComponent<T>() : nullptr;
  }
  // This peer's copy of a networked object another peer holds.
  template <class T>
  T* Copy(const engine::GameObject& original) const {
    auto* identity = original.GetComponent<engine::NetworkIdentity>();
    return identity != nullptr ? Get<T>(identity->netId()) : nullptr;
  }
  // This peer's own player (a client's or a host's); none on a bare server.
  engine::NetworkIdentity* LocalPlayer() const {
    if (manager->client() == nullptr) return nullptr;
    for (engine::NetworkIdentity* identity : manager->client()->objects()->All()) {
      if (identity->isLocalPlayer()) return identity;
    }
    return nullptr;
  }
  template <class T>
  T* LocalPlayerComponent() const {
    engine::NetworkIdentity* identity = LocalPlayer();
    return identity != nullptr ? identity->GetComponent<T>() : nullptr;
  }
};

// A network manager under a new root object `name`, on `network`, at any free port and with no
// wait between state updates.
inline engine::NetworkManager* MakeLoopbackManager(const std::string& name,
                                                   const std::shared_ptr<engine::LoopbackNetwork>& network,
                                                   engine::GameObject* playerTemplate,
                                                   const std::vector<engine::GameObject*>& spawnTemplates) {
  auto* root = engine::GameObject::Create(name);
  auto* manager = root->AddComponent<engine::NetworkManager>();
  manager->worldRoot = root->transform();
  manager->playerTemplate = playerTemplate;
  for (engine::GameObject* made : spawnTemplates) manager->spawnTemplates.emplace_back(made);
  manager->networkPort = 0;
  manager->sendInterval = 0.f;
  manager->transportFactory = [net = network] { return net->CreateTransport(); };
  return manager;
}

// The peers of one match in a test that is no peers fixture: a server and its clients sharing a
// player template and the templates the server spawns, which this owns. Make it inside the
// test's engine.
class LoopbackPeers {
 public:
  LoopbackPeers() {
    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
  }
  ~LoopbackPeers() {
    for (engine::GameObject* t : spawnTemplates) engine::DestroyImmediate(t);
    engine::DestroyImmediate(playerTemplate);
  }
  LoopbackPeers(const LoopbackPeers&) = delete;
  LoopbackPeers& operator=(const LoopbackPeers&) = delete;

  // A template the server may spawn, with its network identity.
  engine::GameObject* AddSpawnTemplate(const std::string& name) {
    engine::GameObject* made = engine::GameObject::CreateTemplate(name);
    made->AddComponent<engine::NetworkIdentity>();
    spawnTemplates.push_back(made);
    return made;
  }
  engine::NetworkManager* StartServer() {
    server = MakeLoopbackManager("server", network, playerTemplate, spawnTemplates);
    EXPECT_TRUE(server->StartServer());
    return server;
  }
  // A copy of `original` under the server, spawned on the network; placed first when `at` is given.
  engine::GameObject* Spawn(const engine::GameObject* original, const engine::Vector3& at = engine::Vector3(0.f)) {
    engine::GameObject* made = engine::Instantiate(original, server->transform());
    made->transform()->SetPosition(at);
    EXPECT_TRUE(server->server()->Spawn(made));
    return made;
  }
  // A client that connects to the server; its copies arrive in later frames.
  engine::NetworkManager* StartClient(const std::string& name) {
    engine::NetworkManager* client = MakeLoopbackManager(name, network, playerTemplate, spawnTemplates);
    client->networkPort = server->server()->port();
    EXPECT_NE(client->StartClient(), nullptr);
    return client;
  }
  // The client's copy of a spawned object that carries T; null while none has arrived.
  template <class T>
  static T* FindCopy(engine::NetworkManager* client) {
    T* copy = nullptr;
    for (engine::NetworkIdentity* identity : client->client()->objects()->All()) {
      if (auto* found = identity->GetComponent<T>()) copy = found;
    }
    return copy;
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  engine::GameObject* playerTemplate = nullptr;
  std::vector<engine::GameObject*> spawnTemplates;
  engine::NetworkManager* server = nullptr;
};

// A fixture (EngineTest or one derived from it) with loopback peers. The derived fixture makes
// playerTemplate, names what peers may spawn, and says how long a new host or client is stepped.
template <class Fixture, class Peer = LoopbackPeer>
class LoopbackPeersTest : public Fixture {
 protected:
  Peer MakePeer(const std::string& name) {
    Peer peer;
    peer.manager = MakeLoopbackManager(name, network, playerTemplate, PeerSpawnTemplates());
    peer.name = name;
    return peer;
  }
  Peer StartServer() {
    Peer server = MakePeer("server");
    EXPECT_TRUE(server.manager->StartServer());
    return server;
  }
  Peer StartHost() {
    Peer host = MakePeer("host");
    EXPECT_NE(host.manager->StartHost(), nullptr);
    AwaitHost(host);
    return host;
  }
  // A client of `server`.
  Peer StartClient(const Peer& server, const std::string& name) {
    Peer client = MakePeer(name);
    if (server.manager->server() == nullptr) {
      ADD_FAILURE() << "client " << name << " has no running server to join";
      return client;
    }
    client.manager->networkPort = server.manager->server()->port();
    EXPECT_NE(client.manager->StartClient(), nullptr);
    AwaitClient(client);
    return client;
  }

  // The templates every new peer may spawn, read as the peer is made.
  virtual std::vector<engine::GameObject*> PeerSpawnTemplates() const { return {}; }
  // Steps a host or a client just started until it is ready for the test.
  virtual void AwaitHost(Peer&) { this->StepFrames(3); }
  virtual void AwaitClient(Peer&) { this->StepFrames(5); }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  engine::GameObject* playerTemplate = nullptr;
};

}  // namespace testsupport
