// The players registry: it sees each death once, drops part of what the dead player carried
// around the body, and sees the player come back.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "match/PlayersManager.h"
#include "platform/core/GameObject.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "player/IPortableItem.h"
#include "player/RemotePersonConroller.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/match/MatchState.h"

namespace {

// A carried item that only records where it was put down.
class TestItem : public engine::Component, public IPortableItem {
 public:
  // One entry for each drop, so an item dropped twice shows two positions.
  std::vector<engine::Vector3> landed;
  void SpawnLandPos(engine::Vector3 position) override { landed.push_back(position); }
};

class PlayersManagerTest : public testsupport::EngineTest {
 protected:
  // Builds an avatar that is not yet registered, so a test can choose its health before AddPlayer.
  // Items are appended to carried over all calls; their indexes there match TakenItems only while
  // carried holds one player's items.
  RemotePersonConroller* Player(engine::Vector3 at = engine::Vector3(0.f), int items = 0) {
    auto* avatar = engine::GameObject::Create("avatar")->AddComponent<RemotePersonConroller>();
    avatar->CmdSetPosition(at);  // the server's step, run here
    for (int i = 0; i < items; ++i) {
      auto* item = engine::GameObject::Create("item " + std::to_string(i))->AddComponent<TestItem>();
      avatar->TakenItems.emplace_back(item);
      carried.push_back(item);
    }
    return avatar;
  }
  // Which carried items landed, by index.
  std::vector<int> Landed() const {
    // The indexes come out ascending whatever order the items were dropped in, so this shows which
    // items fell and not which fell first.
    std::vector<int> result;
    for (std::size_t i = 0; i < carried.size(); ++i) {
      if (!carried[i]->landed.empty()) result.push_back(static_cast<int>(i));
    }
    return result;
  }

