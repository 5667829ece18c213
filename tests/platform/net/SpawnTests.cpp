// Spawning, destroying, late joiners, leaving connections and scene objects.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Application.h"
#include "platform/net/NetworkStartPosition.h"
#include "tests/platform/net/NetTestSupport.h"

namespace {

using engine::GameObject;
using engine::LogType;
using engine::NetworkIdentity;
using engine::Ref;
using nettest::NetTest;
using nettest::Peer;
using nettest::TestAvatar;
using nettest::TestCrate;

// Runs a server and its clients as peers inside one test process, changes something on one of them
// and checks what the others end up with. A change travels as messages, so tests let frames pass,
// mostly with Settle(), before they look at another peer, and find the matching copy there by net
// id. Callback order is read from the fixture's calls() list. Later tests build the same small
// level on two peers to check matching by scene id, and the last one uses a manager that records
// connection callbacks in that same list.
class SpawnTest : public NetTest {};

TEST_F(SpawnTest, LateJoinerSeesEveryObjectsCurrentStateIncludingReferencesToLaterObjects) {
  Peer server = StartServer();
  Peer early = StartClient(server, "early");
  TestAvatar* earlyPlayer = early.LocalPlayer();
  earlyPlayer->CmdSetName("Ann");
  TestCrate* crate = SpawnCrate(server, 1);
  Settle();
  crate->SetCount(5);
  // The early player's avatar (spawned first) points at the crate (spawned after it).
  earlyPlayer->CmdAim(early.Find(crate->netId()), {4.f, 5.f, 6.f});
  Settle();

  Peer late = StartClient(server, "late");
  Settle();
  EXPECT_EQ(late.Get<TestCrate>(crate->netId())->count(), 5);
  auto* annOnLate = late.Get<TestAvatar>(earlyPlayer->netId());
  ASSERT_NE(annOnLate, nullptr);
  EXPECT_EQ(annOnLate->sync().displayName, "Ann");
  EXPECT_EQ(annOnLate->sync().position, engine::Vector3(4.f, 5.f, 6.f));
  // The reference must resolve to the late client's own crate, although the avatar was spawned
  // before the crate and its target may be read when no crate exists there yet.
  EXPECT_EQ(annOnLate->sync().target.get(), late.Find(crate->netId()));
  EXPECT_FALSE(annOnLate->isLocalPlayer());
  EXPECT_EQ(annOnLate->playerControllerId(), 0);
  EXPECT_EQ(late.Find(crate->netId())->playerControllerId(), engine::kNoPlayerController);
  // The early client was not sent its objects again.
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "early:OnStartClient"), 2);
}

TEST_F(SpawnTest, ClientCopyStartsWithItsStateAndTheLocalPlayerHearsItLast) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  // One player makes three calls: the server starts its object, the client starts its copy, and
  // the local player call follows, so that one can rely on OnStartClient having run.
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"server:OnStartServer", "clientA:OnStartClient", "clientA:OnStartLocalPlayer"}));
  TestAvatar* mine = client.LocalPlayer();
  EXPECT_TRUE(mine->isClient());
  EXPECT_FALSE(mine->isServer());
  EXPECT_TRUE(mine->hasAuthority());
  EXPECT_FALSE(server.Get<TestAvatar>(mine->netId())->hasAuthority());
  EXPECT_EQ(mine->transform()->parent(), client.root->transform());  // made in this peer's world
}

