// What the server's state sending gives its clients: the exact bytes of a scripted scene, and
// the cases the list of changed objects must keep right (a component marked twice, objects
// spawned, destroyed or left waiting between two sends, a late joiner's full state).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/net/NetTestSupport.h"

namespace {

using nettest::NetTest;
using nettest::Peer;
using nettest::TestAvatar;
using nettest::TestCrate;

// A transport that keeps every packet its peer receives, with its channel and length.
class RecordingTransport final : public engine::Transport {
 public:
  RecordingTransport(std::unique_ptr<engine::Transport> inner, std::vector<std::uint8_t>* stream)
      : _inner(std::move(inner)), _stream(stream) {}
  bool StartServer(std::uint16_t port, int maxConnections) override {
    return _inner->StartServer(port, maxConnections);
  }
  bool StartClient(std::string_view host, std::uint16_t port) override { return _inner->StartClient(host, port); }
  std::uint16_t port() const override { return _inner->port(); }
  bool Send(int connection, engine::Channel channel, std::span<const std::uint8_t> packet) override {
    return _inner->Send(connection, channel, packet);
  }
  void Disconnect(int connection) override { _inner->Disconnect(connection); }
  void Drop(int connection) override { _inner->Drop(connection); }
  void Poll(std::vector<engine::TransportEvent>& events) override {
    std::size_t first = events.size();
    _inner->Poll(events);
    for (std::size_t i = first; i < events.size(); ++i) {
      const engine::TransportEvent& event = events[i];
      if (event.type != engine::TransportEvent::Type::Data) continue;
      _stream->push_back(static_cast<std::uint8_t>(event.channel));
      auto size = static_cast<std::uint32_t>(event.data.size());
      for (int shift = 0; shift < 32; shift += 8) _stream->push_back(static_cast<std::uint8_t>(size >> shift));
      _stream->insert(_stream->end(), event.data.begin(), event.data.end());
    }
  }
  void Flush() override { _inner->Flush(); }
  void Shutdown() override { _inner->Shutdown(); }
  std::string Address(int connection) const override { return _inner->Address(connection); }
  std::string Host(int connection) const override { return _inner->Host(connection); }

