// The game's network manager: the role it picks at level start, its answer to focus and pause
// on a client, the rejoin through matchmaking, and how it closes. Peers run over the loopback
// network on the manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundations/Localization.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/render/Camera.h"
#include "seams/Performance.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/seams/ClientPerformance.h"

namespace {

using Manager = VornhelmNetworkManager;

// Records where the manager wanted to go instead of changing the scene, so a test can tell a level
// load from a trip to the base and count each.
struct RecordingRoutes final : Manager::SceneLoader {
  std::vector<MapsConfig::LevelInfo> levels;
  int bases = 0;
  void Load(const MapsConfig::LevelInfo& level) override { levels.push_back(level); }
  void LoadBase() override { ++bases; }
};

// Matchmaking's side: each rejoin waits until the test answers it.
struct ScriptedRejoin final : Manager::MatchRejoin {
  // A clear turns this off and nothing turns it back on, so a test that rejoins again after a
  // failure has to assign a fresh object first.
  bool hasInfo = true;
  int joins = 0;
  int clears = 0;
  // One source per join, in call order: pending[0] answers the first. An entry without a result or
  // an exception keeps its caller waiting, which holds the rejoin half-way for as long as a test
  // needs.
  std::vector<engine::TaskCompletionSource<Manager::RejoinReply>> pending;
  bool HasClientSideInfo() const override { return hasInfo; }
  engine::Task<Manager::RejoinReply> JoinStoredMatch() override {
    ++joins;
    pending.emplace_back();
    return pending.back().Task();
  }
  void ClearClientSideInfo() override {
    ++clears;
    hasInfo = false;
  }
};

// The manager's seams are statics pointing into this fixture: its routes, its rejoin and its
// advert flag. They have to be set before a manager's first frame and taken back before the
// members die.
class NetworkManagerTest : public testsupport::AnalyticsTest {
 protected:
  NetworkManagerTest() {
    // First, because it nulls the very pointers set below.
    ResetStatics();
    Manager::SceneRoutes = &routes;
    Manager::Rejoin = &rejoin;
    // Reads the flag at each call, so a test can start or end a video between two notices.
    Manager::IsAdvertisementShowing = [this] { return advertShowing; };
    // The empty scenes are enough: tests only compare the name of the active one. A failed rejoin
    // ends on StartScene.
    for (const char* name : {"StartScene", "Level1"}) engine::SceneManager::RegisterScene(name, [](engine::Scene&) {});
    // The tests compare these texts as shown. The window puts its header in capitals, and {state}
    // gives way to the State of matchmaking's reply or to the text of its exception.
    Localization::Instanse()->Rewrite(
        "DialogWindows.ConnectionLoss.Header|Connection lost\n"
        "DialogWindows.ConnectionLoss.Message|Please wait\n"
        "DialogWindows.ConnectionLoss.ReconnectionMatchmaking|Rejoining the match\n"
        "DialogWindows.ConnectionLoss.State|Matchmaking says {state}\n");
  }
  // Runs before the members are destroyed, so no static is left pointing at a dead fixture when
  // the next test begins.
  ~NetworkManagerTest() override { ResetStatics(); }

  static void ResetStatics() {
    Manager::DedicatedServer = {};
    Manager::MatchAddress.reset();
    Manager::SceneRoutes = nullptr;
    Manager::Rejoin = nullptr;
    Manager::IsAdvertisementShowing = nullptr;
    testsupport::RestoreClientPerformance();
  }

  // A level's manager with its camera and listener children; it starts with the next frame.
  Manager* MakeManager(const std::string& name = "Network") {
    engine::GameObject* root = engine::GameObject::Create(name);
    engine::GameObject::Create("Camera", root->transform())->AddComponent<engine::Camera>();
    engine::GameObject::Create("Listener", root->transform())->AddComponent<engine::AudioListener>();
    auto* manager = root->AddComponent<Manager>();
    manager->worldRoot = root->transform();
    // The factory holds its own share of the network, so it stays valid whatever is destroyed
    // first. Managers made here and match servers use the same network, which is how a client
    // finds a server by port.
    manager->transportFactory = [net = network] { return net->CreateTransport(); };
    return manager;
  }

