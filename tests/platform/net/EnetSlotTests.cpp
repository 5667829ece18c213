// The slots of an ENet server: connections that never finish connecting are dropped after the
// connect time-out on the engine clock, one address holds at most its share of the slots, and
// a real player still gets in. Half-open clients are ENet hosts that send their connect once
// and never answer.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/NetworkManager.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::EnetTransport;
using engine::TransportEvent;

// Sends ENet's connect from `from` and is never serviced again, so the server's verify is
// never acknowledged.
class HalfOpenClient {
 public:
  HalfOpenClient(const char* from, std::uint16_t port) {
    ENetAddress local{};
    enet_address_set_host_ip(&local, from);
    _host = enet_host_create(&local, 1, engine::kChannelCount, 0, 0);
    if (_host == nullptr) return;
    ENetAddress server{};
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = port;
    if (enet_host_connect(_host, &server, engine::kChannelCount, 0) != nullptr) enet_host_flush(_host);
  }
  ~HalfOpenClient() {
    if (_host != nullptr) enet_host_destroy(_host);  // resets its peer without a word to the server
  }
  HalfOpenClient(const HalfOpenClient&) = delete;
  HalfOpenClient& operator=(const HalfOpenClient&) = delete;
  bool ok() const { return _host != nullptr; }

 private:
  ENetHost* _host = nullptr;
};

// Connects from 127.0.0.1 while the test services it, then falls silent without a word to the
// server, as a peer whose network went away.
class VanishingClient {
 public:
  explicit VanishingClient(std::uint16_t port) {
    _host = enet_host_create(nullptr, 1, engine::kChannelCount, 0, 0);
    if (_host == nullptr) return;
    ENetAddress server{};
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = port;
    enet_host_connect(_host, &server, engine::kChannelCount, 0);
  }
  ~VanishingClient() {
    if (_host != nullptr) enet_host_destroy(_host);
  }
  VanishingClient(const VanishingClient&) = delete;
  VanishingClient& operator=(const VanishingClient&) = delete;
  // Until it vanishes.
  void Service() {
    ENetEvent event;
    while (_host != nullptr && enet_host_service(_host, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
  }

 private:
  ENetHost* _host = nullptr;
};

bool Has(const std::vector<TransportEvent>& events, TransportEvent::Type type) {
  return std::any_of(events.begin(), events.end(), [&](const TransportEvent& e) { return e.type == type; });
}

class EnetSlotTest : public testsupport::EngineTest {
 protected:
  void Poll() {
    if (server != nullptr) {
      server->Flush();
      server->Poll(atServer);
    }
    if (player != nullptr) {
      player->Flush();
      player->Poll(atPlayer);
    }
  }
  // Polls with the engine clock standing still (ENet's own time runs on) until `done`.
  template <class Pred>
  bool PollUntil(Pred done) {
    return StepUntilWorkersFinish(
        [&] {
          Poll();
          return done();
        },
        0.f);
  }
  // Polls with the clock standing still for `wallSeconds`, for what must not happen (a slow
  // machine can only miss such a fault, never fail a sound run).
  void PollFor(double wallSeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (std::chrono::steady_clock::now() < until) {
      Poll();
      Step(0.f);
      std::this_thread::yield();
    }
  }
  std::uint16_t Listen(EnetTransport::ServerLimits limits, int players) {
    server = std::make_unique<EnetTransport>(limits);
    EXPECT_TRUE(server->StartServer(0, players));
    return server->port();
  }
  // Waits for the player's connection when it should get in; else watches for a while that it
  // does not.
  bool PlayerGetsIn(std::uint16_t port, bool expected) {
    player = std::make_unique<EnetTransport>();
    EXPECT_TRUE(player->StartClient("127.0.0.1", port));
    auto in = [&] { return Has(atServer, TransportEvent::Type::Connected); };
    if (expected) return PollUntil(in);
    PollFor(0.5);
    return in();
  }

  std::unique_ptr<EnetTransport> server;
  std::unique_ptr<EnetTransport> player;
  std::vector<TransportEvent> atServer;
  std::vector<TransportEvent> atPlayer;
};

TEST_F(EnetSlotTest, HalfOpenConnectionsTimeOutAndTheirSlotsGoToARealPlayer) {
  std::uint16_t port = Listen({.spareSlots = 0, .slotsPerAddress = 8, .connectTimeout = 2.0}, 2);
  HalfOpenClient first("127.0.0.1", port);
  HalfOpenClient second("127.0.0.1", port);
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_TRUE(PollUntil([&] { return server->halfOpenCount() == 2; }));

  // Both slots are held: the player waits while the engine clock stands still.
  EXPECT_FALSE(PlayerGetsIn(port, false));
  EXPECT_EQ(server->halfOpenCount(), 2);
  EXPECT_FALSE(HasLog(engine::LogType::Warning, "did not finish connecting"));

  clock().Advance(2.1);
  Poll();
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "dropped 2 connection(s) that did not finish connecting within 2 s"));
  ASSERT_TRUE(PollUntil([&] { return Has(atServer, TransportEvent::Type::Connected); }));
  ASSERT_TRUE(PollUntil([&] { return Has(atPlayer, TransportEvent::Type::Connected); }));

