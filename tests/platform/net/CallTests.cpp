// Commands and remote calls between a dedicated server and its clients.

#include <algorithm>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/net/NetTestSupport.h"

namespace {

using engine::LogType;
using nettest::NetTest;
using nettest::Peer;
using nettest::TestAvatar;
using nettest::TestCrate;
using Calls = std::vector<std::string>;

class CallTest : public NetTest {
 protected:
  // All the peers write to one list, and each entry starts with the name of the peer that ran the
  // call, so a match also tells where it ran.
  bool Called(const std::string& what) { return std::find(calls().begin(), calls().end(), what) != calls().end(); }
};

TEST_F(CallTest, CommandFromTheOwnerRunsOnTheServerAndItsResultReachesEveryClient) {
  Peer server = StartServer();
  Peer a = StartClient(server, "clientA");
  Peer b = StartClient(server, "clientB");
  TestAvatar* mine = a.LocalPlayer();
  mine->CmdSetHealth(40);
  mine->CmdSetName("Ann");
  EXPECT_EQ(server.Get<TestAvatar>(mine->netId())->sync().health, 100);  // nothing runs before it arrives
  Settle();
  EXPECT_TRUE(Called("server:CmdSetHealth 40"));
  // The value is checked on the server, on the owner's copy and on the other client's, because the
  // change travels back through synchronised state and not through the command.
  EXPECT_EQ(server.Get<TestAvatar>(mine->netId())->sync().health, 40);
  EXPECT_EQ(mine->sync().health, 40);
  EXPECT_EQ(b.Get<TestAvatar>(mine->netId())->sync().displayName, "Ann");
}

TEST_F(CallTest, CommandOnAnObjectTheClientDoesNotOwnIsNotSent) {
  Peer server = StartServer();
  Peer a = StartClient(server, "clientA");
  Peer b = StartClient(server, "clientB");
  // Client A's copy of B's avatar: it exists on A, but A does not own it. The refusal comes from
  // the sending side, so the server hears nothing.
  auto* othersCopy = a.Get<TestAvatar>(b.LocalPlayer()->netId());
  othersCopy->CmdSetHealth(1);
  Settle();
  EXPECT_TRUE(HasLog(LogType::Warning, "Command CmdSetHealth on 'Avatar(Clone)' net id"));
  EXPECT_TRUE(HasLog(LogType::Warning, "not sent: this client does not own the object"));
  EXPECT_EQ(server.Get<TestAvatar>(b.LocalPlayer()->netId())->sync().health, 100);
}

TEST_F(CallTest, CommandForgedForAnotherPlayersObjectIsRefusedWithOneLine) {
  Peer server = StartServer();
  Peer victim = StartClient(server, "victim");
  // A raw peer sends bytes made by hand and so skips the ownership check a normal client makes
  // before sending. That leaves the server's own check as the one under test.
  nettest::RawPeer forger = ConnectRaw(server);
  std::uint32_t victimId = victim.LocalPlayer()->netId();
  engine::NetworkWriter args;
  args.WritePackedUInt32(0);
  // Clears what the connecting peers logged, as the warning is counted below.
  logs().Clear();
  forger.Send(nettest::CallMessage(engine::MessageType::Command, engine::CallHash("CmdSetHealth"), victimId, 0, args));
  Settle();
  EXPECT_EQ(server.Get<TestAvatar>(victimId)->sync().health, 100);
  std::string expected =
      engine::Format("Command CmdSetHealth ('Avatar(Clone)' net id {0}, from connection {1} (loopback:", victimId,
                     server.server()->connections().back()->connectionId());
  EXPECT_EQ(logs().Count(LogType::Warning, expected), 1);
  EXPECT_TRUE(HasLog(LogType::Warning, "dropped: the connection does not own the object"));
}

TEST_F(CallTest, CommandBodyGateRefusesOutOfRangeValuesNamingCallObjectAndSender) {
  Peer server = StartServer();
  Peer a = StartClient(server, "clientA");
  // The client owns this avatar, so the command is sent and passes the ownership check; it is the
  // range check in the command's body that turns it away.
  a.LocalPlayer()->CmdSetHealth(5000);
  Settle();
  EXPECT_FALSE(Called("server:CmdSetHealth 5000"));
  EXPECT_TRUE(HasLog(
      LogType::Warning,
      engine::Format("Command CmdSetHealth ('Avatar(Clone)' net id {0}, from connection", a.LocalPlayer()->netId())));
  EXPECT_TRUE(HasLog(LogType::Warning, "refused: health out of range"));
}

TEST_F(CallTest, CommandBodyGateWaitsForTheGameToVerifyTheConnection) {
  Peer server = StartServer();
  Peer a = StartClient(server, "clientA");
  auto* onServer = server.Get<TestAvatar>(a.LocalPlayer()->netId());
  a.LocalPlayer()->CmdSetSpeed(3.f);
  Settle();
  EXPECT_EQ(onServer->sync().speed, 0.f);
  EXPECT_TRUE(HasLog(LogType::Warning, "refused: the player is not verified"));
  // The flag is set on the server's connection, and the command refused earlier is not run again
  // afterwards, so the client has to send it once more.
  onServer->connectionToClient()->verified = true;
  // NaN compares false with any bound, so a range check written the wrong way round would let it
  // in. The good value sent right behind it shows that a refusal does not hold up later commands.
  a.LocalPlayer()->CmdSetSpeed(std::numeric_limits<float>::quiet_NaN());
  a.LocalPlayer()->CmdSetSpeed(3.f);
  Settle();
  EXPECT_TRUE(HasLog(LogType::Warning, "refused: speed out of range"));
  EXPECT_EQ(a.LocalPlayer()->sync().speed, 3.f);
}

TEST_F(CallTest, RemoteCallReachesEveryClientAndATargetedOneOnlyItsOwner) {
  Peer server = StartServer();
  Peer a = StartClient(server, "clientA");
  StartClient(server, "clientB");
  auto* aOnServer = server.Get<TestAvatar>(a.LocalPlayer()->netId());
  // Connecting may already have recorded calls, and the whole list is compared below.
  calls().clear();
  aOnServer->RpcHit(2.5f, "zombie");
  aOnServer->TargetRespawn(aOnServer->connectionToClient(), {7.f, 0.f, 0.f});
  Settle();
  // Sorting frees the check from the order in which the clients handle their messages. Comparing
  // the complete list also shows that clientB got no respawn call.
  std::sort(calls().begin(), calls().end());
  EXPECT_EQ(calls(),
            (Calls{"clientA:RpcHit 2.5 by zombie", "clientA:TargetRespawn 7", "clientB:RpcHit 2.5 by zombie"}));
}

TEST_F(CallTest, IdentityArgumentsResolveOnEachPeerAndAnUnknownOneReadsAsNone) {
  Peer server = StartServer();
  Peer a = StartClient(server, "clientA");
  Peer b = StartClient(server, "clientB");
  TestCrate* crate = SpawnCrate(server, 3);
  Settle();
  TestAvatar* mine = a.LocalPlayer();
  // The argument is A's own copy of the crate. The server has to find its own copy by net id, as
  // the object itself cannot cross between peers.
  mine->CmdAim(a.Find(crate->netId()), {1.f, 2.f, 3.f});
  Settle();
  EXPECT_TRUE(Called(engine::Format("server:CmdAim at {0}", crate->netId())));
  // The synchronised reference points at each peer's own copy.
  EXPECT_EQ(b.Get<TestAvatar>(mine->netId())->sync().target.get(), b.Find(crate->netId()));
  EXPECT_EQ(mine->sync().target.get(), a.Find(crate->netId()));

  engine::GameObject* unspawned = engine::GameObject::Create("local only", a.root->transform());
  // This identity was never spawned, so no other peer can find an object for it. The command still
  // runs, with no target, and clears the one set before.
  mine->CmdAim(unspawned->AddComponent<engine::NetworkIdentity>(), {0.f, 0.f, 0.f});
  Settle();
  EXPECT_TRUE(Called("server:CmdAim at none"));
  EXPECT_EQ(mine->sync().target.get(), nullptr);
}

// A component a test puts twice on one object; each copy keeps what it heard.
class Twin : public engine::NetworkBehaviour {
 public:
  std::vector<std::string> heard;
  void CmdSay(const std::string& what) { SendCommand(kCmdSay, what); }
  void RpcSay(const std::string& what) { SendRpc(kRpcSay, what); }

