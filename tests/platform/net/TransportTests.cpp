// The transports on their own: the loopback's delivery rules under the manual clock, and ENet
// carrying the same traffic over 127.0.0.1.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/EnetTransport.h"
#include "platform/net/LoopbackTransport.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Channel;
using engine::LoopbackNetwork;
using engine::Transport;
using engine::TransportEvent;
using Type = TransportEvent::Type;

// One byte is the whole payload and doubles as a sequence number, so lost or reordered packets can
// be read off the list of received values.
std::vector<std::uint8_t> Packet(std::uint8_t value) { return {value}; }

// A server and one client transport with everything that arrived at each.
class TransportPair {
 public:
  TransportPair(std::unique_ptr<Transport> server, std::unique_ptr<Transport> client)
      : server(std::move(server)), client(std::move(client)) {}
  // Both sides are flushed before either is polled, so what was sent earlier is on its way before
  // anyone looks for it. Events pile up in the two lists over successive calls; a test that wants
  // only new ones clears them itself.
  void Poll() {
    server->Flush();
    client->Flush();
    server->Poll(atServer);
    client->Poll(atClient);
  }
  // Skips connection events and keeps the first byte of each data packet in order of arrival. An
  // empty packet would make at(0) throw.
  static std::vector<std::uint8_t> Payloads(const std::vector<TransportEvent>& events) {
    std::vector<std::uint8_t> bytes;
    for (const auto& e : events) {
      if (e.type == Type::Data) bytes.push_back(e.data.at(0));
    }
    return bytes;
  }
  static bool Has(const std::vector<TransportEvent>& events, Type type) {
    return std::any_of(events.begin(), events.end(), [&](const TransportEvent& e) { return e.type == type; });
  }
  std::unique_ptr<Transport> server;
  std::unique_ptr<Transport> client;
  // Events are filed by the side that received them: what the client sends is found in atServer,
  // and the reverse.
  std::vector<TransportEvent> atServer;
  std::vector<TransportEvent> atClient;
};

class LoopbackTest : public testsupport::EngineTest {
 protected:
  // Transports meet only through the network that created them, so a test has to make both ends
  // from this one. GoogleTest builds the fixture anew for each test, which keeps ports and
  // conditions apart.
  std::shared_ptr<LoopbackNetwork> network = LoopbackNetwork::Create();

  // Returns with the connection under way, not yet established: the events appear once the latency
  // has passed and Poll has run. The latency is set first so that the connection request is
  // delayed too. Port 0 leaves the choice of port to the transport, and port() then tells the
  // client where to go. EXPECT is used because ASSERT cannot return from a function with a result.
  TransportPair Connected(double latency = 0.0) {
    network->SetConditions(Channel::Reliable, {.latency = latency});
    TransportPair pair(network->CreateTransport(), network->CreateTransport());
    EXPECT_TRUE(pair.server->StartServer(0, 4));
    EXPECT_TRUE(pair.client->StartClient("127.0.0.1", pair.server->port()));
    return pair;
  }
};

TEST_F(LoopbackTest, ConnectAndDataArriveAfterTheLatencyOnTheEngineClock) {
  TransportPair pair = Connected(0.05);
  pair.Poll();
  EXPECT_TRUE(pair.atServer.empty());
  clock().Advance(0.05);
  pair.Poll();
  ASSERT_TRUE(TransportPair::Has(pair.atServer, Type::Connected));
  EXPECT_FALSE(TransportPair::Has(pair.atClient, Type::Connected));  // the client learns after a round trip
  clock().Advance(0.05);
  pair.Poll();
  ASSERT_TRUE(TransportPair::Has(pair.atClient, Type::Connected));

  // A client addresses its server as connection 0, whereas a server takes the number from the
  // Connected event.
  ASSERT_TRUE(pair.client->Send(0, Channel::Reliable, Packet(7)));
  // Stops one millisecond short of the 0.05 s latency, then adds the missing one, to show that
  // delivery happens at the due time and not before.
  clock().Advance(0.049);
  pair.Poll();
  EXPECT_TRUE(TransportPair::Payloads(pair.atServer).empty());
  clock().Advance(0.001);
  pair.Poll();
  EXPECT_EQ(TransportPair::Payloads(pair.atServer), (std::vector<std::uint8_t>{7}));
  EXPECT_EQ(pair.atServer.back().connection, pair.atServer.front().connection);
}