  PlayersManager* manager = PlayersManager::Instance();
  std::vector<TestItem*> carried;
  testsupport::MatchState _matchState;
};

TEST_F(PlayersManagerTest, ADeathDropsThirtyPercentOfTheCarriedItemsRoundedUpTheLastFirst) {
  struct Case {
    int items;
    std::vector<int> dropped;
  };
  // The count is 0.3 times the items, rounded up: 1 gives 0.3 and drops 1, 3 gives 0.9 and drops
  // 1, 4 gives 1.2 and drops 2. Ten gives exactly 3, where a small rounding error upwards would
  // show as a fourth item.
  const std::vector<Case> cases = {{0, {}}, {1, {0}}, {3, {2}}, {4, {2, 3}}, {10, {7, 8, 9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    // Starts the indexes at 0 again for this case's player. The players of earlier cases stay
    // registered and dead.
    carried.clear();
    RemotePersonConroller* player = Player({0.f, 0.f, 0.f}, c.items);
    manager->AddPlayer(player);
    player->CmdSetHealth(0);
    Step();
    EXPECT_EQ(Landed(), c.dropped);
    for (TestItem* item : carried) EXPECT_LE(item->landed.size(), 1u) << "one death, one drop";
    // TestItem does not touch its carrier, so the list keeps its length here; taking an item off
    // it is not the registry's work.
    EXPECT_EQ(player->TakenItems.size(), static_cast<std::size_t>(c.items)) << "the carrier change removes them";
  }
}

TEST_F(PlayersManagerTest, DropsLieTwoUnitsFromTheBodySpreadEvenlyFromStraightAhead) {
  RemotePersonConroller* player = Player({10.f, 1.f, -4.f}, 4);  // drops two: angles 0 and pi
  manager->AddPlayer(player);
  // Health below zero counts as a death just as zero does.
  player->CmdSetHealth(-5);
  Step();
  ASSERT_EQ(carried[3]->landed.size(), 1u);
  ASSERT_EQ(carried[2]->landed.size(), 1u);
  const engine::Vector3 first = carried[3]->landed[0];  // the last item goes first, ahead
  const engine::Vector3 second = carried[2]->landed[0];
  // Angle 0 puts the first item at z = -4 + 2 = -2 and angle pi puts the second at z = -4 - 2 =
  // -6, with x at 10 for both. The tolerance takes up the rounding of pi.
  EXPECT_NEAR(first.x, 10.f, 1e-4f);
  EXPECT_NEAR(first.y, 1.f, 1e-4f);
  EXPECT_NEAR(first.z, -2.f, 1e-4f);
  EXPECT_NEAR(second.x, 10.f, 1e-4f);
  EXPECT_NEAR(second.z, -6.f, 1e-4f) << "the opposite side";
}

TEST_F(PlayersManagerTest, EachDeathIsSeenOnceAndARespawnMakesThePlayerAliveAgain) {
  RemotePersonConroller* player = Player({0.f, 0.f, 0.f}, 1);
  manager->AddPlayer(player);
  ASSERT_EQ(manager->AlivePlayers().size(), 1u);

  player->CmdSetHealth(0);
  // Health stays at 0 for three frames, so a registry that looked at the health alone, and not at
  // its change, would drop three times.
  StepFrames(3);
  EXPECT_EQ(carried[0]->landed.size(), 1u);
  EXPECT_TRUE(manager->AlivePlayers().empty());
  ASSERT_EQ(manager->DeadPlayers().size(), 1u);

  // Health above zero moves the player back to the living and makes the next death count again.
  player->CmdSetHealth(100);
  Step();
  EXPECT_EQ(manager->AlivePlayers().size(), 1u);
  EXPECT_TRUE(manager->DeadPlayers().empty());

  player->CmdSetHealth(0);
  Step();
  EXPECT_EQ(carried[0]->landed.size(), 2u) << "a second death drops again";
}

TEST_F(PlayersManagerTest, APlayerRegisteredDeadDropsNothingUntilItHasLivedAndDiedAgain) {
  RemotePersonConroller* player = Player({0.f, 0.f, 0.f}, 2);
  // Set before AddPlayer, so the registry meets this player already dead and has no change from
  // alive to dead to act on.
  player->CmdSetHealth(0);
  manager->AddPlayer(player);
  StepFrames(3);
  EXPECT_TRUE(Landed().empty());
  EXPECT_EQ(manager->DeadPlayers().size(), 1u);

  player->CmdSetHealth(50);
  Step();
  player->CmdSetHealth(0);
  Step();
  // Two items give 0.6, rounded up to 1, and the last one has index 1.
  EXPECT_EQ(Landed(), std::vector<int>{1});
}

TEST_F(PlayersManagerTest, ARemovedOrDestroyedPlayerIsForgotten) {
  RemotePersonConroller* gone = Player({0.f, 0.f, 0.f}, 1);
  RemotePersonConroller* destroyed = Player();
  manager->AddPlayer(gone);
  manager->AddPlayer(destroyed);
  manager->AddPlayer(destroyed);  // listed once
  EXPECT_EQ(manager->AlivePlayers().size(), 2u);
  // Removed while alive and killed afterwards. It carries an item, so a registry still watching it
  // would give itself away by a drop.
  manager->RemovePlayer(gone);
  gone->CmdSetHealth(0);
  // Destroyed without RemovePlayer, so the next step meets an entry whose object is gone and must
  // leave it out of both lists.
  engine::DestroyImmediate(destroyed->gameObject());
  Step();
  EXPECT_TRUE(Landed().empty());
  EXPECT_TRUE(manager->AlivePlayers().empty());
  EXPECT_TRUE(manager->DeadPlayers().empty());
}

TEST_F(PlayersManagerTest, InstalledItIsTheRegistryTheServersAvatarsJoin) {
  PlayersManager::InstallForAvatars();
  // The link is a callable that may be unset, so it is checked before the next line calls it.
  ASSERT_TRUE(RemotePersonConroller::links.playersRegistry);
  EXPECT_EQ(RemotePersonConroller::links.playersRegistry(), manager);
  EXPECT_EQ(engine::GameObject::Find("[PlayersManager]"), manager->gameObject());
}

// Over the network: the server's avatars join the installed registry when they start and leave
// it when they go; a death the owner reports drops items on the server.
TEST_F(PlayersManagerTest, TheServersAvatarsJoinWhenTheyStartAndADeathTheOwnerReportsDropsItems) {
  engine::Debug::SetConsoleOutput(false);
  PlayersManager::InstallForAvatars();
  auto network = engine::LoopbackNetwork::Create();
  engine::GameObject* player = engine::GameObject::CreateTemplate("Player");
  player->AddComponent<engine::NetworkIdentity>();
  player->AddComponent<RemotePersonConroller>();
  auto makePeer = [&](const char* name) {
    auto* root = engine::GameObject::Create(name);
    // Inside this lambda the name manager means the network manager and hides the fixture's
    // registry.
    auto* manager = root->AddComponent<engine::NetworkManager>();
    // Each peer keeps its objects under its own root, so the server's and the client's copies can
    // live in one scene.
    manager->worldRoot = root->transform();
    manager->playerTemplate = player;
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    // Both peers draw their transports from the one network, which is how they reach each other.
    manager->transportFactory = [network] { return network->CreateTransport(); };
    return manager;
  };
  engine::NetworkManager* server = makePeer("server");
  ASSERT_TRUE(server->StartServer());
  engine::NetworkManager* client = makePeer("client");
  // The server was started with port 0, so its real port is known only now and must be read before
  // the client starts.
  client->networkPort = server->server()->port();
  ASSERT_NE(client->StartClient(), nullptr);
  StepFrames(20);

  ASSERT_EQ(manager->AlivePlayers().size(), 1u) << "only the server's copy joins";
  RemotePersonConroller* onServer = manager->AlivePlayers()[0].get();
  EXPECT_TRUE(onServer->isServer());
  auto* item = engine::GameObject::Create("crate")->AddComponent<TestItem>();
  // The item is put only on the server's list, so the drop below has to be the server's doing.
  onServer->TakenItems.emplace_back(item);
  for (engine::NetworkConnection* connection : server->server()->connections()) connection->verified = true;

  RemotePersonConroller* own = nullptr;
  for (engine::NetworkIdentity* identity : client->client()->objects()->All()) {
    if (identity->isLocalPlayer()) own = identity->GetComponent<RemotePersonConroller>();
  }
  ASSERT_NE(own, nullptr);
  // The reports start from the client's own copy and have to cross the network, unlike the direct
  // calls on the avatar in the tests above.
  RemotePersonConroller::RemotePersonView reports(own);
  // The position is reported before the death, so the body already lies at (3, 0, 3) when the item
  // drops. A single item lands straight ahead, at z = 3 + 2 = 5.
  reports.CmdSetPosition({3.f, 0.f, 3.f});
  reports.CmdSetHealth(0);
  StepFrames(6);
  ASSERT_EQ(item->landed.size(), 1u);
  EXPECT_NEAR(item->landed[0].x, 3.f, 1e-4f);
  EXPECT_NEAR(item->landed[0].z, 5.f, 1e-4f);
  EXPECT_EQ(manager->DeadPlayers().size(), 1u);

  // The player is on the dead list when its client leaves, so this checks that the dead are
  // forgotten too.
  client->StopClient();
  StepFrames(10);
  EXPECT_TRUE(manager->AlivePlayers().empty());
  EXPECT_TRUE(manager->DeadPlayers().empty()) << "a player who left is no longer watched";
  server->StopServer();
  engine::DestroyImmediate(player);
}

}  // namespace
