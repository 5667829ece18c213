#pragma once
// Peers of one process on the loopback network: a server, a host and clients, each a network
// manager under a root object of its own name, with the fixture's player template and spawn
// templates, any free port and no wait between state updates.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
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

// A fixture (EngineTest or one derived from it) with loopback peers. The derived fixture makes
// playerTemplate, names what peers may spawn, and says how long a new host or client is stepped.
template <class Fixture, class Peer = LoopbackPeer>
class LoopbackPeersTest : public Fixture {
 protected:
  Peer MakePeer(const std::string& name) {
    auto* root = engine::GameObject::Create(name);
    Peer peer;
    peer.manager = root->AddComponent<engine::NetworkManager>();
    peer.name = name;
    peer.manager->worldRoot = root->transform();
    peer.manager->playerTemplate = playerTemplate;
    for (engine::GameObject* made : PeerSpawnTemplates()) peer.manager->spawnTemplates.emplace_back(made);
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