TEST_F(LoopbackTest, ReliableChannelKeepsOrderUnderJitterAndLossWhileUnreliableLosesAndReorders) {
  TransportPair pair = Connected();
  pair.Poll();
  // The bad conditions start only after connecting without delay, so the handshake itself cannot
  // be lost. Packets leave 1 ms apart while the jitter reaches 200 ms, which gives later packets
  // ample room to overtake earlier ones.
  network->SetConditions(Channel::Reliable, {.latency = 0.01, .jitter = 0.2, .dropChance = 0.3, .resendDelay = 0.1});
  network->SetConditions(Channel::Unreliable, {.latency = 0.01, .jitter = 0.2, .dropChance = 0.3});
  for (std::uint8_t i = 0; i < 100; ++i) {
    pair.client->Send(0, Channel::Reliable, Packet(i));
    clock().Advance(0.001);
  }
  std::vector<TransportEvent> unreliable;
  for (std::uint8_t i = 0; i < 100; ++i) {
    pair.server->Send(pair.atServer.front().connection, Channel::Unreliable, Packet(i));
    clock().Advance(0.001);
  }
  // Goes far past the longest delay and the resends, so a single Poll can collect everything that
  // will ever arrive.
  clock().Advance(10.0);
  pair.Poll();

  std::vector<std::uint8_t> reliable = TransportPair::Payloads(pair.atServer);
  ASSERT_EQ(reliable.size(), 100u);
  EXPECT_TRUE(std::is_sorted(reliable.begin(), reliable.end()));

  std::vector<std::uint8_t> received = TransportPair::Payloads(pair.atClient);
  EXPECT_LT(received.size(), 100u);
  // Every unreliable packet is either received or counted as dropped. The sum comes out at exactly
  // 100 only because the reliable channel's losses, which are sent again, are not counted here.
  EXPECT_EQ(static_cast<int>(received.size()) + network->droppedPackets(), 100);
  EXPECT_FALSE(std::is_sorted(received.begin(), received.end()));
}

TEST_F(LoopbackTest, DisconnectReachesTheOtherSideAfterWhatWasInFlight) {
  TransportPair pair = Connected(0.02);
  // One round trip of 2 x 0.02 s, for the request and its answer.
  clock().Advance(0.04);
  pair.Poll();
  // The number is saved before the list is cleared, as it is needed to match the Disconnected
  // event and to try a last send. Clearing lets the later size check count just the data and the
  // disconnect.
  int atServer = pair.atServer.front().connection;
  pair.atServer.clear();
  pair.client->Send(0, Channel::Reliable, Packet(1));
  pair.client->Disconnect(0);
  // The side that disconnects can no longer send from that moment, although the other has not
  // heard of it yet.
  EXPECT_FALSE(pair.client->Send(0, Channel::Reliable, Packet(2)));
  pair.Poll();
  EXPECT_TRUE(TransportPair::Has(pair.atClient, Type::Disconnected));  // our own side at once
  EXPECT_TRUE(pair.atServer.empty());
  clock().Advance(0.02);
  pair.Poll();
  ASSERT_EQ(pair.atServer.size(), 2u);
  EXPECT_EQ(pair.atServer[0].type, Type::Data);
  EXPECT_EQ(pair.atServer[1].type, Type::Disconnected);
  EXPECT_EQ(pair.atServer[1].connection, atServer);
  EXPECT_FALSE(pair.server->Send(atServer, Channel::Reliable, Packet(3)));
}

TEST_F(LoopbackTest, ConnectingToAPortWithoutServerOrToAFullServerEndsDisconnected) {
  auto lonely = network->CreateTransport();
  // Starting succeeds even with no server at the port; the failure arrives later as a Disconnected
  // event, so callers have to watch the events and not just the result.
  ASSERT_TRUE(lonely->StartClient("127.0.0.1", 1));
  std::vector<TransportEvent> events;
  lonely->Poll(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, Type::Disconnected);

  auto server = network->CreateTransport();
  // Room for one connection. The first client takes it on starting, with no Poll of the server in
  // between, so the second is turned away.
  ASSERT_TRUE(server->StartServer(0, 1));
  auto first = network->CreateTransport();
  auto second = network->CreateTransport();
  first->StartClient("127.0.0.1", server->port());
  second->StartClient("127.0.0.1", server->port());
  events.clear();
  second->Poll(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, Type::Disconnected);
}