TEST_F(SpawnTest, NewPlayersStandAtTheEnabledStartPositionsOfTheServersWorldInTurn) {
  Peer server = StartServer();
  auto start = [&](const char* name, engine::Vector3 at, engine::Transform* parent) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform()->SetPosition(at);
    go->AddComponent<engine::NetworkStartPosition>();
    return go;
  };
  // A start with two spots, a plain one, a disabled one and one in another world.
  GameObject* yard = start("Yard", {10.f, 0.f, 0.f}, server.root->transform());
  // A start with children offers their positions in place of its own, so x = 10 is not handed out
  // while 11 and 12 are.
  GameObject::Create("Spot1", yard->transform())->transform()->SetPosition({11.f, 0.f, 0.f});
  GameObject::Create("Spot2", yard->transform())->transform()->SetPosition({12.f, 0.f, 0.f});
  start("Gate", {20.f, 0.f, 0.f}, server.root->transform());
  start("Closed", {30.f, 0.f, 0.f}, server.root->transform())->SetActive(false);
  start("Elsewhere", {40.f, 0.f, 0.f}, nullptr);

  std::vector<float> placed;
  for (const char* name : {"a", "b", "c", "d"}) {
    Peer client = StartClient(server, name);
    std::uint32_t netId = client.LocalPlayer()->netId();
    placed.push_back(server.Find(netId)->transform()->position().x);
    EXPECT_EQ(client.LocalPlayer()->transform()->position(), server.Find(netId)->transform()->position())
        << "the client's copy stands where the server put it";
  }
  // Four players take the three usable spots in turn and wrap: 11, 12, 20, then 11 again. The
  // inactive start at 30 and the one outside the server's world at 40 are skipped.
  EXPECT_EQ(placed, (std::vector<float>{11.f, 12.f, 20.f, 11.f}));
}

TEST_F(SpawnTest, DestroyOnTheServerReachesEveryClient) {
  Peer server = StartServer();
  Peer a = StartClient(server, "clientA");
  Peer b = StartClient(server, "clientB");
  TestCrate* crate = SpawnCrate(server);
  Settle();
  std::uint32_t netId = crate->netId();
  Ref<NetworkIdentity> onA(a.Find(netId));
  Ref<NetworkIdentity> onB(b.Find(netId));
  // Without this the EXPECT_FALSE checks below would also pass if the crate had never reached the
  // clients.
  ASSERT_TRUE(onA && onB);
  server.server()->Destroy(crate->gameObject());
  Settle();
  EXPECT_FALSE(onA);
  EXPECT_FALSE(onB);
  EXPECT_EQ(server.Find(netId), nullptr);

  // A spawned object destroyed by plain engine means goes the same way.
  TestCrate* other = SpawnCrate(server);
  Settle();
  Ref<NetworkIdentity> otherOnA(a.Find(other->netId()));
  // Bypasses the server's Destroy(), so the server has to notice the loss by itself and still tell
  // its clients.
  engine::Destroy(other->gameObject());
  Settle();
  EXPECT_FALSE(otherOnA);
}

TEST_F(SpawnTest, ClosedConnectionRemovesItsPlayerObjectsEverywhere) {
  Peer server = StartServer();
  Peer leaving = StartClient(server, "leaving");
  Peer staying = StartClient(server, "staying");
  std::uint32_t netId = leaving.LocalPlayer()->netId();
  Ref<NetworkIdentity> onStaying(staying.Find(netId));
  Ref<TestAvatar> own(leaving.LocalPlayer());
  leaving.manager->StopClient();
  EXPECT_EQ(leaving.client(), nullptr);
  Settle();
  EXPECT_EQ(server.Find(netId), nullptr);
  EXPECT_FALSE(onStaying);
  EXPECT_FALSE(own);  // its own copies went with its client
  EXPECT_EQ(server.server()->connections().size(), 1u);
}

TEST_F(SpawnTest, ServerThatDropsAConnectionStopsThatClient) {
  Peer server = StartServer();
  Peer kicked = StartClient(server, "kicked");
  std::uint32_t netId = kicked.LocalPlayer()->netId();
  server.server()->connections().front()->Disconnect();
  Settle();
  EXPECT_EQ(server.Find(netId), nullptr);
  EXPECT_EQ(kicked.client(), nullptr);  // the default disconnect handling stopped it
}

TEST_F(SpawnTest, SpawnOfAnObjectClientsCouldNotMakeIsRefused) {
  Peer server = StartServer();
  // Gets an identity below, but has neither a template to instantiate from nor a scene id, so a
  // client would have no way to build or find its copy.
  GameObject* loose = GameObject::Create("loose", server.root->transform());
  loose->AddComponent<NetworkIdentity>();
  EXPECT_FALSE(server.server()->Spawn(loose));
  EXPECT_TRUE(
      HasLog(LogType::Error, "Spawn of loose refused: it was not made from a spawn template and is no scene object"));
}

