// Connections whose player the game has not verified: a server holds at most so many at once,
// and a newcomer past the limit makes the oldest of the busiest host go; verified players
// never do. On the loopback network and the manual clock.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/NetworkAdmission.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkServer.h"
#include "tests/platform/net/NetTestSupport.h"

namespace {

using engine::AdmissionCandidate;
using nettest::NetTest;
using nettest::Peer;

TEST(NextToMakeWayTest, TheOldestOfTheHostHoldingTheMostGoes) {
  // A candidate is an id, its host and a time, where the smaller time is the older connection. In
  // the "flood" row that host holds two against one, so its older entry, id 2, goes although
  // "lone" has the earliest time. With one connection each, the hosts tie and the earliest time of
  // all decides: 1.0, again id 2.
  struct Case {
    const char* name;
    std::vector<AdmissionCandidate> candidates;
    std::optional<int> goes;
  };
  const Case cases[] = {
      {"nobody", {}, std::nullopt},
      {"one host: its oldest", {{1, "a", 3.0}, {2, "a", 1.0}, {3, "a", 2.0}}, 2},
      {"the host with the most, though another holds an older one",
       {{1, "lone", 0.0}, {2, "flood", 5.0}, {3, "flood", 6.0}},
       2},
      {"hosts alike: the oldest of all", {{1, "a", 2.0}, {2, "b", 1.0}, {3, "c", 3.0}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine::NextToMakeWay(c.candidates), c.goes);
  }
}

class AdmissionTest : public NetTest {
 protected:
  // The server's connection of `client`, found by the player it owns.
  engine::NetworkConnection* ConnectionOf(const Peer& server, const Peer& client) {
    // The client must still have its player, since LocalPlayer() is read through here. The net id
    // is the same on both sides, which is what makes the match possible.
    std::uint32_t player = client.LocalPlayer()->netId();
    for (engine::NetworkConnection* connection : server.server()->connections()) {
      for (const auto& owned : connection->playerControllers()) {
        // An entry in the list may be null, so it is checked before its id is read.
        if (owned && owned->netId() == player) return connection;
      }
    }
    return nullptr;
  }
  static bool Connected(const Peer& client) { return client.client() != nullptr && client.client()->isConnected(); }
};

TEST_F(AdmissionTest, PastTheLimitTheOldestUnverifiedConnectionMakesWayAndVerifiedOnesStay) {
  Peer server = MakePeer("server");
  server.manager->unverifiedLimit = 2;
  ASSERT_TRUE(server.manager->StartServer());
  Peer verified = StartClient(server, "verified");
  // Marked before the others join, so this connection does not count towards the limit of 2.
  ConnectionOf(server, verified)->verified = true;
  Peer oldest = StartClient(server, "oldest");
  Peer second = StartClient(server, "second");
  Settle();
  // Three connections are open by now, one more than the limit, yet nobody is let go: the limit
  // counts the unverified ones alone.
  EXPECT_TRUE(Connected(oldest)) << "two unverified are within the limit";
  EXPECT_FALSE(HasLog(engine::LogType::Warning, "unverified connection(s)"));

  Peer newcomer = StartClient(server, "newcomer");
  Settle();
  // The newcomer is the third unverified connection, so the first of them makes way rather than
  // the newcomer being turned away.
  EXPECT_FALSE(Connected(oldest));
  for (const Peer* stays : {&verified, &second, &newcomer}) {
    SCOPED_TRACE(stays->root->name());
    EXPECT_TRUE(Connected(*stays));
    // The server must still hold the connection too; the client's own view of being connected
    // would not show that.
    EXPECT_NE(ConnectionOf(server, *stays), nullptr);
  }
  // The verified one plus the two unverified ones that the limit allows.
  EXPECT_EQ(server.server()->connections().size(), 3u);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "let go 1 unverified connection(s) to make room for newer ones"));
}

TEST_F(AdmissionTest, WithoutALimitEveryConnectionStays) {
  // unverifiedLimit is left as it comes, and none of the six clients is verified, so a limit in
  // force by default would show here.
  Peer server = StartServer();
  std::vector<Peer> clients;
  for (int i = 0; i < 6; ++i) clients.push_back(StartClient(server, "client" + std::to_string(i)));
  Settle();
  for (const Peer& client : clients) EXPECT_TRUE(Connected(client));
}

}  // namespace
