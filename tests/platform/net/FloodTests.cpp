// What one client can cost the server: refused messages are logged within a limit, a packet
// and a frame take a bounded number of messages, and a peer that keeps sending what the server
// refuses, or more than it takes, is let go. All of it on the manual clock.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/net/NetTestSupport.h"

namespace {

using engine::LogType;
using engine::MessageType;
using engine::NetworkServer;
using engine::NetworkWriter;
using nettest::CallMessage;
using nettest::NetTest;
using nettest::Peer;
using nettest::RawPeer;
using nettest::TestAvatar;
using Bytes = std::vector<std::uint8_t>;

const std::uint32_t kSetHealth = engine::CallHash("CmdSetHealth");

NetworkWriter Packed(std::uint32_t value) {
  NetworkWriter w;
  w.WritePackedUInt32(value);
  return w;
}

// CmdSetName with the number `i` written in `width` digits, so every message has one size.
Bytes SetName(std::uint32_t netId, int i, std::size_t width) {
  // The number must have at most `width` digits, because the padding length is an unsigned
  // subtraction. With width 4, 7 becomes "0007", which std::stoi later reads back as 7.
  std::string name = std::to_string(i);
  name.insert(0, width - name.size(), '0');
  NetworkWriter args;
  args.WriteString(name);
  return CallMessage(MessageType::Command, engine::CallHash("CmdSetName"), netId, 0, args);
}

// One packet of `count` messages made by `make`.
Bytes Batch(int count, const std::function<Bytes(int)>& make) {
  Bytes packet;
  for (int i = 0; i < count; ++i) {
    // Messages are laid end to end in the order of `i`, so a test can tell from the last value
    // applied how far the server got.
    Bytes one = make(i);
    packet.insert(packet.end(), one.begin(), one.end());
  }
  return packet;
}

class FloodTest : public NetTest {
 protected:
  // A server and a raw client that attacks it.
  struct Attack {
    Peer server;
    RawPeer forger;
    std::uint32_t own = 0;  // the forger's player object
    int connection = 0;     // the forger's connection on the server
    // The connection is looked up by id on each call rather than held as a pointer, because the
    // server forgets it some time after letting the peer go. Both a missing connection and one
    // still listed but closed count as not connected.
    bool Connected() const {
      engine::NetworkConnection* found = server.server()->FindConnection(connection);
      return found != nullptr && found->isConnected();
    }
  };
  Attack StartAttack() {
    Attack attack{.server = StartServer()};
    attack.forger = ConnectRaw(attack.server);
    // The newest connection is the last in the list, so this has to run right after ConnectRaw,
    // before another peer joins. The next line also needs the player to exist already.
    engine::NetworkConnection* connection = attack.server.server()->connections().back();
    attack.own = connection->playerControllers().front()->netId();
    attack.connection = connection->connectionId();
    // Lines logged while connecting must not enter the counts the tests make.
    logs().Clear();
    return attack;
  }
};

TEST_F(FloodTest, AFloodOfRefusedMessagesLogsAFewLinesThenSaysTheRestAreNotLogged) {
  Attack attack = StartAttack();
  // No object has net id 999, so each of the thousand commands is refused. Ten get a line of their
  // own and a single further line stands for the rest.
  attack.forger.Send(Batch(1000, [](int) { return CallMessage(MessageType::Command, kSetHealth, 999, 0, Packed(1)); }));
  Settle();
  EXPECT_EQ(logs().Count(LogType::Warning, "Command CmdSetHealth (net id 999"), 10);
  EXPECT_EQ(logs().Count(LogType::Warning, "Further refused messages from connection"), 1);
}

TEST_F(FloodTest, APacketIsTakenUpToItsBoundAndTheRestIsDroppedWithOneLine) {
  Attack attack = StartAttack();
  // Message `i` sets the health to i + 1, so the final health is the number of messages taken. The
  // five past the bound would raise it further if they were applied, and the first of them is
  // number bound + 1, the one the log line names.
  const int bound = static_cast<int>(engine::kMaxMessagesPerPacket);
  attack.forger.Send(Batch(
      bound + 5, [&](int i) { return CallMessage(MessageType::Command, kSetHealth, attack.own, 0, Packed(i + 1)); }));
  Settle();
  EXPECT_EQ(attack.server.Get<TestAvatar>(attack.own)->sync().health, bound);
  EXPECT_EQ(logs().Count(LogType::Warning, engine::Format("dropped from its message {0} on: a packet holds at most {1}",
                                                          bound + 1, bound)),
            1)
      << ::testing::PrintToString(logs().messages());
}

TEST_F(FloodTest, AClientThatSendsMoreThanAPacketHoldsInOneFrameLosesNothing) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  // Two full packets and one message more, so the client's own sending has to spread them over at
  // least three packets. A single packet would lose its tail, as the test above shows for a raw
  // peer.
  const int count = static_cast<int>(engine::kMaxMessagesPerPacket) * 2 + 1;
  for (int i = 1; i <= count; ++i) client.LocalPlayer()->CmdSetHealth(i);
  Settle();
  EXPECT_EQ(server.Get<TestAvatar>(client.LocalPlayer()->netId())->sync().health, count);
  EXPECT_FALSE(HasLog(LogType::Warning, "dropped"));
}