TEST_F(SpawnTest, SpawnTemplatesAreFoundByTheirComponent) {
  Peer server = MakePeer("server");
  EXPECT_EQ(server.manager->FindSpawnTemplate<TestCrate>(), crateTemplate);
  EXPECT_EQ(server.manager->FindSpawnTemplate<TestAvatar>(), nullptr);  // the player template is not one of them
  EXPECT_EQ(server.manager->FindTemplate(engine::NetworkManager::AssetIdOf(*avatarTemplate)), avatarTemplate);
}

TEST_F(SpawnTest, ClientWithoutTheTemplateDropsThatSpawnAndKeepsGoing) {
  Peer server = StartServer();
  Peer client = MakePeer("clientA");
  // Done before StartClient(), so the client already lacks the crate template when the spawn
  // arrives. This is why the peer comes from MakePeer() and is started by hand.
  client.manager->spawnTemplates.clear();  // knows the player, not the crate
  client.manager->networkPort = server.server()->port();
  client.manager->StartClient();
  Settle();
  TestCrate* crate = SpawnCrate(server);
  Settle();
  EXPECT_EQ(client.Find(crate->netId()), nullptr);
  EXPECT_TRUE(HasLog(LogType::Warning, engine::Format("there is no spawn template with asset id {0} here",
                                                      engine::NetworkManager::AssetIdOf(*crateTemplate))));
  // A command sent after the dropped spawn shows that the connection survived it: the health
  // travels to the server and is read from the server's copy.
  client.LocalPlayer()->CmdSetHealth(3);
  Settle();
  EXPECT_EQ(server.Get<TestAvatar>(client.LocalPlayer()->netId())->sync().health, 3);
}

// The same small level on each peer: a root with an identity, a first child without one whose
// child has one, and a second child with two identities.
struct Level {
  // Index 0 is the root, 1 is deep and 2 is the second child; the object called first has no
  // identity and so no entry.
  std::vector<NetworkIdentity*> identities;  // in walk order
  NetworkIdentity* second = nullptr;         // the second identity of the second child
};

Level BuildLevel(engine::Transform* world) {
  Level level;
  GameObject* root = GameObject::Create("level", world);
  GameObject* first = GameObject::Create("first", root->transform());
  GameObject* deep = GameObject::Create("deep", first->transform());
  GameObject* secondChild = GameObject::Create("second", root->transform());
  for (GameObject* go : {root, deep, secondChild}) {
    level.identities.push_back(go->AddComponent<NetworkIdentity>());
    go->AddComponent<TestCrate>();
  }
  level.second = secondChild->AddComponent<NetworkIdentity>();
  // Runs last, because the walk numbers the identities it finds. Peers that build the same
  // hierarchy get the same numbers without exchanging anything, which lets a client match its
  // objects to the server's.
  NetworkIdentity::AssignSceneIds(*root->transform());
  return level;
}

TEST_F(SpawnTest, SceneObjectTheServerNeverSpawnsWaitsInactiveAndComesBackWhenTheClientStops) {
  Peer server = StartServer();  // its level has no scene objects
  Peer client = MakePeer("clientA");
  Level onClient = BuildLevel(client.root->transform());
  client.manager->networkPort = server.server()->port();
  client.manager->StartClient();
  Settle();
  EXPECT_FALSE(onClient.identities[0]->gameObject()->activeSelf());
  client.manager->StopClient();
  // Checked with no Settle() in between: StopClient() itself turns the level back on.
  // activeInHierarchy() also needs the parents active, so index 2 depends on the root as well.
  EXPECT_TRUE(onClient.identities[0]->gameObject()->activeInHierarchy());
  EXPECT_TRUE(onClient.identities[2]->gameObject()->activeInHierarchy());
}

TEST_F(SpawnTest, SceneIdsFollowOneDepthFirstWalkAndCountOnlyTheFirstIdentityOfAnObject) {
  Level level = BuildLevel(nullptr);
  // The walk gives the root 1, passes first without using a number, gives its child deep 2 and
  // then second 3. A breadth-first walk would give second 2 and deep 3.
  EXPECT_EQ(level.identities[0]->sceneId(), 1u);
  EXPECT_EQ(level.identities[1]->sceneId(), 2u);  // deep in the first branch, before the second child
  EXPECT_EQ(level.identities[2]->sceneId(), 3u);
  EXPECT_EQ(level.second->sceneId(), 0u);
}

