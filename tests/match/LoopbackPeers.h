#pragma once
// The peers of one match in process over the loopback network: a server and its clients, each a
// network manager under a root object of its own, sharing a player template and the templates
// the server spawns. Make it inside the test's engine.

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

namespace matchtest {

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
    server = MakePeer("server");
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
    engine::NetworkManager* client = MakePeer(name);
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

 private:
  engine::NetworkManager* MakePeer(const std::string& name) {
    auto* root = engine::GameObject::Create(name);
    auto* manager = root->AddComponent<engine::NetworkManager>();
    manager->worldRoot = root->transform();
    manager->playerTemplate = playerTemplate;
    manager->spawnTemplates.assign(spawnTemplates.begin(), spawnTemplates.end());
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    manager->transportFactory = [net = network] { return net->CreateTransport(); };
    return manager;
  }
};

}  // namespace matchtest
