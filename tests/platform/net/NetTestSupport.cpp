/*
 * Implements the test avatar's command and call bodies, the lookups on a peer, and the fixture
 * that builds peers and forged packets. A peer is a root object with a manager on it, and
 * Configure() joins its transport to the fixture's one loopback network. Servers listen first, and
 * clients then take over the port they were given. The helpers that connect step frames until the
 * link is up, so a test can use what they return straight away.
 */
#include "tests/platform/net/NetTestSupport.h"

#include "platform/core/Debug.h"

namespace nettest {

// Works because Configure() makes the manager's own object the world root, so a peer's objects
// hang below the object that bears its name.
std::string PeerOf(const engine::Component& component) { return component.transform()->root()->gameObject()->name(); }

void TestAvatar::ServerSetHealth(int value) {
  // Both ends are allowed: 0 and 1000 pass, -1 and 1001 do not. A refused value is neither
  // recorded nor set.
  if (value < 0 || value > 1000) return RefuseCommand("health out of range");
  Record("CmdSetHealth " + std::to_string(value));
  SetHealth(value);
}

void TestAvatar::ServerAim(engine::NetworkIdentity* target, engine::Vector3 at) {
  // No target is a valid aim here, unlike in ServerTouch.
  Record(target != nullptr ? "CmdAim at " + std::to_string(target->netId()) : std::string("CmdAim at none"));
  SetTarget(target);
  SetPosition(at);
}

void TestAvatar::ServerSetSpeed(float speed) {
  if (!commandSender()->verified) return RefuseCommand("the player is not verified");
  // Written as a negated range so that NaN, for which every comparison is false, is refused too.
  if (!(speed >= 0.f && speed <= 20.f)) return RefuseCommand("speed out of range");
  SetSyncVar(_sync.speed, speed);
}

void TestAvatar::ServerTouch(engine::NetworkIdentity* target) {
  if (target == nullptr) return LogSenderWarning("CmdTouch target is null");
  Record(engine::Format("CmdTouch {0}", target->netId()));
}

void TestAvatar::ClientHit(float amount, std::string by) { Record(engine::Format("RpcHit {0} by {1}", amount, by)); }

void TestAvatar::ClientRespawn(engine::Vector3 at) { Record(engine::Format("TargetRespawn {0}", at.x)); }

engine::NetworkIdentity* Peer::Find(std::uint32_t netId) const {
  // On a host the client's view answers, and a miss there is final; the server is asked only where
  // there is no client.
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
  // The console setting is global, so the destructor turns it back on.
  engine::Debug::SetConsoleOutput(false);
  avatarTemplate = engine::GameObject::CreateTemplate("Avatar");
  avatarTemplate->AddComponent<engine::NetworkIdentity>();
  // Set on the template, so that avatars made from it record into the fixture's list; without a
  // list Record() does nothing.
  avatarTemplate->AddComponent<TestAvatar>()->calls = &calls();
  crateTemplate = engine::GameObject::CreateTemplate("Crate");
  crateTemplate->AddComponent<engine::NetworkIdentity>();
  crateTemplate->AddComponent<TestCrate>();
}

NetTest::~NetTest() {
  for (engine::GameObject* made : _moreTemplates) engine::DestroyImmediate(made);
  engine::DestroyImmediate(avatarTemplate);
  engine::DestroyImmediate(crateTemplate);
  engine::Debug::SetConsoleOutput(true);
}

void NetTest::Configure(engine::NetworkManager& manager) {
  manager.worldRoot = manager.transform();
  manager.playerTemplate = avatarTemplate;
  manager.spawnTemplates = {crateTemplate};
  // Port 0 leaves the choice to the listening side; the tests read the result back with port().
  manager.networkPort = 0;
  manager.sendInterval = 0.f;  // every change goes out in its frame; the interval has its own test
  // Holds its own reference to the network, so the factory does not depend on the fixture's
  // member.
  manager.transportFactory = [net = network] { return net->CreateTransport(); };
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
  // Having a local player means that connecting and the first spawn are both done; 20 steps is the
  // limit.
  EXPECT_TRUE(StepUntil([&] { return client.LocalPlayer() != nullptr; }, 20));
  return client;
}

std::vector<std::uint8_t> Message(engine::MessageType type, const engine::NetworkWriter& payload) {
  std::vector<std::uint8_t> packet;
  engine::AppendMessage(packet, type, payload.data());
  return packet;
}

std::vector<std::uint8_t> CallMessage(engine::MessageType type, std::uint32_t hash, std::uint32_t netId,
                                      std::uint32_t index, const engine::NetworkWriter& args) {
  engine::NetworkWriter payload;
  payload.WritePackedUInt32(hash);
  payload.WritePackedUInt32(netId);
  payload.WritePackedUInt32(index);
  // The arguments follow with no length of their own, so a test can make them too short or too
  // long.
  payload.WriteBytes(args.data());
  return Message(type, payload);
}

RawPeer NetTest::ConnectRaw(const Peer& server) {
  RawPeer raw;
  raw.transport = network->CreateTransport();
  EXPECT_TRUE(raw.transport->StartClient("127.0.0.1", server.server()->port()));
  // Taken before stepping, so that the wait ends on the new connection and not on earlier ones.
  std::size_t before = server.server()->connections().size();
  EXPECT_TRUE(StepUntil(
      [&] {
        // No manager drives a raw transport, so it has to be flushed and polled by hand in each
        // step.
        raw.Poll();
        return server.server()->connections().size() > before;
      },
      20));
  Settle();
  return raw;
}

RawPeer NetTest::ListenRaw(Peer& client) {
  RawPeer raw;
  raw.transport = network->CreateTransport();
  EXPECT_TRUE(raw.transport->StartServer(0, 4));
  client.manager->networkPort = raw.transport->port();
  EXPECT_NE(client.manager->StartClient(), nullptr);
  EXPECT_TRUE(StepUntil(
      [&] {
        raw.Poll();
        // Both ends must be ready: the raw side needs the connection number for Send(), and the
        // client must know it is connected.
        return raw.connection != 0 && client.client()->isConnected();
      },
      20));
  return raw;
}

TestCrate* NetTest::SpawnCrate(const Peer& server, int count) {
  engine::GameObject* crate = engine::Instantiate(crateTemplate, server.root->transform());
  auto* component = crate->GetComponent<TestCrate>();
  // Set before Spawn(), so the count is already in place when the crate is first sent.
  component->SetCount(count);
  EXPECT_TRUE(server.server()->Spawn(crate));
  return component;
}

}  // namespace nettest