struct ShareCase {
  const char* name;
  std::size_t digits;  // of each message's name: small messages meet the count, large ones the bytes
  friend void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }
};

class FrameShareTest : public FloodTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(FrameShareTest, EachFrameTakesABoundedShareOfAPeersMessagesAndTheRestWaitsInOrder) {
  Attack attack = StartAttack();
  const std::uint32_t own = attack.own;
  const std::size_t digits = GetParam().digits;
  // Measured rather than computed, since the message carries more than its digits. Any number
  // gives the same size because of the padding. The share below rounds up: with a bound of 100
  // bytes and messages of 30, (100 + 29) / 30 gives 4, as three use 90 bytes and the fourth still
  // starts within the share.
  const std::size_t messageBytes = SetName(own, 0, digits).size();
  // A message is taken while the frame's share is not used up, so the last one may pass it.
  const int share = static_cast<int>(std::min(NetworkServer::kMaxMessagesPerFrame,
                                              (NetworkServer::kMaxBytesPerFrame + messageBytes - 1) / messageBytes));
  // More than one share but less than two, so the first frame must leave some and the second can
  // finish. A share of 10 gives 10 + 5 + 1 = 16: ten are taken, then six.
  const int total = share + share / 2 + 1;
  // The + 1 keeps this above zero when one message is larger than kMaxBatchSize; with zero the
  // loop below would never advance. The cap on the count keeps the packet bound from dropping
  // messages, which would spoil the numbering.
  const int perPacket = std::min(static_cast<int>(engine::kMaxMessagesPerPacket),
                                 static_cast<int>(engine::kMaxBatchSize / messageBytes) + 1);
  for (int sent = 0; sent < total; sent += perPacket) {
    attack.forger.Send(
        Batch(std::min(perPacket, total - sent), [&](int i) { return SetName(own, sent + i + 1, digits); }));
  }
  // The names are numbered from 1 across all packets, so the last one applied tells how many were
  // taken, provided they are applied in order.
  auto taken = [&] { return std::stoi(attack.server.Get<TestAvatar>(own)->sync().displayName); };
  Step();
  EXPECT_EQ(taken(), share);
  Step();
  EXPECT_EQ(taken(), total);
  EXPECT_TRUE(attack.Connected());
}