 private:
  std::unique_ptr<engine::Transport> _inner;
  std::vector<std::uint8_t>* _stream;
};

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

class StateStreamTest : public NetTest {
 protected:
  // A client whose received packets are kept in `stream`; it has connected and got its player.
  Peer StartRecordedClient(const Peer& server, const std::string& name, std::vector<std::uint8_t>& stream,
                           const std::vector<engine::GameObject*>& templates = {}) {
    Peer client = MakePeer(name);
    for (engine::GameObject* made : templates) client.manager->spawnTemplates.push_back(made);
    client.manager->transportFactory = [net = network, out = &stream] {
      return std::make_unique<RecordingTransport>(net->CreateTransport(), out);
    };
    client.manager->networkPort = server.server()->port();
    EXPECT_NE(client.manager->StartClient(), nullptr);
    EXPECT_TRUE(StepUntil([&] { return client.LocalPlayer() != nullptr; }, 20));
    return client;
  }
  static int CountOn(const Peer& peer, std::uint32_t netId, int component = 0) {
    engine::NetworkIdentity* identity = peer.Find(netId);
    if (identity == nullptr) return -1;
    return identity->gameObject()->GetComponents<TestCrate>()[component]->count();
  }
};

// The same scene must give the same bytes on the wire: a crate marked twice in a frame, objects
// of two components changed one component at a time, an object changed and destroyed before
// the send, one spawned and changed in one frame, one destroyed by the engine with a change
// waiting, a late joiner, and a send interval that holds changes back.
TEST_F(StateStreamTest, AScriptedSceneGivesEveryClientTheSameBytes) {
  Peer server = StartServer();
  std::vector<std::uint8_t> early, late;
  engine::GameObject* pairTemplate = MakeTemplate<TestCrate, TestCrate>("CratePair", {server});
  Peer first = StartRecordedClient(server, "early", early, {pairTemplate});
  TestAvatar* avatar = server.Get<TestAvatar>(first.LocalPlayer()->netId());

  std::vector<TestCrate*> crates;
  for (int i = 0; i < 4; ++i) crates.push_back(SpawnCrate(server, i));
  engine::GameObject* pair = engine::Instantiate(pairTemplate, server.root->transform());
  ASSERT_TRUE(server.server()->Spawn(pair));
  std::vector<TestCrate*> halves = pair->GetComponents<TestCrate>();
  Settle();

  crates[0]->SetCount(10);
  crates[0]->SetCount(11);  // marked twice: one update with the latest value
  halves[1]->SetCount(21);
  Step(1.f / 60.f);

  crates[1]->SetCount(12);
  crates[2]->SetCount(13);
  server.server()->Destroy(crates[2]->gameObject());  // changed, then gone before the send
  halves[0]->SetCount(20);
  avatar->SetHealth(80);
  Step(1.f / 60.f);

  Peer second = StartRecordedClient(server, "late", late, {pairTemplate});
  crates[0]->SetCount(14);
  TestCrate* fresh = SpawnCrate(server, 5);
  fresh->SetCount(6);  // spawned and changed in one frame
  Step(1.f / 60.f);

  crates[3]->SetCount(15);
  engine::DestroyImmediate(crates[3]->gameObject());  // gone with its change waiting
  Step(1.f / 60.f);

  server.manager->sendInterval = 0.1f;
  for (int frame = 0; frame < 12; ++frame) {
    crates[1]->SetCount(100 + frame);
    if (frame % 3 == 0) halves[frame % 2]->SetCount(200 + frame);
    Step(1.f / 60.f);
  }
  Settle(10);

  std::uint32_t pairId = pair->GetComponent<engine::NetworkIdentity>()->netId();
  for (const Peer* client : {&first, &second}) {
    SCOPED_TRACE(client->root->name());
    EXPECT_EQ(CountOn(*client, crates[0]->netId()), 14);
    EXPECT_EQ(CountOn(*client, crates[1]->netId()), 111);
    EXPECT_EQ(CountOn(*client, fresh->netId()), 6);
    EXPECT_EQ(CountOn(*client, pairId, 0), 206);
    EXPECT_EQ(CountOn(*client, pairId, 1), 209);
    EXPECT_EQ(client->Find(4), nullptr);  // the crates destroyed on the server
    EXPECT_EQ(client->Find(5), nullptr);
  }
  EXPECT_EQ(second.Get<TestAvatar>(first.LocalPlayer()->netId())->sync().health, 80);

  // The streams as recorded when the server found changed state by walking every component of
  // each changed object: any change to what a client receives shows here.
  EXPECT_EQ(early.size(), 583u);
  EXPECT_EQ(Fnv1a(early), 10386026241119129118ull);
  EXPECT_EQ(late.size(), 482u);
  EXPECT_EQ(Fnv1a(late), 15878471757220196844ull);
}

// A crate whose updates are too large for a message while it is held.
class HeldCrate : public TestCrate {
 public:
  bool held = false;
  bool OnSerialize(engine::NetworkWriter& writer, bool initialState) override {
    if (held && !initialState) {
      writer.WriteBytes(std::vector<std::uint8_t>(70000));
      return true;
    }
    return TestCrate::OnSerialize(writer, initialState);
  }
};

// A component whose state could not be written stays dirty; the object's next send tries it
// again, also when only another of the object's components changed since.
TEST_F(StateStreamTest, AComponentThatFailedIsTriedAgainWhenAnotherComponentOfItsObjectChanges) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  engine::GameObject* made =
      engine::Instantiate(MakeTemplate<HeldCrate, TestCrate>("HeldPair", {server, client}), server.root->transform());
  ASSERT_TRUE(server.server()->Spawn(made));
  Settle();
  auto* held = made->GetComponent<HeldCrate>();
  TestCrate* other = made->GetComponents<TestCrate>()[1];
  std::uint32_t netId = held->netId();

  held->held = true;
  held->SetCount(7);
  Settle();
  EXPECT_EQ(CountOn(client, netId, 0), 0);
  EXPECT_EQ(held->syncVarDirtyBits(), 1u);

