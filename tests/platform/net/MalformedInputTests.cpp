// Whatever a peer sends, the other side drops what it cannot take with one log line and goes
// on working.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/net/NetTestSupport.h"

namespace {

using engine::LogType;
using engine::MessageType;
using engine::NetworkWriter;
using nettest::CallMessage;
using nettest::Message;
using nettest::NetTest;
using nettest::Peer;
using nettest::RawPeer;
using nettest::TestAvatar;
using Bytes = std::vector<std::uint8_t>;

// What the forger knows: its own player object's net id, and another player's.
struct Ids {
  // Read on the server's side, since the forger does not parse what it receives. Commands to this
  // object pass the ownership check.
  std::uint32_t own = 0;
  // The honest client's player, which a command from the forger must not change.
  std::uint32_t other = 0;
};

// Writes the values back to back with no count in front. Small values take one byte each, so
// Packed({1, 2}) is a two-byte payload; the segment lengths written by hand in the cases below
// rely on that.
NetworkWriter Packed(std::initializer_list<std::uint32_t> values) {
  NetworkWriter w;
  for (std::uint32_t v : values) w.WritePackedUInt32(v);
  return w;
}

// Hash of the name under which TestAvatar registers the command. The two strings must match, or
// the cases would test an unknown call instead.
const std::uint32_t kSetHealth = engine::CallHash("CmdSetHealth");

// One packet a client might send and the log line it should cause. The packet is built by a
// function because the net ids are known only once the peers have connected. The line is a
// fragment of the logged message, so it can leave out details such as the connection's number.
struct ServerInputCase {
  const char* name;
  std::function<Bytes(const Ids&)> packet;
  LogType type;
  const char* line;  // empty: dropped without a line
  engine::Channel channel = engine::Channel::Reliable;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
  // instead of the raw bytes of the struct.
  friend void PrintTo(const ServerInputCase& c, std::ostream* os) { *os << c.name; }
};

class ServerInputTest : public NetTest, public ::testing::WithParamInterface<ServerInputCase> {};

// Two clients join, the forger sends its packet, and both avatars must keep their starting health.
// Then each client sends a good command, which shows that neither the forger's connection nor the
// server was given up over the bad packet.
TEST_P(ServerInputTest, IsDroppedWithOneLineAndTheServerGoesOn) {
  Peer server = StartServer();
  Peer honest = StartClient(server, "honest");
  RawPeer forger = ConnectRaw(server);
  // The forger connected last, so it is at the back of the list, and ConnectRaw() has already
  // stepped the frames in which the server makes its player.
  Ids ids{server.server()->connections().back()->playerControllers().front()->netId(), honest.LocalPlayer()->netId()};
  // Drops whatever connecting logged, so that the count below covers the forged packet alone.
  logs().Clear();
  forger.Send(GetParam().packet(ids), GetParam().channel);
  Settle();
  if (*GetParam().line != '\0') {
    EXPECT_EQ(logs().Count(GetParam().type, GetParam().line), 1) << ::testing::PrintToString(logs().messages());
  }
  // 100 is the starting value of SyncState::health, while the forged health commands carry 1 or 7
  // and the state update carries 0, so one that got through would show here.
  EXPECT_EQ(server.Get<TestAvatar>(ids.own)->sync().health, 100);
  EXPECT_EQ(server.Get<TestAvatar>(ids.other)->sync().health, 100);
  // Both the forger's connection and the server still work.
  forger.Send(CallMessage(MessageType::Command, kSetHealth, ids.own, 0, Packed({42})));
  honest.LocalPlayer()->CmdSetHealth(43);
  Settle();
  EXPECT_EQ(server.Get<TestAvatar>(ids.own)->sync().health, 42);
  // Read from the client's own copy, so the 43 has gone to the server as a command and come back
  // as a state update.
  EXPECT_EQ(honest.LocalPlayer()->sync().health, 43);
}

// The cases move inwards through the server's checks: framing, message size, call header, object,
// component, kind of call, ownership and arguments, then direction and channel. A case's name
// becomes part of the test's name, so it must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Packets, ServerInputTest,
    ::testing::Values(
        ServerInputCase{"EmptyPacket", [](const Ids&) { return Bytes{}; }, LogType::Warning, ""},
        ServerInputCase{"HeaderCutShort",
                        [](const Ids&) {
                          // A message starts with a two-byte payload length and a two-byte type,
                          // low byte first, so three bytes end inside the header. The next case
                          // has a whole header but promises 255 bytes and brings two.
                          return Bytes{0x01, 0x00, 0x05};
                        },
                        LogType::Warning, "dropped from a message cut short on"},
        ServerInputCase{"LengthPastTheEnd", [](const Ids&) { return Bytes{0xFF, 0x00, 0x05, 0x00, 0x01, 0x02}; },
                        LogType::Warning, "dropped from a message cut short on"},
        ServerInputCase{"UnknownType", [](const Ids&) { return Message(static_cast<MessageType>(99), Packed({1})); },
                        LogType::Warning, "Message of unknown type 99 from connection"},
        ServerInputCase{"ShorterThanItsTypeAllows",
                        [](const Ids&) {
                          // A call needs at least three bytes, one each for hash, net id and
                          // component index, so two are refused on size before anything is looked
                          // up.
                          return Message(MessageType::Command, Packed({1, 2}));
                        },
                        LogType::Warning, "Command message of 2 bytes from connection"},
        ServerInputCase{"HeaderWithAPackedValueTooWide",
                        [](const Ids&) { return Bytes{0x06, 0x00, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; },
                        LogType::Warning, "dropped: its header is malformed"},
        ServerInputCase{"UnknownObject",
                        [](const Ids&) { return CallMessage(MessageType::Command, kSetHealth, 999, 0, Packed({1})); },
                        LogType::Warning, "Command CmdSetHealth (net id 999, from connection"},
        ServerInputCase{
            "NoSuchComponent",
            [](const Ids& ids) { return CallMessage(MessageType::Command, kSetHealth, ids.own, 7, Packed({1})); },
            LogType::Warning, "dropped: the object has no networked component 7"},
        ServerInputCase{
            "UnknownCall",
            [](const Ids& ids) { return CallMessage(MessageType::Command, 0x12345678, ids.own, 0, Packed({1})); },
            LogType::Warning, "Command 0x12345678 ('Avatar(Clone)' net id"},
        ServerInputCase{"RemoteCallHashInACommand",
                        [](const Ids& ids) {
                          // The hash is one the avatar knows and the object is the sender's own,
                          // so what is left to refuse is the kind of call.
                          return CallMessage(MessageType::Command, engine::CallHash("RpcHit"), ids.own, 0, Packed({1}));
                        },
                        LogType::Warning, "dropped: it is a remote call, not a command"},
        ServerInputCase{
            "NotTheSendersObject",
            [](const Ids& ids) { return CallMessage(MessageType::Command, kSetHealth, ids.other, 0, Packed({1})); },
            LogType::Warning, "dropped: the connection does not own the object"},
        ServerInputCase{"TooShortForItsArguments",
                        [](const Ids& ids) { return CallMessage(MessageType::Command, kSetHealth, ids.own, 0); },
                        LogType::Warning, "Command CmdSetHealth ('Avatar(Clone)' net id"},
        ServerInputCase{"ArgumentCutShort",
                        [](const Ids& ids) {
                          // A string travels as a 16-bit byte count followed by its bytes, so the
                          // reader has to hold the count against what is left in the message.
                          NetworkWriter name;
                          name.WriteUInt16(10);  // ten bytes promised, two given
                          name.WriteUInt16(0x4141);
                          return CallMessage(MessageType::Command, engine::CallHash("CmdSetName"), ids.own, 0, name);
                        },
                        LogType::Warning, "dropped: the message is too short for its arguments"},
        ServerInputCase{"LongerThanItsArguments",
                        [](const Ids& ids) {
                          // CmdSetHealth takes one value. The leading 1 would be a valid health,
                          // so the health check in the test also proves that the command did not
                          // run before the extra byte was noticed.
                          return CallMessage(MessageType::Command, kSetHealth, ids.own, 0, Packed({1, 2}));
                        },
                        LogType::Warning, "dropped: the message is longer than its arguments"},
        ServerInputCase{"RemoteCallSentToTheServer",
                        [](const Ids& ids) {
                          // The arguments are what RpcHit really takes, a float and then a string,
                          // so the direction is the one thing wrong.
                          NetworkWriter args;
                          args.WriteFloat(1.f);
                          args.WriteString("x");
                          return CallMessage(MessageType::Rpc, engine::CallHash("RpcHit"), ids.own, 0, args);
                        },
                        LogType::Error, "RPC RpcHit called on server. ('Avatar(Clone)' net id"},
        ServerInputCase{"TargetedCallSentToTheServer",
                        [](const Ids& ids) {
                          // The Vector3 argument is left out, yet the expected line is about
                          // direction: the call must be refused before its arguments are read.
                          return CallMessage(MessageType::Rpc, engine::CallHash("TargetRespawn"), ids.own, 0,
                                             NetworkWriter{});
                        },
                        LogType::Error, "TargetRPC TargetRespawn called on server."},
        ServerInputCase{
            "CommandOnTheUnreliableChannel",
            [](const Ids& ids) { return CallMessage(MessageType::Command, kSetHealth, ids.own, 0, Packed({7})); },
            LogType::Warning, "dropped: it came on the unreliable channel; commands are taken on the reliable one",
            engine::Channel::Unreliable},
        ServerInputCase{"StateUpdateSentToTheServer",
                        [](const Ids& ids) {
                          // A well-formed update of the sender's own avatar: component 0, a
                          // two-byte segment, mask 1, health 0. If the server applied it, the
                          // health would drop from 100 to 0.
                          return Message(MessageType::UpdateVars, Packed({ids.own, 0, 2, 1, 0}));
                        },
                        LogType::Warning, "UpdateVars message from connection"}),
    [](const auto& info) { return std::string(info.param.name); });

// The client's counterpart of ServerInputCase. Here the line is counted in every case, so an entry
// must name one that is logged exactly once.
struct ClientInputCase {
  const char* name;
  // Gets the net id of the client's player, which is 5 in these tests.
  std::function<Bytes(std::uint32_t player)> packet;
  LogType type;
  const char* line;
  friend void PrintTo(const ClientInputCase& c, std::ostream* os) { *os << c.name; }
};

// A made-up server sends the client what no real server would.
class ClientInputTest : public NetTest, public ::testing::WithParamInterface<ClientInputCase> {
 protected:
  // A spawn of the avatar template as the client's own player, with health 77.
  static Bytes PlayerSpawn(std::uint32_t netId) {
    // The component's state is written by a real avatar rather than by hand, so it keeps matching
    // the avatar's sync table when values are added. The fields after it must stay in the order
    // written, since nothing in the message names them.
    NetworkWriter state;
    auto* avatar = engine::GameObject::Create("state source")->AddComponent<TestAvatar>();
    // Differs from the default of 100, so a client that shows 77 has really read the state.
    avatar->SetHealth(77);
    avatar->OnSerialize(state, true);
    NetworkWriter w;
    w.WritePackedUInt32(netId);
    // The asset id is the hash of the template's name, the same name NetTest gives to
    // CreateTemplate().
    w.WritePackedUInt32(engine::CallHash("Avatar"));
    w.WriteVector3({});
    w.WriteQuaternion(engine::Quaternion(1.f, 0.f, 0.f, 0.f));
    w.WriteByte(0x3);        // owned, active
    // The controller id is sent plus one, which leaves 0 to mean that the object is no player.
    w.WritePackedUInt32(1);  // player controller 0
    w.WritePackedUInt32(1);  // one component
    // Each component's state is preceded by its size in bytes, so the reader knows where it ends.
    w.WritePackedUInt32(static_cast<std::uint32_t>(state.size()));
    w.WriteBytes(state.data());
    return Message(MessageType::ObjectSpawn, w);
  }
  // A made-up server that has spawned the client's player, net id 5.
  RawPeer ServePlayer(Peer& client) {
    RawPeer server = ListenRaw(client);
    // ListenRaw() returns once the client has connected; before that the raw peer would have no
    // connection number to send to.
    server.Send(PlayerSpawn(5));
    Settle();
    return server;
  }
};

// The client gets its player from the made-up server, then one bad message, which must be logged
// once and leave health at 77. A good update to 33 then has to arrive, so the client has neither
// disconnected nor lost its place in the stream.
TEST_P(ClientInputTest, IsDroppedWithOneLineAndTheClientGoesOn) {
  Peer client = MakePeer("clientA");
  RawPeer server = ServePlayer(client);
  // Fatal, because the lines below use the player without a check.
  ASSERT_NE(client.LocalPlayer(), nullptr);
  logs().Clear();
  server.Send(GetParam().packet(5));
  Settle();
  EXPECT_EQ(logs().Count(GetParam().type, GetParam().line), 1) << ::testing::PrintToString(logs().messages());
  EXPECT_EQ(client.LocalPlayer()->sync().health, 77);
  server.Send(Message(MessageType::UpdateVars, Packed({5, 0, 2, 1, 33})));  // component 0: mask 1, health 33
  Settle();
  EXPECT_EQ(client.LocalPlayer()->sync().health, 33);
}

// An unknown net id is not a malformed message: the entry's segment lengths still tell where the
// next one starts, so the client can step over it. After net id 3, the 1 says that another
// component follows and the later 2 says that none does.
TEST_F(ClientInputTest, AnUpdateEntryForAnUnknownObjectIsDroppedAndTheOthersApply) {
  Peer client = MakePeer("clientA");
  RawPeer server = ServePlayer(client);
  logs().Clear();
  // Net id 3 (unknown, two components), then 3 + 2 = 5: the player, health 33.
  server.Send(Message(MessageType::UpdateVars, Packed({3, 1, 2, 1, 1, 2, 2, 1, 1, 2, 0, 2, 1, 33})));
  Settle();
  EXPECT_EQ(client.LocalPlayer()->sync().health, 33);
  EXPECT_EQ(logs().Count(LogType::Warning, "UpdateVars of net id 3 from the server dropped: no such object"), 1)
      << ::testing::PrintToString(logs().messages());
}

// TestAvatar registers this call with both a name and a fixed id. The hash of the name must find
// nothing, and the fixed id must run ClientCall, so one record and one warning come out of two
// messages.
TEST_F(ClientInputTest, ACallWithAFixedIdIsKnownByThatIdAndNotByItsName) {
  Peer client = MakePeer("clientA");
  RawPeer server = ServePlayer(client);
  calls().clear();
  server.Send(CallMessage(MessageType::Rpc, engine::CallHash("Rpc_Call"), 5, 0));
  server.Send(CallMessage(MessageType::Rpc, TestAvatar::kFixedCallHash, 5, 0));
  Settle();
  EXPECT_EQ(calls(), (std::vector<std::string>{"clientA:Rpc_Call"}));
  EXPECT_TRUE(HasLog(LogType::Warning, "dropped: the component has no such call"));
}

// The packets in turn go wrong in direction, in spawns, in state updates, in remote calls and in a
// destroy. Those that touch the player carry a health other than 77 where they carry one, so a
// partly applied message would be seen.
INSTANTIATE_TEST_SUITE_P(
    Packets, ClientInputTest,
    ::testing::Values(
        ClientInputCase{
            "CommandSentToAClient",
            [](std::uint32_t p) { return CallMessage(MessageType::Command, kSetHealth, p, 0, Packed({1})); },
            LogType::Error, "Command CmdSetHealth called on client. ('Avatar(Clone)' net id 5, from the server)"},
        ClientInputCase{"SpawnOfAnUnknownTemplate",
                        [](std::uint32_t) {
                          // 0xABCD is the 43981 of the expected line. The 29 bytes are 12 for the
                          // position, 16 for the rotation and 1 for the flags.
                          NetworkWriter w = Packed({9, 0xABCD});
                          w.WriteBytes(Bytes(29, 0));           // position, rotation, flags
                          w.WriteBytes(Packed({0, 0}).data());  // no player controller, no component
                          return Message(MessageType::ObjectSpawn, w);
                        },
                        LogType::Warning, "there is no spawn template with asset id 43981 here"},
        ClientInputCase{"SpawnCutShort",
                        [](std::uint32_t) {
                          // Net id and asset id alone. A spawn takes at least 33 bytes: those 29
                          // fixed ones and four packed values of one byte or more.
                          return Message(MessageType::ObjectSpawn, Packed({9, 1}));
                        },
                        LogType::Warning, "ObjectSpawn message of 2 bytes from the server dropped"},
        ClientInputCase{"SpawnWithMoreStatesThanComponents",
                        [](std::uint32_t) {
                          // The crate template has one networked component, but the tail announces
                          // two states, each one byte long and holding 7.
                          NetworkWriter w = Packed({9, engine::CallHash("Crate")});
                          w.WriteBytes(Bytes(29, 0));
                          w.WriteBytes(Packed({0, 2, 1, 7, 1, 7}).data());
                          return Message(MessageType::ObjectSpawn, w);
                        },
                        LogType::Warning, "2 component states for 1 networked components"},
        ClientInputCase{"UpdateOfAnUnknownObject",
                        [](std::uint32_t) {
                          return Message(MessageType::UpdateVars, Packed({77, 0, 2, 1, 1}));
                        },
                        LogType::Warning, "UpdateVars of net id 77 from the server dropped: no such object"},
        ClientInputCase{"UpdateWithABitTheComponentLacks",
                        [](std::uint32_t p) {
                          // 0x1000 is bit 12, while the avatar's eight synchronised values use
                          // bits 0 to 7.
                          return Message(MessageType::UpdateVars, Packed({p, 0, 3, 0x1000, 1}));
                        },
                        LogType::Warning, "it does not match the component's values"},
        ClientInputCase{"UpdateSegmentPastTheEnd",
                        [](std::uint32_t p) {
                          // The segment claims nine bytes and one is left.
                          return Message(MessageType::UpdateVars, Packed({p, 0, 9, 1}));
                        },
                        LogType::Warning, "UpdateVars of net id 5 from the server dropped: malformed"},
        // A garbled object entry anywhere drops the whole message, the good entries before it too.
        ClientInputCase{"UpdateWithANetIdDeltaOfZero",
                        [](std::uint32_t p) {
                          // Net ids after the first are sent as the distance from the one before,
                          // so 0 would name object 5 twice. The first entry is good, and health
                          // must still not become 33.
                          return Message(MessageType::UpdateVars, Packed({p, 0, 2, 1, 33, 0, 0, 2, 1, 44}));
                        },
                        LogType::Warning, "UpdateVars of net id 5 from the server dropped: malformed"},
        ClientInputCase{"UpdateWhoseLastComponentSaysAnotherFollows",
                        [](std::uint32_t p) {
                          // The low bit of the value before a segment's length says that another
                          // component follows. Here it is set, but the message ends after the 33.
                          return Message(MessageType::UpdateVars, Packed({p, 1, 2, 1, 33}));
                        },
                        LogType::Warning, "UpdateVars of net id 5 from the server dropped: malformed"},
        ClientInputCase{"UpdateWithANetIdPast32Bits",
                        [](std::uint32_t p) {
                          // 5 + 0xFFFFFFFF is 4294967300, which does not fit in 32 bits; a sum
                          // that wrapped round would name object 4.
                          return Message(MessageType::UpdateVars, Packed({p, 0, 2, 1, 33, 0xFFFFFFFF, 0, 2, 1, 44}));
                        },
                        LogType::Warning, "UpdateVars of net id 5 from the server dropped: malformed"},
        ClientInputCase{
            "RemoteCallForAnUnknownObject",
            [](std::uint32_t) { return CallMessage(MessageType::Rpc, engine::CallHash("RpcHit"), 66, 0, Packed({})); },
            LogType::Warning, "RPC RpcHit (net id 66, from the server) dropped: no such object"},
        ClientInputCase{"RemoteCallTooShort",
                        [](std::uint32_t p) {
                          // One byte where the float alone needs four.
                          return CallMessage(MessageType::Rpc, engine::CallHash("RpcHit"), p, 0, Packed({1}));
                        },
                        LogType::Warning, "dropped: the message is too short for its arguments"},
        ClientInputCase{"DestroyOfAnUnknownObject",
                        [](std::uint32_t) { return Message(MessageType::ObjectDestroy, Packed({88})); },
                        LogType::Warning, "ObjectDestroy of net id 88 from the server dropped: no such object"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
