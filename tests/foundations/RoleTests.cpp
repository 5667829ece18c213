// The role of the process and of one networked object on each peer.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/CommandLineArgs.h"
#include "foundations/Role.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/net/LoopbackPeers.h"

namespace {

// The process role and the engine's batch mode are static state shared by the whole test program,
// so this fixture puts both back after each test. Peers come from the loopback base, which lets
// one test hold a server, a client and a host in the same process.
class RoleTest : public testsupport::LoopbackPeersTest<testsupport::EngineTest> {
 protected:
  RoleTest() {
    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
  }
  // Runs after each test, including one stopped by a failed ASSERT. Without the two resets, a role
  // or batch mode set by one test would carry over to the next, which expects to start as a
  // client.
  ~RoleTest() override {
    engine::DestroyImmediate(playerTemplate);
    Role::Reset();
    engine::Application::SetBatchMode(false);
  }
  // Takes the list by value because it is changed here while the callers' case tables are const.
  // The program name goes first, as in argv, so {"-server"} becomes {"game", "-server"}.
  void SetCommandLine(std::vector<std::string> args) {
    args.insert(args.begin(), "game");
    engine::GameObject::Create("[CommandLineArgs]")->AddComponent<CommandLineArgs>()->CommandLine = std::move(args);
  }
};

TEST_F(RoleTest, ADedicatedServerIsStartedByEitherSwitchAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool dedicated;
  };
  // Switches are matched as whole words: "-batchmode2" and "--server" do not count. Position is
  // not considered, so "-batchmode" counts even where it stands as the value of "-scene".
  const Case cases[] = {
      {"-batchmode", {"-batchmode", "-port", "10001"}, true},
      {"-server", {"-scene", "TestLevel", "-server"}, true},
      {"neither", {"-port", "10001", "-restart_room"}, false},
      {"a switch only like one", {"-batchmode2", "--server"}, false},
      {"a switch's name as an option's value", {"-scene", "-batchmode"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCommandLine(c.args);
    EXPECT_EQ(Role::StartedAsDedicatedServer(), c.dedicated);
    EXPECT_EQ(Role::process(), Role::Process::Client) << "reading the command line changes no role";
    // Destroyed at once, because no frame runs between cases and the next case creates an object
    // of the same name.
    engine::DestroyImmediate(engine::GameObject::Find("[CommandLineArgs]"));
  }
}

TEST_F(RoleTest, EachProcessRoleAnswersTheProcessQuestions) {
  struct Case {
    const char* name;
    Role::Process process;
    bool dedicatedServer;
    bool serverOnly;
  };
  // The scene server is the row that tells the two questions apart: it is server only without
  // being a dedicated server. IsServerOnly is therefore the wider test, and IsDedicatedServer
  // implies it.
  const Case cases[] = {
      {"dedicated server", Role::Process::DedicatedServer, true, true},
      {"scene server", Role::Process::SceneServer, false, true},
      // A host is a client process whose network manager also serves.
      {"client or host", Role::Process::Client, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Role::SetProcess(c.process);
    EXPECT_EQ(Role::process(), c.process);
    EXPECT_EQ(Role::IsDedicatedServer(), c.dedicatedServer);
    EXPECT_EQ(Role::IsServerOnly(), c.serverOnly);
  }
  Role::Reset();
  EXPECT_EQ(Role::process(), Role::Process::Client) << "a process starts as a client";
}

TEST_F(RoleTest, HeadlessIsTheEngineBatchModeWhateverTheProcessRole) {
  // Both batch mode values are tried under each role, so an answer that leaned on the role would
  // fail in one of the passes.
  for (Role::Process process : {Role::Process::Client, Role::Process::DedicatedServer}) {
    Role::SetProcess(process);
    engine::Application::SetBatchMode(false);
    EXPECT_FALSE(Role::IsHeadless());
    engine::Application::SetBatchMode(true);  // a bot client runs headless too
    EXPECT_TRUE(Role::IsHeadless());
  }
}

TEST_F(RoleTest, AnObjectsRoleOnEachPeer) {
  testsupport::LoopbackPeer server = StartServer();
  testsupport::LoopbackPeer client = StartClient(server, "client");
  testsupport::LoopbackPeer host = StartHost();
  engine::NetworkIdentity* own = client.LocalPlayer();
  ASSERT_NE(own, nullptr);
  // The net id is the same on both peers, so the client's own player leads to the server's
  // separate object for it. These two identities supply the first two rows of the table.
  engine::NetworkIdentity* onServer = server.Find(own->netId());
  ASSERT_NE(onServer, nullptr);
  engine::NetworkIdentity* hosted = host.LocalPlayer();
  ASSERT_NE(hosted, nullptr);
  engine::GameObject* loose = engine::GameObject::Create("loose");
  // Has the component but is never spawned, so it stands for an identity that no peer has taken
  // up.
  engine::NetworkIdentity* unspawned = loose->AddComponent<engine::NetworkIdentity>();

  struct Case {
    const char* name;
    const engine::NetworkIdentity* identity;
    Role::Peer peer;
    bool serverOnly;
    bool host;
    bool clientOnly;
  };
  // At most one of the three questions is true for an object. An unspawned identity and a null one
  // answer no to all three, so callers may ask without checking for null first.
  const Case cases[] = {
      {"the server's object with no client beside it", onServer, Role::Peer::ServerOnly, true, false, false},
      {"a client's copy", own, Role::Peer::ClientOnly, false, false, true},
      {"the host's object", hosted, Role::Peer::Host, false, true, false},
      {"an object spawned nowhere", unspawned, Role::Peer::Unspawned, false, false, false},
      {"no object", nullptr, Role::Peer::Unspawned, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Role::Of(c.identity), c.peer);
    EXPECT_EQ(Role::IsServerOnly(c.identity), c.serverOnly);
    EXPECT_EQ(Role::IsHost(c.identity), c.host);
    EXPECT_EQ(Role::IsClientOnly(c.identity), c.clientOnly);
  }
  EXPECT_EQ(Role::process(), Role::Process::Client) << "an object's role is no process role";
}

}  // namespace