TEST_F(LoopbackTest, APortInUseIsRefusedUntilItsServerShutsDown) {
  auto a = network->CreateTransport();
  auto b = network->CreateTransport();
  ASSERT_TRUE(a->StartServer(5000, 4));
  // The port is taken only within this simulated network. The failed start does not spoil the
  // transport: the same `b` succeeds once `a` has shut down.
  EXPECT_FALSE(b->StartServer(5000, 4));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "port 5000 is in use"));
  a->Shutdown();
  EXPECT_TRUE(b->StartServer(5000, 4));
}

class EnetTransportTest : public testsupport::EngineTest {
 protected:
  // A server on any free port and a client that has started connecting to `host`.
  static TransportPair Started(const char* host = "127.0.0.1") {
    // These are real sockets, so a fixed port could clash with another process; port 0 has the
    // system pick a free one.
    TransportPair pair(std::make_unique<engine::EnetTransport>(), std::make_unique<engine::EnetTransport>());
    EXPECT_TRUE(pair.server->StartServer(0, 4));
    EXPECT_NE(pair.server->port(), 0);
    EXPECT_TRUE(pair.client->StartClient(host, pair.server->port()));
    return pair;
  }
};

TEST_F(EnetTransportTest, CarriesBothChannelsAndTheDisconnectOverUdp) {
  TransportPair pair = Started();
  // The condition polls by itself, because nothing else drives these two transports while the test
  // waits for real packets.
  auto connected = [&] {
    pair.Poll();
    return TransportPair::Has(pair.atServer, Type::Connected) && TransportPair::Has(pair.atClient, Type::Connected);
  };
  ASSERT_TRUE(StepUntilWorkersFinish(connected));
  int atServer = pair.atServer.front().connection;
  // The client's own port is not known beforehand, so only the address and the colon before the
  // port are compared.
  EXPECT_NE(pair.server->Address(atServer).find("127.0.0.1:"), std::string::npos);

  for (std::uint8_t i = 1; i <= 3; ++i) pair.client->Send(0, Channel::Reliable, Packet(i));
  pair.server->Send(atServer, Channel::Unreliable, Packet(9));
  ASSERT_TRUE(StepUntilWorkersFinish([&] {
    pair.Poll();
    return TransportPair::Payloads(pair.atServer).size() == 3 && !TransportPair::Payloads(pair.atClient).empty();
  }));
  EXPECT_EQ(TransportPair::Payloads(pair.atServer), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(pair.atClient.back().channel, Channel::Unreliable);

  pair.client->Disconnect(0);
  ASSERT_TRUE(StepUntilWorkersFinish([&] {
    pair.Poll();
    return TransportPair::Has(pair.atServer, Type::Disconnected) &&
           TransportPair::Has(pair.atClient, Type::Disconnected);
  }));
}

TEST_F(EnetTransportTest, ItsTimeOutsRunOnTheEngineClock) {
  TransportPair pair = Started();
  ASSERT_TRUE(StepUntilWorkersFinish([&] {
    pair.Poll();
    return TransportPair::Has(pair.atClient, Type::Connected);
  }));
  // The server falls silent; a minute passes on the engine clock, a blink in real time.
  pair.atClient.clear();
  // At most 600 steps of 0.1 s, a minute of engine time. Only the client is flushed and polled, so
  // the server answers nothing. Small steps let the client notice the silence gradually, and the
  // loop ends as soon as it gives up.
  for (int i = 0; i < 600 && !TransportPair::Has(pair.atClient, Type::Disconnected); ++i) {
    clock().Advance(0.1);
    pair.client->Flush();
    pair.client->Poll(pair.atClient);
  }
  EXPECT_TRUE(TransportPair::Has(pair.atClient, Type::Disconnected));
}

TEST_F(EnetTransportTest, AHostNameIsResolvedOffTheMainThreadThenConnects) {
  TransportPair pair = Started("localhost");
  // The wait ends on either outcome, so a name that fails to resolve does not use up the whole
  // time limit; the check after it accepts only a connection.
  EXPECT_TRUE(StepUntilWorkersFinish([&] {
    pair.Poll();
    return TransportPair::Has(pair.atClient, Type::Connected) || TransportPair::Has(pair.atClient, Type::Disconnected);
  }));
  EXPECT_TRUE(TransportPair::Has(pair.atClient, Type::Connected));
}

}  // namespace