  held->held = false;  // writable again, with no change of its own
  other->SetCount(3);
  Settle();
  EXPECT_EQ(CountOn(client, netId, 0), 7);
  EXPECT_EQ(CountOn(client, netId, 1), 3);
  EXPECT_EQ(held->syncVarDirtyBits(), 0u);
}

// A crate that does something to other objects while its update is written.
class MeddlingCrate : public TestCrate {
 public:
  std::function<void()> whileWritten;
  bool OnSerialize(engine::NetworkWriter& writer, bool initialState) override {
    if (!initialState && whileWritten) std::exchange(whileWritten, nullptr)();
    return TestCrate::OnSerialize(writer, initialState);
  }
};

// The list of changed objects holds them by plain pointers: objects that leave it while they
// wait (destroyed during the send, before their turn, or while held back by the send interval),
// and changes made during the send, must all come out right.
TEST_F(StateStreamTest, ObjectsDestroyedOrChangedWhileTheyWaitToBeSent) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  engine::GameObject* meddlerTemplate = MakeTemplate<MeddlingCrate>("Meddler", {server, client});
  engine::GameObject* made = engine::Instantiate(meddlerTemplate, server.root->transform());
  ASSERT_TRUE(server.server()->Spawn(made));
  auto* meddler = made->GetComponent<MeddlingCrate>();
  std::vector<TestCrate*> crates;
  for (int i = 0; i < 3; ++i) crates.push_back(SpawnCrate(server, i));
  Settle();
  const std::uint32_t later = crates[1]->netId();
  const std::uint32_t earlier = crates[0]->netId();

  // Changed before the meddler (sent before it), after it (destroyed before its turn), and
  // changed again by the meddler once sent (goes with the next send).
  crates[0]->SetCount(1);
  meddler->SetCount(2);
  crates[1]->SetCount(3);
  crates[2]->SetCount(7);  // sent now, so that its next change waits for the interval below
  meddler->whileWritten = [&] {
    crates[0]->SetCount(4);
    engine::DestroyImmediate(crates[1]->gameObject());
  };
  Step(1.f / 60.f);
  Settle();
  EXPECT_EQ(CountOn(client, earlier), 4);
  EXPECT_EQ(CountOn(client, meddler->netId()), 2);
  EXPECT_EQ(client.Find(later), nullptr);

  // Held back by the send interval, then destroyed while it waits; another one waits and is sent.
  server.manager->sendInterval = 10.f;
  crates[2]->SetCount(5);
  crates[0]->SetCount(6);
  Step(1.f / 60.f);
  const std::uint32_t waiting = crates[2]->netId();
  engine::DestroyImmediate(crates[2]->gameObject());
  Step(1.f / 60.f);
  server.manager->sendInterval = 0.f;
  Settle();
  EXPECT_EQ(client.Find(waiting), nullptr);
  EXPECT_EQ(CountOn(client, earlier), 6);
}

// Past the first 63 networked components of an object the send reads every later one.
TEST_F(StateStreamTest, ChangesOfComponentsOfAnObjectWithManyReachTheClient) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  engine::GameObject* many = engine::GameObject::CreateTemplate("ManyCrates");
  many->AddComponent<engine::NetworkIdentity>();
  for (int i = 0; i < 70; ++i) many->AddComponent<TestCrate>();
  for (const Peer* peer : {&server, &client}) peer->manager->spawnTemplates.push_back(many);
  engine::GameObject* made = engine::Instantiate(many, server.root->transform());
  ASSERT_TRUE(server.server()->Spawn(made));
  Settle();
  std::vector<TestCrate*> crates = made->GetComponents<TestCrate>();
  std::uint32_t netId = crates[0]->netId();

  for (int index : {2, 62, 63, 69}) crates[index]->SetCount(index);
  crates[2]->SetCount(-2);  // marked twice
  Settle();
  for (int index : {0, 2, 62, 63, 64, 69}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(CountOn(client, netId, index), index == 2 ? -2 : index == 0 || index == 64 ? 0 : index);
  }
  engine::DestroyImmediate(made);
  engine::DestroyImmediate(many);
}

}  // namespace