TEST_F(SpawnTest, SceneObjectsAreMatchedBySceneIdAndWaitInactiveForTheirState) {
  Peer server = MakePeer("server");
  Level onServer = BuildLevel(server.root->transform());
  // Set before the server starts, so the 9 has to be part of the state a client gets on joining.
  onServer.identities[1]->GetComponent<TestCrate>()->SetCount(9);
  ASSERT_TRUE(server.manager->StartServer());
  Peer client = MakePeer("clientA");
  Level onClient = BuildLevel(client.root->transform());
  client.manager->networkPort = server.server()->port();
  client.manager->StartClient();
  EXPECT_FALSE(onClient.identities[1]->gameObject()->activeInHierarchy());
  // Stops as soon as the player exists, with no Settle() after it, so the scene objects must be
  // matched and active by the time the client gets its player.
  ASSERT_TRUE(StepUntil([&] { return client.LocalPlayer() != nullptr; }, 20));
  for (std::size_t i = 0; i < onServer.identities.size(); ++i) {
    EXPECT_NE(onServer.identities[i]->netId(), 0u);
    EXPECT_EQ(onClient.identities[i]->netId(), onServer.identities[i]->netId());
    EXPECT_TRUE(onClient.identities[i]->gameObject()->activeInHierarchy());
  }
  EXPECT_EQ(onClient.identities[1]->GetComponent<TestCrate>()->count(), 9);
  onServer.identities[2]->GetComponent<TestCrate>()->SetCount(4);
  Settle();
  EXPECT_EQ(onClient.identities[2]->GetComponent<TestCrate>()->count(), 4);
}

}  // namespace

namespace {

// Records the manager's connection callbacks as "<peer>:<callback>".
class RecordingManager : public engine::NetworkManager {
 public:
  // Not owned. It must be set before the manager starts, since Add() dereferences it; Recording()
  // points it at the fixture's list.
  std::vector<std::string>* calls = nullptr;

 protected:
  void OnServerConnect(engine::NetworkConnection&) override { Add("OnServerConnect"); }
  void OnServerDisconnect(engine::NetworkConnection& connection) override {
    Add("OnServerDisconnect");
    NetworkManager::OnServerDisconnect(connection);
  }
  void OnClientConnect(engine::NetworkConnection&) override { Add("OnClientConnect"); }
  // The base call is kept because the default handling is what stops the client, which the test
  // checks through client() being null. Recording first keeps the log in order of arrival.
  void OnClientDisconnect(engine::NetworkConnection& connection) override {
    Add("OnClientDisconnect");
    NetworkManager::OnClientDisconnect(connection);
  }

 private:
  void Add(const std::string& what) { calls->push_back(gameObject()->name() + ":" + what); }
};

class ManagerCallbackTest : public NetTest {
 protected:
  Peer Recording(const std::string& name) {
    Peer peer = MakePeer<RecordingManager>(name);
    static_cast<RecordingManager*>(peer.manager)->calls = &calls();
    return peer;
  }
  std::vector<std::string> ManagerCalls() {
    std::vector<std::string> result;
    for (const auto& call : calls()) {
      // The list also holds object callbacks such as OnStartServer. Matching "onnect" without its
      // first letter accepts both Connect and Disconnect.
      if (call.find(":On") != std::string::npos && call.find("onnect") != std::string::npos) result.push_back(call);
    }
    return result;
  }
};

TEST_F(ManagerCallbackTest, ConnectAndLeaveReachBothSidesAndEachRoleRunsAtItsFrameRate) {
  Peer server = Recording("server");
  ASSERT_TRUE(server.manager->StartServer());
  EXPECT_EQ(engine::Application::targetFrameRate(), 10);
  Peer client = Recording("client");
  client.manager->networkPort = server.server()->port();
  client.manager->StartClient();
  // The rate is one setting for the whole process, so the role started last decides it, even with
  // the server still running.
  EXPECT_EQ(engine::Application::targetFrameRate(), 60);
  Settle();
  server.server()->connections().front()->Disconnect();
  Settle();
  EXPECT_EQ(ManagerCalls(), (std::vector<std::string>{"server:OnServerConnect", "client:OnClientConnect",
                                                      "server:OnServerDisconnect", "client:OnClientDisconnect"}));
  EXPECT_EQ(client.client(), nullptr);
}

}  // namespace
