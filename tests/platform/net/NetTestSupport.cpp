#include "tests/platform/net/NetTestSupport.h"

#include "platform/core/Debug.h"

namespace nettest {

std::string PeerOf(const engine::Component& component) { return component.transform()->root()->gameObject()->name(); }

void TestAvatar::ServerSetHealth(int value) {
  if (value < 0 || value > 1000) return RefuseCommand("health out of range");
  Record("CmdSetHealth " + std::to_string(value));
  SetHealth(value);
}

void TestAvatar::ServerAim(engine::NetworkIdentity* target, engine::Vector3 at) {
  Record(target != nullptr ? "CmdAim at " + std::to_string(target->netId()) : std::string("CmdAim at none"));
  SetTarget(target);
  SetPosition(at);
}

void TestAvatar::ClientHit(float amount, std::string by) { Record(engine::Format("RpcHit {0} by {1}", amount, by)); }

void TestAvatar::ClientRespawn(engine::Vector3 at) { Record(engine::Format("TargetRespawn {0}", at.x)); }

engine::NetworkIdentity* Peer::Find(std::uint32_t netId) const {
  if (client() != nullptr) return client()->FindLocalObject(netId);
  return server() != nullptr ? server()->FindLocalObject(netId) : nullptr;
}

TestAvatar* Peer::LocalPlayer() const {
  if (client() == nullptr) return nullptr;
  for (engine::NetworkIdentity* identity : client()->objects()->All()) {
    if (identity->isLocalPlayer()) return identity->GetComponent<TestAvatar>();
  }
  return nullptr;
}

NetTest::NetTest() {
  engine::Debug::SetConsoleOutput(false);
  avatarTemplate = engine::GameObject::CreateTemplate("Avatar");
  avatarTemplate->AddComponent<engine::NetworkIdentity>();
  avatarTemplate->AddComponent<TestAvatar>()->calls = &calls();
  crateTemplate = engine::GameObject::CreateTemplate("Crate");
  crateTemplate->AddComponent<engine::NetworkIdentity>();
  crateTemplate->AddComponent<TestCrate>();
}

NetTest::~NetTest() {
  engine::DestroyImmediate(avatarTemplate);
  engine::DestroyImmediate(crateTemplate);
  engine::Debug::SetConsoleOutput(true);
}

Peer NetTest::MakePeer(const std::string& name) {
  Peer peer;
  peer.root = engine::GameObject::Create(name);
  peer.manager = peer.root->AddComponent<engine::NetworkManager>();
  peer.manager->worldRoot = peer.root->transform();
  peer.manager->playerTemplate = avatarTemplate;
  peer.manager->spawnTemplates = {crateTemplate};
  peer.manager->networkPort = 0;
  peer.manager->transportFactory = [net = network] { return net->CreateTransport(); };
  return peer;
}

Peer NetTest::StartServer() {
  Peer server = MakePeer("server");
  EXPECT_TRUE(server.manager->StartServer());
  return server;
}

Peer NetTest::StartHost() {
  Peer host = MakePeer("host");
  EXPECT_NE(host.manager->StartHost(), nullptr);
  return host;
}

Peer NetTest::StartClient(const Peer& server, const std::string& name) {
  Peer client = MakePeer(name);
  client.manager->networkPort = server.server()->port();
  EXPECT_NE(client.manager->StartClient(), nullptr);
  EXPECT_TRUE(StepUntil([&] { return client.LocalPlayer() != nullptr; }, 20));
  return client;
}

TestCrate* NetTest::SpawnCrate(const Peer& server, int count) {
  engine::GameObject* crate = engine::Instantiate(crateTemplate, server.root->transform());
  auto* component = crate->GetComponent<TestCrate>();
  component->SetCount(count);
  EXPECT_TRUE(server.server()->Spawn(crate));
  return component;
}

}  // namespace nettest
