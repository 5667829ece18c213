// Host migration in the layer: the match's peers as the server tells its clients, the new host
// they all pick, and what a client that lost its server keeps for the new host.

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkMigration.h"
#include "platform/net/NetworkServer.h"
#include "tests/platform/net/NetTestSupport.h"

namespace {

using engine::LogType;
using engine::MessageType;
using engine::NetworkWriter;
using engine::PeerInfo;
using engine::PeerList;
using nettest::Message;
using nettest::NetTest;
using nettest::Peer;
using nettest::RawPeer;
using nettest::TestAvatar;
using nettest::TestCrate;

class HostMigrationTest : public NetTest {
 protected:
  // Hides the StartServer of the base fixture, so that hostMigration is set before the manager
  // starts.
  Peer StartServer(bool migration = true) {
    Peer server = MakePeer("server");
    server.manager->hostMigration = migration;
    EXPECT_TRUE(server.manager->StartServer());
    return server;
  }
  // Returns once the client has its player, which ConnectionOf needs to match it to a connection.
  // Other clients may not have heard of the newcomer yet, so tests settle before they compare
  // lists.
  Peer Join(const Peer& server, const std::string& name) {
    Peer client = MakePeer(name);
    client.manager->hostMigration = true;
    client.manager->networkPort = server.server()->port();
    EXPECT_NE(client.manager->StartClient(), nullptr);
    EXPECT_TRUE(StepUntil([&] { return client.LocalPlayer() != nullptr; }, 20));
    return client;
  }
  // The server's id of a client's connection: the one that owns the client's player.
  static int ConnectionOf(const Peer& server, const Peer& client) {
    // The two sides hold different objects for one player, so they are matched by net id, which is
    // the same on both.
    for (engine::NetworkConnection* connection : server.server()->connections()) {
      for (const auto& player : connection->playerControllers()) {
        if (player && player->netId() == client.LocalPlayer()->netId()) return connection->connectionId();
      }
    }
    // The failure is recorded here and 0 is returned, an id that no client's connection has.
    ADD_FAILURE() << "no connection of " << client.root->name();
    return 0;
  }
  // What every one of `clients` should know: all of them, each itself among them.
  static void ExpectKnownPeers(const Peer& server, const std::vector<const Peer*>& clients) {
    std::vector<PeerInfo> all;
    for (const Peer* client : clients) all.push_back({ConnectionOf(server, *client), "loopback"});
    // PeerList is compared element by element, and a list runs in rising order of connection id.
    // Sorting lets a test name its clients in whatever order it likes.
    std::sort(all.begin(), all.end(),
              [](const PeerInfo& a, const PeerInfo& b) { return a.connectionId < b.connectionId; });
    for (const Peer* client : clients) {
      SCOPED_TRACE(client->root->name());
      // The peers are the same for everyone; only the first field, the receiver's own connection
      // id, differs from client to client.
      EXPECT_EQ(client->manager->knownPeers(), (PeerList{ConnectionOf(server, *client), all}));
    }
  }
};

TEST_F(HostMigrationTest, EveryClientKnowsTheMatchsPeersAsTheyJoinAndLeave) {
  Peer server = StartServer();
  Peer a = Join(server, "a");
  ExpectKnownPeers(server, {&a});
  Peer b = Join(server, "b");
  Peer c = Join(server, "c");
  Settle();
  ExpectKnownPeers(server, {&a, &b, &c});
  b.manager->StopClient();
  // The leave has to reach the server, and the new list the remaining clients, before the
  // comparison.
  Settle();
  ExpectKnownPeers(server, {&a, &c});
  Peer d = Join(server, "d");
  Settle();
  ExpectKnownPeers(server, {&a, &c, &d});
}

TEST_F(HostMigrationTest, AServerWithoutMigrationTellsNobodyItsPlayersAddresses) {
  Peer server = StartServer(false);
  Peer a = Join(server, "a");
  Peer b = Join(server, "b");
  Settle();
  EXPECT_EQ(a.manager->knownPeers(), PeerList{});
  EXPECT_EQ(b.manager->knownPeers(), PeerList{});
  // With an empty list there is nobody to pick, so the result is nullopt rather than some default
  // peer.
  EXPECT_EQ(a.manager->PickNewHost(), std::nullopt);
}

TEST_F(HostMigrationTest, EveryRemainingPeerPicksTheSameNewHostAlsoAfterTheServerIsGone) {
  Peer server = StartServer();
  Peer a = Join(server, "a");
  Peer b = Join(server, "b");
  Peer c = Join(server, "c");
  Peer d = Join(server, "d");
  // Read while everyone is connected, because ConnectionOf searches the server's live connections
  // and the client's player. Both are gone by the time the picks are compared.
  int expected = ConnectionOf(server, b);  // the lowest once a has left
  // With `a` gone, a peer that still picked from an old list would choose `a` and fail the check
  // below.
  a.manager->StopClient();
  Settle();
  server.manager->StopServer();
  Settle();
  int picked = 0;
  for (const Peer* peer : {&b, &c, &d}) {
    SCOPED_TRACE(peer->root->name());
    EXPECT_TRUE(peer->manager->hostLost());
    // Each peer works this out alone from the last list it got, since the server can no longer be
    // asked. They agree because the lists hold the same peers.
    std::optional<PeerInfo> pick = peer->manager->PickNewHost();
    ASSERT_TRUE(pick.has_value());
    EXPECT_EQ(pick->connectionId, expected);
    // A peer learns that it is the new host by finding its own connection id in the pick. Here
    // that is true for `b` alone, so the sum is 1; two hosts or none would split or strand the
    // match.
    if (pick->connectionId == peer->manager->knownPeers().yourConnectionId) ++picked;
  }
  EXPECT_EQ(picked, 1) << "exactly one peer finds itself picked";
}

TEST_F(HostMigrationTest, ALeaveOfTheClientsOwnIsNoLostServerAndKeepsNothing) {
  struct Case {
    const char* what;
    std::function<void(Peer&)> leave;
  };
  // One case leaves through the manager, the other closes the connection underneath it. Neither
  // may be taken for a lost server.
  const Case cases[] = {
      {"StopClient", [](Peer& client) { client.manager->StopClient(); }},
      {"Disconnect", [](Peer& client) { client.client()->connection()->Disconnect(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Peer server = StartServer();
    // Spawned before the client joins, so the client has a copy whose fate can be checked.
    std::uint32_t crate = SpawnCrate(server, 3)->netId();
    Peer client = Join(server, "client");
    // The reference turns false once the object is destroyed, so it can be tested after the client
    // has left, when a lookup by net id would no longer do.
    engine::Ref<engine::GameObject> copy(client.Find(crate)->gameObject());
    c.leave(client);
    Settle();
    EXPECT_FALSE(client.manager->hostLost());
    EXPECT_FALSE(copy) << "the copy goes as it always did";
    server.manager->StopServer();
    Settle();
  }
}

// The new host takes the lost server's objects over from its copies, under their net ids; the
// players are made anew, with ids above every one the old server had given.
TEST_F(HostMigrationTest, ANewHostTakesTheLostServersObjectsOverWithTheirNetIdsAndTheOthersGetThem) {
  Peer server = MakePeer("server");
  server.manager->hostMigration = true;
  // The door is part of the scene and not spawned. Each peer builds its own and assigns scene ids
  // before it starts, which lets the server's door and a client's be matched as one object.
  auto* door = engine::GameObject::Create("door", server.root->transform());
  door->AddComponent<engine::NetworkIdentity>();
  door->AddComponent<TestCrate>()->SetCount(5);
  engine::NetworkIdentity::AssignSceneIds(*door->transform());
  ASSERT_TRUE(server.manager->StartServer());
  std::uint32_t crate = SpawnCrate(server, 7)->netId();
  // An avatar with no player behind it is kept like any other object of the server. Its target
  // refers to the crate, so the test also covers a reference between two objects that are both
  // taken over.
  engine::GameObject* pointer = engine::Instantiate(avatarTemplate, server.root->transform());
  ASSERT_TRUE(server.server()->Spawn(pointer));  // no player: the server's own
  pointer->GetComponent<TestAvatar>()->SetTarget(server.Find(crate));
  std::uint32_t pointerId = pointer->GetComponent<TestAvatar>()->netId();
  std::uint32_t doorId = door->GetComponent<engine::NetworkIdentity>()->netId();

  std::vector<Peer> clients;
  for (const char* name : {"a", "b"}) {
    Peer client = MakePeer(name);
    auto* copy = engine::GameObject::Create("door", client.root->transform());
    copy->AddComponent<engine::NetworkIdentity>();
    // The count is left unset here, so the 5 found later can only have come from the server.
    copy->AddComponent<TestCrate>();
    engine::NetworkIdentity::AssignSceneIds(*copy->transform());
    client.manager->hostMigration = true;
    client.manager->networkPort = server.server()->port();
    ASSERT_NE(client.manager->StartClient(), nullptr);
    ASSERT_TRUE(StepUntil([&] { return client.LocalPlayer() != nullptr; }, 20));
    clients.push_back(client);
  }
  // The references are taken after the loop, since a growing vector may move its elements and
  // leave earlier references dangling.
  Peer& a = clients[0];
  Peer& b = clients[1];
  // `b` joined last, so its player has the highest net id the old server gave out.
  std::uint32_t highest = b.LocalPlayer()->netId();
  // Taken while the server still runs, so the checks below can tell whether the very same objects
  // live on, or were destroyed and replaced by others with the same net id.
  engine::Ref<engine::GameObject> crateOnA(a.Find(crate)->gameObject());
  engine::Ref<engine::GameObject> pointerOnA(a.Find(pointerId)->gameObject());
  engine::Ref<engine::GameObject> playerOnA(a.LocalPlayer()->gameObject());
  engine::Ref<engine::GameObject> crateOnB(b.Find(crate)->gameObject());

  server.manager->StopServer();
  Settle();
  ASSERT_TRUE(a.manager->hostLost());
  EXPECT_EQ(a.client(), nullptr) << "the manager's own handling stopped the client";
  EXPECT_TRUE(crateOnA) << "kept for a new host";
  EXPECT_FALSE(playerOnA) << "players are made anew";

  // Port 0 leaves the choice of a free port to the transport, which is why `b` reads it from the
  // new host further down.
  ASSERT_NE(a.manager->BecomeNewHost(0), nullptr);
  EXPECT_FALSE(a.manager->hostLost());
  engine::NetworkServer* host = a.server();
  ASSERT_NE(host->FindLocalObject(crate), nullptr);
  // The same object and not just the same net id: the new host adopts its copy in place. The count
  // of 7 beneath shows that its state came along.
  EXPECT_EQ(host->FindLocalObject(crate)->gameObject(), crateOnA.get());
  EXPECT_EQ(host->FindLocalObject(crate)->GetComponent<TestCrate>()->count(), 7);
  EXPECT_EQ(host->FindLocalObject(pointerId)->gameObject(), pointerOnA.get());
  EXPECT_EQ(host->FindLocalObject(doorId)->GetComponent<TestCrate>()->count(), 5);
  // Read on the client before the server went, the reference finds the object on the new host.
  EXPECT_EQ(pointerOnA->GetComponent<TestAvatar>()->sync().target.get(), host->FindLocalObject(crate));
  ASSERT_NE(a.LocalPlayer(), nullptr);
  EXPECT_GT(a.LocalPlayer()->netId(), highest) << "a reference to a lost player never finds a new object";

  // `b` still has the lost server's port and must be pointed at the new host before it starts.
  // Starting the client also ends its hostLost state.
  b.manager->networkPort = host->port();
  ASSERT_NE(b.manager->StartClient(), nullptr);
  EXPECT_FALSE(b.manager->hostLost());
  ASSERT_TRUE(StepUntil([&] { return b.LocalPlayer() != nullptr; }, 20));
  EXPECT_FALSE(crateOnB) << "the reconnecting peer's own copies went; the new host's came";
  ASSERT_NE(b.Get<TestCrate>(crate), nullptr);
  // These values now come from the new host's objects, since `b` has given up its own copies. The
  // net ids noted on the old server still find them.
  EXPECT_EQ(b.Get<TestCrate>(crate)->count(), 7);
  EXPECT_EQ(b.Get<TestCrate>(doorId)->count(), 5);
  // The reference resolves to the copy on `b` itself, so the target was sent as a net id that
  // means the same thing on both hosts.
  EXPECT_EQ(b.Get<TestAvatar>(pointerId)->sync().target.get(), b.Find(crate));
  EXPECT_GT(b.LocalPlayer()->netId(), highest);
  EXPECT_NE(b.Find(a.LocalPlayer()->netId()), nullptr) << "b sees the new host's player";
  // And they play on: the host's changes reach b, b's commands reach the host.
  host->FindLocalObject(crate)->GetComponent<TestCrate>()->SetCount(8);
  // The command is sent by `b`, runs on the new host, and is read there by the net id of the
  // player the host made for `b`.
  b.LocalPlayer()->CmdSetHealth(61);
  Settle();
  EXPECT_EQ(b.Get<TestCrate>(crate)->count(), 8);
  EXPECT_EQ(a.Get<TestAvatar>(b.LocalPlayer()->netId())->sync().health, 61);
}

TEST_F(HostMigrationTest, ANewHostThatCannotListenDropsWhatItKeptAndLeavesTheSceneObjects) {
  Peer server = StartServer();
  std::uint32_t crate = SpawnCrate(server, 7)->netId();
  Peer a = Join(server, "a");
  engine::Ref<engine::GameObject> crateOnA(a.Find(crate)->gameObject());
  server.manager->StopServer();
  Settle();
  ASSERT_TRUE(a.manager->hostLost());
  // A bare transport on the same test network holds a port, so listening on that port a second
  // time has to fail.
  auto busy = network->CreateTransport();
  ASSERT_TRUE(busy->StartServer(0, 1));
  // Failure is reported by a null result. The kept crate goes, and hostLost turns false, so the
  // manager is back to plain inactive and no longer waits for a new host.
  EXPECT_EQ(a.manager->BecomeNewHost(busy->port()), nullptr);
  Settle();
  EXPECT_FALSE(crateOnA);
  EXPECT_FALSE(a.manager->hostLost());
  EXPECT_FALSE(a.manager->isNetworkActive());
}

TEST_F(HostMigrationTest, APeerListAClientSendsIsRefusedByTheServerAndRedirectsNobody) {
  Peer server = StartServer();
  Peer honest = Join(server, "honest");
  RawPeer forger = ConnectRaw(server);
  Settle();
  // A copy, so the comparison at the end is with the list as it was before the forged message. It
  // has two entries because the raw peer counts as a client too.
  PeerList truth = honest.manager->knownPeers();
  ASSERT_EQ(truth.peers.size(), 2u);
  logs().Clear();
  NetworkWriter lie;
  // The list is well formed and names a real connection id, with only the address changed. It is
  // therefore refused for the direction it travels in and not for its content.
  engine::WritePeerList(lie, PeerList{truth.yourConnectionId, {{truth.yourConnectionId, "evil.test"}}});
  forger.Send(Message(MessageType::PeerList, lie));
  Settle();
  EXPECT_EQ(logs().Count(LogType::Warning, "PeerList message from connection"), 1)
      << ::testing::PrintToString(logs().messages());
  EXPECT_TRUE(HasLog(LogType::Warning, "dropped: only clients take it"));
  EXPECT_EQ(honest.manager->knownPeers(), truth);
}

struct PeerListCase {
  const char* name;
  std::function<NetworkWriter()> payload;
  // Part of the one warning expected. It names the rule that was broken, so a payload refused for
  // some other reason fails the test.
  const char* line;
  friend void PrintTo(const PeerListCase& c, std::ostream* os) { *os << c.name; }
};

NetworkWriter Packed(std::initializer_list<std::uint32_t> values) {
  NetworkWriter w;
  for (std::uint32_t v : values) w.WritePackedUInt32(v);
  return w;
}

// `you`, then the peers as given: a list a made-up server sends.
NetworkWriter List(std::uint32_t you, std::initializer_list<std::pair<std::uint32_t, std::string>> peers) {
  // The count written here is the true one; the case that needs a wrong count patches the bytes
  // afterwards. For `you` 3 and one peer the order is 3, 1, then that peer's id and address.
  NetworkWriter w = Packed({you, static_cast<std::uint32_t>(peers.size())});
  for (const auto& [id, address] : peers) {
    w.WritePackedUInt32(id);
    w.WriteString(address);
  }
  return w;
}

// A made-up server sends what no real server would: the client keeps the list it had.
class PeerListInputTest : public HostMigrationTest, public ::testing::WithParamInterface<PeerListCase> {};

TEST_P(PeerListInputTest, IsDroppedWithOneLineAndTheListKnownStays) {
  Peer client = MakePeer("client");
  RawPeer server = ListenRaw(client);
  // A good list goes first, so there is something to keep. Without it, a client that wiped its
  // list on bad input would look the same as one that ignored the message.
  server.Send(Message(MessageType::PeerList, List(3, {{2, "10.0.0.2"}, {3, "10.0.0.3"}})));
  Settle();
  const PeerList good{3, {{2, "10.0.0.2"}, {3, "10.0.0.3"}}};
  ASSERT_EQ(client.manager->knownPeers(), good) << "a list as a server sends it is taken";
  logs().Clear();
  server.Send(Message(MessageType::PeerList, GetParam().payload()));
  Settle();
  EXPECT_EQ(logs().Count(LogType::Warning, GetParam().line), 1) << ::testing::PrintToString(logs().messages());
  EXPECT_EQ(client.manager->knownPeers(), good);
  // A bad list costs only the message: the client stays connected to the server that sent it.
  EXPECT_TRUE(client.client()->isConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, PeerListInputTest,
    ::testing::Values(PeerListCase{"ShorterThanItsTypeAllows", [] { return Packed({3}); },
                                   "PeerList message of 1 bytes from the server dropped: it needs at least 2"},
                      PeerListCase{"CountPastTheMessage",
                                   [] {
                                     NetworkWriter w = List(3, {{3, "10.0.0.3"}});
                                     NetworkWriter claim = Packed({3, 2});  // two peers promised, one given
                                     // The first two bytes, the receiver's id and the count of 1,
                                     // are cut off and replaced by 3 and 2, which works because
                                     // such small values pack into one byte each. Reading the
                                     // second peer then runs past the end.
                                     claim.WriteBytes(std::span(w.data()).subspan(2));
                                     return claim;
                                   },
                                   "PeerList from the server dropped: malformed"},
                      PeerListCase{"BytesLeftOver",
                                   [] {
                                     NetworkWriter w = List(3, {{3, "10.0.0.3"}});
                                     // The list itself is complete and valid. One byte after it is
                                     // enough to refuse the whole message, so a payload has to be
                                     // used up exactly.
                                     w.WriteByte(0);
                                     return w;
                                   },
                                   "PeerList from the server dropped: malformed"},
                      PeerListCase{"ConnectionIdZero",
                                   [] {
                                     // The ids rise and the receiver is listed, so the zero is the
                                     // only thing wrong.
                                     return List(3, {{0, "10.0.0.9"}, {3, "10.0.0.3"}});
                                   },
                                   "dropped: connection id 0 is no client's"},
                      PeerListCase{"ConnectionIdPast31Bits",
                                   [] {
                                     // 0x80000000 is 2147483648, one more than a signed 32-bit
                                     // integer can hold. It comes after 3 to keep the ids rising,
                                     // so the order check does not refuse it first.
                                     return List(3, {{3, "10.0.0.3"}, {0x80000000u, "10.0.0.9"}});
                                   },
                                   "dropped: connection id 2147483648 is no client's"},
                      PeerListCase{"TheSameConnectionTwice",
                                   [] {
                                     // Each id must be greater than the one before it, so the same
                                     // check catches both repeats and lists out of order. Here 3
                                     // follows 3.
                                     return List(3, {{3, "10.0.0.3"}, {3, "10.0.0.9"}});
                                   },
                                   "dropped: connection id 3 does not rise above 3"},
                      PeerListCase{"AnEmptyAddress",
                                   [] {
                                     return List(3, {{2, ""}, {3, "10.0.0.3"}});
                                   },
                                   "dropped: connection 2 has an address that is no host"},
                      PeerListCase{"AnAddressWithASpace",
                                   [] {
                                     return List(3, {{2, "host -x"}, {3, "10.0.0.3"}});
                                   },
                                   "dropped: connection 2 has an address that is no host"},
                      PeerListCase{
                          "AnAddressTooLongForAHost",
                          [] {
                            // One byte over the limit and made of plain letters, so the length
                            // alone is at fault.
                            return List(3, {{2, std::string(engine::kMaxPeerAddressBytes + 1, 'a')}, {3, "10.0.0.3"}});
                          },
                          "dropped: connection 2 has an address that is no host"},
                      PeerListCase{"AListWithoutTheReceiver",
                                   [] {
                                     // Each entry is valid by itself, but the receiver is told it
                                     // is 9 and only 2 and 3 are listed. Such a client could never
                                     // find itself picked as the new host.
                                     return List(9, {{2, "10.0.0.2"}, {3, "10.0.0.3"}});
                                   },
                                   "dropped: it does not list this client (connection id 9)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