  // A connection that finished connecting is never taken for a half-open one.
  for (int i = 0; i < 8; ++i) {
    clock().Advance(0.5);
    Poll();
  }
  EXPECT_FALSE(Has(atServer, TransportEvent::Type::Disconnected));
  EXPECT_EQ(server->halfOpenCount(), 0);
}

TEST_F(EnetSlotTest, OneAddressCannotTakeEverySlot) {
  struct Case {
    int slotsPerAddress;
    bool playerGetsIn;
  };
  const Case cases[] = {
      {2, true},
      // The fault the limit is for: four half-open connections fill a host of four slots.
      {4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slotsPerAddress);
    atServer.clear();
    atPlayer.clear();
    player.reset();
    // Two players and two spare slots.
    std::uint16_t port = Listen({.spareSlots = 2, .slotsPerAddress = c.slotsPerAddress, .connectTimeout = 60.0}, 2);
    std::vector<std::unique_ptr<HalfOpenClient>> flood;
    for (int i = 0; i < 4; ++i) flood.push_back(std::make_unique<HalfOpenClient>("127.0.0.2", port));
    if (!flood[0]->ok()) GTEST_SKIP() << "no second loopback address to send from";
    int held = std::min(4, c.slotsPerAddress);
    ASSERT_TRUE(PollUntil([&] { return server->halfOpenCount() == held; }));
    PollFor(0.2);  // the rest of the flood arrives and is refused
    EXPECT_EQ(server->halfOpenCount(), held);

    EXPECT_EQ(PlayerGetsIn(port, c.playerGetsIn), c.playerGetsIn);
  }
}

TEST_F(EnetSlotTest, HalfOpenConnectionsFromManyAddressesMakeWaySoANewcomerFindsASlot) {
  struct Case {
    const char* name;
    int freeSlots;
    bool playerGetsIn;
  };
  const Case cases[] = {
      // The fault the free slots are for: two half-open connections from each of four addresses
      // fill a host of four slots, each address within its share.
      {"no slot kept free", 0, false},
      {"two slots kept free", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    atServer.clear();
    atPlayer.clear();
    player.reset();
    std::uint16_t port =
        Listen({.spareSlots = 3, .slotsPerAddress = 2, .connectTimeout = 60.0, .freeSlots = c.freeSlots}, 1);
    std::vector<std::unique_ptr<HalfOpenClient>> flood;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
      for (int i = 0; i < 2; ++i) flood.push_back(std::make_unique<HalfOpenClient>(from, port));
    }
    if (!flood[0]->ok()) GTEST_SKIP() << "no second loopback address to send from";
    PollFor(0.3);  // the whole flood arrives
    EXPECT_EQ(server->halfOpenCount(), 4 - c.freeSlots);
    EXPECT_EQ(PlayerGetsIn(port, c.playerGetsIn), c.playerGetsIn);
  }
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "half-open connection(s) to keep 2 slot(s) free"));
}

TEST_F(EnetSlotTest, APeerThatVanishesIsLetGoAfterThePeerTimeout) {
  struct Case {
    const char* name;
    double peerTimeout;
    bool letGo;  // within 2.5 s of engine time
  };
  const Case cases[] = {
      {"a time-out of 1 s", 1.0, true},
      // ENet's own waits 5 s at least, and up to 30.
      {"ENet's own time-out", 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    atServer.clear();
    std::uint16_t port = Listen({.peerTimeout = c.peerTimeout}, 2);
    VanishingClient vanishing(port);
    ASSERT_TRUE(PollUntil([&] {
      vanishing.Service();
      return Has(atServer, TransportEvent::Type::Connected);
    }));
    for (int i = 0; i < 10; ++i) {
      clock().Advance(0.25);
      Poll();
    }
    EXPECT_EQ(Has(atServer, TransportEvent::Type::Disconnected), c.letGo);
  }
}

TEST_F(EnetSlotTest, TheManagersServerGuardsItsSlotsWithItsLimits) {
  auto* manager = engine::GameObject::Create("Server")->AddComponent<engine::NetworkManager>();
  manager->networkPort = 0;
  manager->maxConnections = 1;
  manager->enetLimits = {.spareSlots = 0, .slotsPerAddress = 1, .connectTimeout = 1.0};
  ASSERT_TRUE(manager->StartServer());
  HalfOpenClient halfOpen("127.0.0.1", manager->server()->port());
  ASSERT_TRUE(halfOpen.ok());
  // Whenever the connect arrives, it is dropped a second of game time later.
  EXPECT_TRUE(StepUntilWorkersFinish(
      [&] {
        return HasLog(engine::LogType::Warning, "dropped 1 connection(s) that did not finish connecting within 1 s");
      },
      0.1f));
}

}  // namespace
