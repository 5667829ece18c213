// Host mode: the server and its own client in one peer, sharing its objects.

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/net/NetTestSupport.h"

namespace {

using nettest::NetTest;
using nettest::Peer;
using nettest::TestAvatar;
using nettest::TestCrate;
using Calls = std::vector<std::string>;

// Drives a host peer, alone or with a remote client joined to it, and compares what happens at
// once with what arrives some frames later. Avatar calls are read from calls(), where each entry
// starts with the name of the peer's root object, so the same call on the host and on the remote
// can be told apart. Checks made before Settle() cover the calling frame; those after it cover the
// trip to the remote peer. The last test uses a manager that stops itself from a connection
// callback.
class HostTest : public NetTest {};

TEST_F(HostTest, HostsOwnPlayerIsServerClientAndLocalPlayerAtOnce) {
  Peer host = StartHost();
  TestAvatar* mine = host.LocalPlayer();
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->isServer());
  EXPECT_TRUE(mine->isClient());
  EXPECT_TRUE(mine->hasAuthority());
  EXPECT_EQ(mine->playerControllerId(), 0);
  EXPECT_TRUE(mine->connectionToClient()->isLocal());
  EXPECT_EQ(calls(), (Calls{"host:OnStartServer", "host:OnStartClient", "host:OnStartLocalPlayer"}));
}

TEST_F(HostTest, CommandRunsAtOnceInTheSameFrameAndStillPassesTheBodysGate) {
  Peer host = StartHost();
  TestAvatar* mine = host.LocalPlayer();
  mine->CmdSetHealth(7);
  EXPECT_EQ(mine->sync().health, 7);
  // -1 fails the 0 to 1000 check in ServerSetHealth, which returns before it sets anything, so the
  // 7 stays.
  mine->CmdSetHealth(-1);
  EXPECT_EQ(mine->sync().health, 7);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "from the host's own client) refused: health out of range"));
}

TEST_F(HostTest, RemoteCallsRunOnTheHostAtOnceAndReachRemoteClients) {
  Peer host = StartHost();
  Peer remote = StartClient(host, "remote");
  TestAvatar* mine = host.LocalPlayer();
  // The host's copy of the remote's player, found by net id; its connectionToClient() leads to the
  // remote.
  auto* remoteOnHost = host.Get<TestAvatar>(remote.LocalPlayer()->netId());
  calls().clear();
  mine->RpcHit(1.f, "a");
  EXPECT_EQ(calls(), (Calls{"host:RpcHit 1 by a"}));
  mine->TargetRespawn(mine->connectionToClient(), {2.f, 0.f, 0.f});  // the host's own client
  remoteOnHost->TargetRespawn(remoteOnHost->connectionToClient(), {3.f, 0.f, 0.f});
  EXPECT_EQ(calls(), (Calls{"host:RpcHit 1 by a", "host:TargetRespawn 2"}));
  Settle();
  EXPECT_EQ(calls(),
            (Calls{"host:RpcHit 1 by a", "host:TargetRespawn 2", "remote:RpcHit 1 by a", "remote:TargetRespawn 3"}));
}

TEST_F(HostTest, RemoteClientOfAHostSeesTheHostsChanges) {
  Peer host = StartHost();
  TestCrate* crate = SpawnCrate(host, 2);
  Peer remote = StartClient(host, "remote");
  host.LocalPlayer()->CmdSetName("Host");
  // The crate was spawned with 2 before the remote joined, so this covers a late joiner as well as
  // a change.
  crate->SetCount(3);
  Settle();
  EXPECT_EQ(remote.Get<TestAvatar>(host.LocalPlayer()->netId())->sync().displayName, "Host");
  EXPECT_EQ(remote.Get<TestCrate>(crate->netId())->count(), 3);
  EXPECT_TRUE(host.Find(crate->netId())->isClient());
}

TEST_F(HostTest, StoppingTheHostTakesItsObjectsBackAndAStopFromACallbackWaitsForTheStep) {
  Peer host = StartHost();
  Peer remote = StartClient(host, "remote");
  // A Ref turns false once its object is destroyed, which a plain pointer could not show.
  engine::Ref<TestAvatar> remoteCopy(remote.LocalPlayer());
  engine::Ref<TestAvatar> hostPlayer(host.LocalPlayer());
  host.manager->StopHost();
  EXPECT_EQ(host.server(), nullptr);
  EXPECT_EQ(host.client(), nullptr);
  Settle();
  EXPECT_FALSE(hostPlayer);
  EXPECT_FALSE(remoteCopy);
  EXPECT_EQ(remote.client(), nullptr);  // its disconnect callback stopped it inside the step
}

// A host whose game stops it from inside a command, as a match that ends on a player's action.
class StoppingHost : public engine::NetworkManager {
 public:
  std::vector<std::string>* calls = nullptr;
  bool stopOnConnect = false;

 protected:
  void OnServerConnect(engine::NetworkConnection& connection) override {
    // The host's own connection is let through, so the stop is asked for when the remote connects,
    // inside the network step.
    if (stopOnConnect && !connection.isLocal()) StopHost();
  }
  void OnStopClient() override { calls->push_back("OnStopClient"); }
  void OnStopServer() override { calls->push_back("OnStopServer"); }
  void OnStopHost() override { calls->push_back("OnStopHost"); }
};

TEST_F(HostTest, StopAskedForInsideTheNetworkStepHappensWhenTheStepEndsWithEveryCallback) {
  auto* manager = static_cast<StoppingHost*>(MakePeer<StoppingHost>("host").manager);
  // Must be set before a stop, since the OnStop callbacks use the pointer unchecked.
  manager->calls = &calls();
  manager->stopOnConnect = true;
  ASSERT_NE(manager->StartHost(), nullptr);
  Peer remote = MakePeer("remote");
  remote.manager->networkPort = manager->server()->port();
  // Started by hand, because the fixture's StartClient() expects a player to arrive, and this host
  // stops on the connection.
  remote.manager->StartClient();
  calls().clear();
  Settle();
  EXPECT_EQ(manager->server(), nullptr);
  Calls managerCalls;
  // Avatar records have the form peer:what and the manager's own have no colon, so the filter
  // keeps the manager's.
  std::copy_if(calls().begin(), calls().end(), std::back_inserter(managerCalls),
               [](const std::string& call) { return call.find(':') == std::string::npos; });
  EXPECT_EQ(managerCalls, (Calls{"OnStopClient", "OnStopServer", "OnStopHost"}));
}

}  // namespace