// The digits must have room for the largest number sent: with 4, `total` may not pass 9999.
INSTANTIATE_TEST_SUITE_P(Messages, FrameShareTest,
                         ::testing::Values(ShareCase{"ManySmallOnes", 4}, ShareCase{"FewLargeOnes", 30000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FloodTest, APeerThatSendsMoreThanTheServerTakesIsLetGo) {
  Attack attack = StartAttack();
  // Enough bytes to fill one frame's share and the whole backlog, and then some. If the two bounds
  // came to 300 bytes and a message to 70, 300 / 70 + 2 gives 6 messages, or 420 bytes. Each goes
  // in its own packet, so the bound on messages per packet plays no part.
  const std::size_t messageBytes = SetName(attack.own, 0, 30000).size();
  const int packets =
      static_cast<int>((NetworkServer::kMaxBytesPerFrame + NetworkServer::kMaxBacklogBytes) / messageBytes) + 2;
  for (int i = 0; i < packets; ++i) attack.forger.Send(SetName(attack.own, i + 1, 30000));
  Step();
  EXPECT_FALSE(attack.Connected());
  EXPECT_EQ(logs().Count(LogType::Warning, "disconnected: it sent more than the server takes"), 1)
      << ::testing::PrintToString(logs().messages());
  // The connection is closed within the step, but its removal from the server's list is checked
  // only after settling.
  Settle();
  EXPECT_EQ(attack.server.server()->FindConnection(attack.connection), nullptr);
}

struct RefusalCase {
  const char* name;
  std::function<Bytes(std::uint32_t own)> message;
  const char* line;
  bool letGo;  // refusals of the layer's own checks end the connection; the game's gates do not
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class RefusalRateTest : public FloodTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalRateTest, RefusalsThatKeepComingAreLoggedTenASecond) {
  Attack attack = StartAttack();
  for (int second = 0; second < 4; ++second) {
    // Cleared each round, so the counts below are for one second and not a running sum.
    logs().Clear();
    attack.forger.Send(Batch(20, [&](int) { return GetParam().message(attack.own); }));
    Step(1.f);
    // The third flooded second in a row ends the connection, so from `second` 2 on the log no
    // longer has the full set of lines. The first two seconds are still checked.
    if (GetParam().letGo && second >= 2) continue;
    EXPECT_EQ(logs().Count(LogType::Warning, GetParam().line), 10) << "second " << second;
    EXPECT_EQ(logs().Count(LogType::Warning, "Further refused messages from connection"), 1) << "second " << second;
  }
  EXPECT_EQ(attack.Connected(), !GetParam().letGo);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalRateTest,
    ::testing::Values(
        RefusalCase{"CommandForAnUnknownObject",
                    [](std::uint32_t) { return CallMessage(MessageType::Command, kSetHealth, 999, 0, Packed(1)); },
                    "dropped: no such object", true},
        RefusalCase{
            "CommandTheBodysGateRefuses",
            [](std::uint32_t own) { return CallMessage(MessageType::Command, kSetHealth, own, 0, Packed(5000)); },
            "refused: health out of range", false},
        RefusalCase{"WarningAboutTheSender",
                    [](std::uint32_t own) {
                      // Net id 0 stands for no object, so the command gets past the layer and the
                      // warning comes from handling a null target. Such warnings share the limit
                      // of ten but do not count towards letting the peer go.
                      return CallMessage(MessageType::Command, engine::CallHash("CmdTouch"), own, 0, Packed(0));
                    },
                    "CmdTouch target is null ('Avatar(Clone)' net id", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FloodTest, ThePeerIsLetGoAfterThreeFloodedSecondsInARowWithOneLine) {
  Attack attack = StartAttack();
  // Twenty refusals are twice what is logged in a second, so each call makes one flooded second.
  auto flood = [&] {
    attack.forger.Send(Batch(20, [](int) { return CallMessage(MessageType::Command, kSetHealth, 999, 0, Packed(1)); }));
    Step(1.f);
  };
  flood();
  flood();
  Step(2.f);  // a quiet second: the count starts again
  flood();
  flood();
  // Four seconds have been flooded by now, but never three in a row. The next flood is the third
  // since the pause.
  EXPECT_TRUE(attack.Connected());
  EXPECT_FALSE(HasLog(LogType::Warning, "disconnected"));
  flood();
  EXPECT_FALSE(attack.Connected());
  EXPECT_EQ(
      logs().Count(LogType::Warning, "disconnected: more than 10 refused messages a second for 3 seconds in a row"), 1)
      << ::testing::PrintToString(logs().messages());
}

}  // namespace