 private:
  // Commands and remote calls both end here, so a copy's list holds what it was sent in either
  // direction.
  void Hear(std::string what) { heard.push_back(std::move(what)); }
  // The two call objects are static and so shared by both copies on an object. Which copy is meant
  // has to come from the instance that sends.
  static inline const engine::Command<&Twin::Hear> kCmdSay{"CmdSay"};
  static inline const engine::ClientRpc<&Twin::Hear> kRpcSay{"RpcSay"};
};

TEST_F(CallTest, TwoComponentsOfOneClassOnOneObjectEachGetTheirOwnCalls) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  engine::GameObject* twinTemplate = MakeTemplate<Twin, Twin>("Twins", {server, client});
  engine::GameObject* twins = engine::Instantiate(twinTemplate, server.root->transform());
  // Spawned with the one client as its owner, since a client may send commands just on objects it
  // owns.
  ASSERT_TRUE(server.server()->Spawn(twins, server.server()->connections().front()));
  Settle();
  std::vector<Twin*> onServer = twins->GetComponents<Twin>();
  engine::NetworkIdentity* copy = client.Find(twins->GetComponent<engine::NetworkIdentity>()->netId());
  ASSERT_NE(copy, nullptr);
  std::vector<Twin*> onClient = copy->gameObject()->GetComponents<Twin>();
  // The calls below index into this list, so both copies must have arrived.
  ASSERT_EQ(onClient.size(), 2u);