  // A match server on that port.
  engine::NetworkManager* MakeServer(std::uint16_t port) {
    auto* server = engine::GameObject::Create("MatchServer")->AddComponent<engine::NetworkManager>();
    server->worldRoot = server->transform();
    server->networkPort = port;
    server->transportFactory = [net = network] { return net->CreateTransport(); };
    EXPECT_TRUE(server->StartServer());
    return server;
  }

  // A client connected to a match server found by matchmaking.
  Manager* ConnectedClient() {
    // The server listens before the client exists, and the address is stored before the client's
    // first frame, when it picks its role. A client that fails to connect is recorded as a failure
    // but still returned.
    MakeServer(10000);
    Manager::MatchAddress = Manager::MatchServerAddress{"127.0.0.1", 10000};
    Manager* client = MakeManager();
    EXPECT_TRUE(StepUntil([&] { return client->client() != nullptr && client->client()->isConnected(); }, 30));
    return client;
  }

  // Looks for the exact name among everything recorded since the last first->Clear(). The names
  // are held in a local so that both iterators belong to one vector.
  bool Reported(const std::string& name) const {
    std::vector<std::string> names = first->names();
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  RecordingRoutes routes;
  ScriptedRejoin rejoin;
  bool advertShowing = false;
};

TEST_F(NetworkManagerTest, TheLevelStartPicksThePeersRole) {
  // Hides the program's own Role inside this test, hence the leading :: where the process role is
  // meant.
  enum class Role { Server, Host, Client };
  struct Case {
    const char* name;
    bool dedicated;  // started as the dedicated server on port 10500, restarting empty rooms, 6 players
    bool serverFlag;
    bool localGame;
    std::optional<Manager::MatchServerAddress> address;
    Role role;
    int frameRate;
    // False only for the dedicated server. Together with the role it also picks out the scene
    // server, the one row whose listener stays on.
    bool cameraOn;
    // Zero for the host, whose port is not checked.
    std::uint16_t port;  // the server's port, or the one the client connects to
  };
  // The ports show which source won. Every manager gets 10900 as its own port, so a client that
  // reaches the server on 10700 or 10800 used the match address, and the last row, without one,
  // must reach 10900.
  const Case cases[] = {
      {"dedicated", true, false, false, std::nullopt, Role::Server, 10, false, 10500},
      // Flagged in the scene: a server that still shows its scene.
      {"scene server", false, true, false, std::nullopt, Role::Server, 10, true, 10000},
      {"local game", false, false, true, std::nullopt, Role::Host, 60, true, 0},
      // A match address wins over hosting.
      {"local game with a match", false, false, true, Manager::MatchServerAddress{"127.0.0.1", 10700}, Role::Client, 60,
       true, 10700},
      {"matchmaking client", false, false, false, Manager::MatchServerAddress{"127.0.0.1", 10800}, Role::Client, 60,
       true, 10800},
      // Neither: the scene's own address and port.
      {"scene client", false, false, false, std::nullopt, Role::Client, 60, true, 10900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manager::DedicatedServer = {};
    if (c.dedicated) Manager::DedicatedServer = {.UNetPort = 10500, .RestartRoomIfZeroPlayers = true, .MaxPlayers = 6};
    Manager::MatchAddress = c.address;
    // A server start raises the fixed step to 0.1, and the setting is global. Without this reset
    // the client rows after the server rows would not find their 0.02.
    engine::Time::SetFixedDeltaTime(0.02f);
    // Only a client needs someone to connect to, and the server has to listen before the manager's
    // first frame.
    engine::NetworkManager* match = c.role == Role::Client ? MakeServer(c.port) : nullptr;
    Manager* manager = MakeManager();
    // The flags can still be set after the component is added, since the manager reads them when
    // it starts with the next frame.
    manager->Server = c.serverFlag;
    manager->LocalGame = c.localGame;
    manager->networkPort = 10900;
    // Cleared after the match server is up and before the manager runs, so the reports and logs
    // checked below are the manager's own.
    first->Clear();
    logs().Clear();
    testsupport::RestoreClientPerformance();
    // Set after the client settings are restored, so that the restore cannot undo it.
    if (c.dedicated) ::Role::SetProcess(::Role::Process::DedicatedServer);  // as the bootstrap makes it
    StepFrames(3);

    EXPECT_EQ(engine::Application::targetFrameRate(), c.frameRate);
    EXPECT_EQ(::Role::IsServerOnly(), c.role == Role::Server) << "a server makes this process a server";
    EXPECT_EQ(Performance::RagdollZombie, c.role != Role::Server);
    EXPECT_EQ(manager->camera()->enabled(), c.cameraOn);
    // Muted by a dedicated server and by every connected client (a host's too); only a server
    // flagged in the scene still hears its scene.
    EXPECT_EQ(manager->listener()->enabled(), c.role == Role::Server && c.cameraOn);
    switch (c.role) {
      case Role::Server:
        ASSERT_NE(manager->server(), nullptr);
        EXPECT_EQ(manager->client(), nullptr);
        EXPECT_EQ(manager->server()->port(), c.port);
        // The dedicated row leaves this flag false, so here the manager has set it itself.
        EXPECT_TRUE(manager->Server);
        EXPECT_EQ(manager->RestartRoomIfZeroPlayers, c.dedicated);
        // One fixed step per frame at the server's rate: 1 / 10 frames per second = 0.1.
        EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime(), 0.1f);
        // The dedicated server takes the match's players; one flagged in the scene its own count.
        EXPECT_EQ(manager->maxConnections, c.dedicated ? 6 : 16);
        // Only the dedicated server verifies its players, so only it limits those not verified,
        // and keeps room for them and for newcomers beyond its players' slots.
        EXPECT_EQ(manager->unverifiedLimit > 0, c.dedicated);
        if (c.dedicated) {
          EXPECT_GT(manager->enetLimits.freeSlots, 0);
          EXPECT_GT(manager->enetLimits.peerTimeout, 0.0);
          EXPECT_GE(manager->enetLimits.spareSlots, manager->unverifiedLimit + manager->enetLimits.freeSlots);
        }
        break;
      case Role::Host:
        ASSERT_NE(manager->client(), nullptr);
        EXPECT_TRUE(manager->client()->isLocalClient());
        EXPECT_FALSE(Reported("Network.StartClient"));
        break;
      case Role::Client:
        ASSERT_NE(manager->client(), nullptr);
        EXPECT_TRUE(manager->client()->isConnected());
        EXPECT_EQ(manager->server(), nullptr);
        // Proves that the connection went to this row's port and that the client connected once.
        EXPECT_EQ(match->server()->connections().size(), 1u);
        EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime(), 0.02f);
        EXPECT_TRUE(Reported("Network.StartClient"));
        EXPECT_TRUE(Reported("Network.OnClientConnect"));
        // Only a client sent to a match address logs it; the scene client connects without this
        // line.
        EXPECT_EQ(HasLog(engine::LogType::Log, "Connect to 127.0.0.1:"), c.address.has_value());
        break;
    }
    // The client goes before its server, so it never sees the connection close from the other
    // side.
    engine::DestroyImmediate(manager->gameObject());
    if (match != nullptr) engine::DestroyImmediate(match->gameObject());
  }
}

// The connection drops when the application is both paused and out of focus, in either order, and
// no video is showing. Either one alone keeps it.
TEST_F(NetworkManagerTest, OnlyAPauseWithoutFocusAndWithoutAVideoDropsTheConnection) {
  struct Op {
    enum { Pause, Focus } kind;
    bool value;
    bool advert = false;  // a rewarded video is on screen at this moment
  };
  struct Case {
    const char* name;
    std::vector<Op> ops;
    bool dropped;
    int rejoins;
  };
  // In "back after the drop" two notices bring the player back, yet one rejoin is expected. In "a
  // pause after the video" the focus lost during the video never returns, so the later pause alone
  // completes the pair and drops the connection.
  const Case cases[] = {
      {"paused without focus", {{Op::Pause, true}, {Op::Focus, false}}, true, 0},
      {"focus lost while paused", {{Op::Focus, false}, {Op::Pause, true}}, true, 0},
      {"paused only", {{Op::Pause, true}, {Op::Pause, false}}, false, 0},
      // The connection was kept, so there is nothing to rejoin.
      {"focus lost and back, never paused", {{Op::Focus, false}, {Op::Focus, true}}, false, 0},
      {"back after the drop", {{Op::Pause, true}, {Op::Focus, false}, {Op::Focus, true}, {Op::Pause, false}}, true, 1},
      // The video gives the game back: kept, and the resume after it does not rejoin.
      {"a video on screen",
       {{Op::Pause, true, true}, {Op::Focus, false, true}, {Op::Focus, true}, {Op::Pause, false}},
       false,
       0},
      // The next pause looks again.
      {"a pause after the video",
       {{Op::Pause, true, true}, {Op::Focus, false, true}, {Op::Pause, false}, {Op::Pause, true}},
       true,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manager* client = ConnectedClient();
    // The clean-up of the row before may itself have asked for a rejoin, so the count starts over
    // once this row's client is connected.
    rejoin.joins = 0;
    rejoin.pending.clear();
    first->Clear();
    for (const Op& op : c.ops) {
      // Set before the notice is raised, because the manager may ask about the video while
      // handling it.
      advertShowing = op.advert;
      if (op.kind == Op::Pause) {
        engine::Application::RaisePause(op.value);
      } else {
        engine::Application::RaiseFocus(op.value);
      }
      StepFrames(2);
    }
    EXPECT_EQ(client->client() == nullptr, c.dropped);
    EXPECT_EQ(Reported("Network.ApplicationFocus.Disconnect"), c.dropped);
    EXPECT_EQ(rejoin.joins, c.rejoins);
    EXPECT_EQ(routes.bases, 0);  // a connection this client dropped itself does not take it home
    EXPECT_EQ(Reported("Network.ApplicationFocus.TryReconnect"), c.rejoins > 0);
    // Each notice is reported by itself.
    EXPECT_TRUE(Reported(c.ops[0].kind == Op::Pause ? "Network.OnApplicationPause" : "Network.OnApplicationLoseFocus"));
    // Brings the application back to the front for the next row. A dropped client still alive here
    // may answer with a rejoin, which is why the counts are checked above.
    engine::Application::RaisePause(false);
    engine::Application::RaiseFocus(true);
    // The game's manager is also an engine::NetworkManager, so this finds the client and its match
    // server alike. Both must go, as the next row opens port 10000 again.
    for (auto* object : engine::FindObjectsOfType<engine::NetworkManager>())
      engine::DestroyImmediate(object->gameObject());
    Step();
  }
}

TEST_F(NetworkManagerTest, AHostAServerAndAClosedManagerIgnoreFocusAndPause) {
  Manager* host = MakeManager("Host");
  // The host has to start while no match address is stored, since an address wins over hosting and
  // would make it a client.
  host->LocalGame = true;
  Step();
  ASSERT_NE(host->client(), nullptr);

  Manager::MatchAddress = Manager::MatchServerAddress{"127.0.0.1", 10000};
  Manager* closed = ConnectedClient();
  // A connection closed on purpose must not look like one lost to a pause, or the return below
  // would rejoin it.
  closed->CloseConnect();

  // The same notices that make a connected client drop and rejoin, now reaching a host and a
  // closed manager.
  engine::Application::RaisePause(true);
  engine::Application::RaiseFocus(false);
  StepFrames(2);
  EXPECT_NE(host->client(), nullptr);
  engine::Application::RaiseFocus(true);
  engine::Application::RaisePause(false);
  StepFrames(2);
  EXPECT_EQ(rejoin.joins, 0);
  EXPECT_FALSE(Reported("Network.ApplicationFocus.TryReconnect"));
}

TEST_F(NetworkManagerTest, ASuccessfulRejoinStoresTheNewAddressAndLoadsTheRepliedLevel) {
  Manager* client = ConnectedClient();
  // All four notices come without a frame between them, and both the drop and the single rejoin
  // still have to follow.
  engine::Application::RaisePause(true);
  engine::Application::RaiseFocus(false);
  engine::Application::RaiseFocus(true);
  engine::Application::RaisePause(false);
  StepFrames(2);
  // Stops the test here if no join was made, since pending[0] is used below.
  ASSERT_EQ(rejoin.joins, 1);
  ASSERT_NE(client->messageBox(), nullptr);
  EXPECT_EQ(client->messageBox()->Header(), "CONNECTION LOST");
  EXPECT_EQ(client->messageBox()->Message(), "Rejoining the match");

  // Focus changes while the rejoin runs start no second one.
  engine::Application::RaiseFocus(false);
  engine::Application::RaiseFocus(true);
  StepFrames(2);
  EXPECT_EQ(rejoin.joins, 1);

  // Every field is filled with its own value, so one lost or swapped on the way to the scene
  // loader shows.
  MapsConfig::LevelInfo level{.Scene = "Level1", .GameMode = "Boss", .Arrangement = "Night", .Scenario = "Hard"};
  Manager::RejoinReply reply;
  reply.Success = true;
  reply.State = "Success, JoinedTheMatch";
  reply.Address = {"10.0.0.9", 10020};
  reply.Level = level;
  rejoin.pending[0].SetResult(reply);
  StepFrames(2);
  EXPECT_EQ(Manager::MatchAddress, (Manager::MatchServerAddress{"10.0.0.9", 10020}));
  ASSERT_EQ(routes.levels.size(), 1u);
  EXPECT_EQ(routes.levels[0].Scene, "Level1");
  EXPECT_EQ(routes.levels[0].GameMode, "Boss");
  EXPECT_EQ(routes.levels[0].Arrangement, "Night");
  EXPECT_EQ(routes.levels[0].Scenario, "Hard");
  EXPECT_EQ(client->messageBox()->Message(), "Matchmaking says Success, JoinedTheMatch");
  EXPECT_TRUE(Reported("Network.OnClientDisconnect.Reconnect"));
  // A success keeps the stored match; only a failed rejoin forgets it.
  EXPECT_EQ(rejoin.clears, 0);
}

TEST_F(NetworkManagerTest, AFailedRejoinForgetsTheMatchAndEndsOnTheFirstSceneASecondLater) {
  struct Case {
    const char* name;
    bool faults;  // matchmaking's side breaks its promise of a reply
    const char* shown;
  };
  const Case cases[] = {
      {"no such match", false, "Matchmaking says NotFoundMatch"},
      {"a fault", true, "Matchmaking says service gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The failed row before cleared the match info, and without it the second row would never
    // join. Assigning in place keeps the manager's static pointers valid.
    rejoin = ScriptedRejoin{};
    routes = RecordingRoutes{};
    // Starts away from StartScene, so that arriving there at the end is a real change.
    engine::SceneManager::LoadScene("Level1");
    Step();
    Manager* client = ConnectedClient();
    engine::Task<void> reconnect = client->TryReconnect();
    StepFrames(2);
    ASSERT_EQ(rejoin.joins, 1);
    // The manager is destroyed before the window is read, so the window needs a reference of its
    // own, which turns false if the window goes too.
    engine::Ref<OneButtonDialog> box(client->messageBox());
    if (c.faults) {
      // The exception has to end as text in the window: the task returned by TryReconnect must not
      // be faulted.
      rejoin.pending[0].SetException(std::make_exception_ptr(std::runtime_error("service gone")));
    } else {
      rejoin.pending[0].SetResult({.Success = false, .State = "NotFoundMatch"});
    }
    StepFrames(2);
    EXPECT_EQ(rejoin.clears, 1);
    EXPECT_EQ(engine::FindObjectOfType<Manager>(), nullptr);  // the manager is gone
    EXPECT_TRUE(routes.levels.empty());
    EXPECT_EQ(routes.bases, 0);
    // The window shows the result until the first scene replaces everything.
    ASSERT_TRUE(box);
    EXPECT_EQ(box->Message(), c.shown);
    // Half of the second has passed, so the level must still be there. The three frames of 0.4
    // below add 1.2, about 1.7 in all, which is past the delay.
    Step(0.5f);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "Level1");
    StepFrames(3, 0.4f);
    EXPECT_TRUE(reconnect.IsCompleted());
    EXPECT_FALSE(reconnect.IsFaulted());
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "StartScene");
  }
}

TEST_F(NetworkManagerTest, WithoutMatchmakingInfoTheRejoinLeavesOnlyTheWindow) {
  rejoin.hasInfo = false;
  Manager* client = ConnectedClient();
  engine::Task<void> reconnect = client->TryReconnect();
  StepFrames(2);
  EXPECT_TRUE(reconnect.IsCompleted());
  EXPECT_EQ(rejoin.joins, 0);
  ASSERT_NE(client->messageBox(), nullptr);
  EXPECT_EQ(client->messageBox()->Message(), "Please wait");
  // The call by itself does not drop a living connection.
  EXPECT_NE(client->client(), nullptr);
}

TEST_F(NetworkManagerTest, ConnectingClosesTheConnectionLossWindowAndMutesTheListener) {
  MakeServer(10000);
  // Half a second of delay keeps the client unconnected long enough for the window to open first.
  network->SetConditions(engine::Channel::Reliable, {.latency = 0.5});
  // Lets TryReconnect finish with just the window, so no rejoin interferes with the connection
  // being made.
  rejoin.hasInfo = false;
  Manager::MatchAddress = Manager::MatchServerAddress{"127.0.0.1", 10000};
  Manager* client = MakeManager();
  Step();
  engine::Task<void> reconnect = client->TryReconnect();
  Step();
  ASSERT_NE(client->messageBox(), nullptr);
  // Shows that the window is destroyed, not merely let go by the manager.
  engine::Ref<engine::GameObject> box(client->messageBox()->gameObject());
  EXPECT_TRUE(client->listener()->enabled());
  ASSERT_TRUE(StepUntil([&] { return client->client()->isConnected(); }, 200));
  Step();
  EXPECT_EQ(client->messageBox(), nullptr);
  EXPECT_FALSE(box);
  EXPECT_FALSE(client->listener()->enabled());
}

TEST_F(NetworkManagerTest, AClosedConnectionTakesTheClientHomeAndCloseConnectShowsTheSceneAgain) {
  Manager* client = ConnectedClient();
  auto* match = engine::FindObjectOfType<engine::NetworkManager>();
  // The search above may return the client, which is of the base type as well; the loop settles on
  // the other manager, the match server.
  for (auto* manager : engine::FindObjectsOfType<engine::NetworkManager>()) {
    if (manager != client) match = manager;
  }
  // Closed from the server's side, unlike a drop the client makes itself on a pause, which does
  // not take it home.
  match->StopServer();
  ASSERT_TRUE(StepUntil([&] { return routes.bases > 0; }, 30));
  EXPECT_EQ(routes.bases, 1);
  EXPECT_EQ(client->client(), nullptr);

  // Turned off so that Close has something to restore; the listener was already muted by
  // connecting.
  client->DisableCamera();
  EXPECT_FALSE(client->camera()->enabled());
  Manager::Close();
  EXPECT_TRUE(client->camera()->enabled());
  EXPECT_TRUE(client->listener()->enabled());
  EXPECT_FALSE(client->enabled());
  EXPECT_FALSE(client->isNetworkActive());
}

TEST_F(NetworkManagerTest, CloseStopsAHostAndDoesNothingWithoutAManager) {
  logs().Clear();    // the fixture's own set-up
  Manager::Close();  // none in the scene
  Manager* host = MakeManager();
  host->LocalGame = true;
  Step();
  ASSERT_TRUE(host->isNetworkActive());
  Manager::Close();
  EXPECT_FALSE(host->isNetworkActive());
  EXPECT_FALSE(host->enabled());
  EXPECT_EQ(logs().ErrorCount(), 0);
}

}  // namespace