  // The command goes to the second copy and the remote call to the first. Delivery that always
  // picked the first component would fail the former, and one that reached both would fail the
  // empty checks.
  onClient[1]->CmdSay("to the second");
  onServer[0]->RpcSay("to the first");
  Settle();
  EXPECT_TRUE(onServer[0]->heard.empty());
  EXPECT_EQ(onServer[1]->heard, Calls{"to the second"});
  EXPECT_EQ(onClient[0]->heard, Calls{"to the first"});
  EXPECT_TRUE(onClient[1]->heard.empty());
}

struct WrongRoleCase {
  const char* name;
  bool onServer;  // call it on the server's copy, else on the client's
  std::function<void(TestAvatar&)> call;
  const char* line;
  // Lets GoogleTest print the case's name in its messages in place of the struct's raw bytes.
  friend void PrintTo(const WrongRoleCase& c, std::ostream* os) { *os << c.name; }
};

// Each case runs as a test of its own, with its own server and client.
class WrongRoleTest : public NetTest, public ::testing::WithParamInterface<WrongRoleCase> {};

TEST_P(WrongRoleTest, CallMadeInTheWrongRoleOnlyLogsTheSystemsText) {
  Peer server = StartServer();
  Peer a = StartClient(server, "clientA");
  std::uint32_t netId = a.LocalPlayer()->netId();
  // Both choices are the same avatar by net id; they differ in the peer whose copy makes the call.
  TestAvatar* avatar = GetParam().onServer ? server.Get<TestAvatar>(netId) : a.LocalPlayer();
  calls().clear();
  GetParam().call(*avatar);
  Settle();
  // The count is exactly one: the misuse is reported, and just once.
  EXPECT_EQ(logs().Count(LogType::Error, GetParam().line), 1);
  // Nothing may have run on any peer, the caller included, so a refused call does not fall back to
  // running locally.
  EXPECT_TRUE(calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, WrongRoleTest,
    ::testing::Values(WrongRoleCase{"CommandOnADedicatedServer", true, [](TestAvatar& a) { a.CmdSetHealth(1); },
                                    "Command function CmdSetHealth called on server."},
                      WrongRoleCase{"RemoteCallOnAClient", false, [](TestAvatar& a) { a.RpcHit(1.f, "x"); },
                                    "RPC Function RpcHit called on client."},
                      WrongRoleCase{"TargetedCallOnAClient", false,
                                    [](TestAvatar& a) { a.TargetRespawn(a.connectionToServer(), {}); },
                                    "TargetRPC Function TargetRespawn called on client."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
