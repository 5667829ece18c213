// The per-player connection controller: a dedicated server and its clients in one process over
// the loopback network, a launcher written in the test, time on the manual clock.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundations/Role.h"
#include "match/MatchServices.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/services/Backend.h"
#include "platform/services/RecordingBackendTransport.h"
#include "player/CharacterHitPoints.h"
#include "player/RemotePersonConroller.h"
#include "program/GameMatchServices.h"
#include "server/GameServer.h"
#include "server/MatchServerScene.h"
#include "server/MatchmakingPlayerConroller.h"
#include "server/ServerRewardController.h"
#include "tests/server/ServerFixture.h"

namespace launchertest {
namespace {

using Tag = LauncherProviderMessages;

const engine::Guid kKeyA = *engine::Guid::Parse("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
const engine::Guid kKeyB = *engine::Guid::Parse("11111111-2222-3333-4444-555555555555");

struct Record {
  std::string id, name, skin;
  PremiumStatus status;
  engine::NetworkIdentity* player;
};

class FakeServices : public IMatchPlayerServices {
 public:
  AnnouncedPlayer next{.id = "p1", .name = "Anna", .skin = "Biker_White", .status = PremiumStatus::Gold};
  std::vector<Record> records;
  int kicks = 0;

  void CreateInServer(const std::string& clientId, engine::NetworkIdentity* player, const std::string& name,
                      const std::string& skin, PremiumStatus grantStatus) override {
    records.push_back({clientId, name, skin, grantStatus, player});
  }
  engine::Task<AnnouncedPlayer> LocalPlayer() override { return engine::FromResult(next); }
  engine::Task<void> LeaveAfterKick() override {
    ++kicks;
    return engine::CompletedTask();
  }
};

struct Client {
  engine::GameObject* root = nullptr;
  engine::NetworkManager* manager = nullptr;
};

class PlayerControllerTest : public ServerTest {
 protected:
  PlayerControllerTest() {
    MatchmakingPlayerConroller::ResetForTests();
    IMatchPlayerServices::Set(services);
    player = engine::GameObject::CreateTemplate("MatchPlayer");
    player->AddComponent<engine::NetworkIdentity>();
    player->AddComponent<MatchmakingPlayerConroller>();
  }
  ~PlayerControllerTest() override {
    engine::DestroyImmediate(player);
    MatchmakingPlayerConroller::ResetForTests();
    IMatchPlayerServices::Set(nullptr);
  }

  engine::NetworkManager* Manager(const std::string& name) {
    auto* manager = engine::GameObject::Create(name)->AddComponent<engine::NetworkManager>();
    manager->worldRoot = manager->transform();
    manager->playerTemplate = player;
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    manager->transportFactory = [net = network] { return net->CreateTransport(); };
    return manager;
  }
  // A dedicated server that asks `launcher` (or has no server id when `serverId` is off).
  void StartServer(const RecordingLauncher& launcher, bool serverId = true, const char* mode = "-batchmode") {
    std::vector<std::string> args = {mode, "-apiport", std::to_string(launcher.port())};
    if (serverId) args.insert(args.end(), {"-serverid", kServerId.ToString()});
    SetCommandLine(args);
    Role::SetProcess(Role::Process::DedicatedServer);  // as the bootstrap makes the process
    server = Manager("server");
    ASSERT_TRUE(server->StartServer());
  }
  // A client that announces `id` and, when given, proves its admission with `credentials`.
  Client Join(const std::string& id, std::optional<GameClientInfo> credentials) {
    MatchmakingPlayerConroller::ClientSideInfo.reset();
    if (credentials) Proves(*credentials);
    services->next.id = id;
    Client client;
    client.manager = Manager("client" + std::to_string(++_clients));
    client.root = client.manager->gameObject();
    client.manager->networkPort = server->server()->port();
    EXPECT_NE(client.manager->StartClient(), nullptr);
    // Loopback packets take real time: wait for them, not for a count of frames.
    EXPECT_TRUE(Settle([&] {
      for (auto* mine : client.root->GetComponentsInChildren<MatchmakingPlayerConroller>()) {
        if (mine->isLocalPlayer()) return true;
      }
      return false;
    }));
    StepFrames(4, 0.f);  // the controllers start and the first commands arrive
    return client;
  }
  // The client's matchmaking info, as the mission start stores it. (Filled in here rather than
  // made whole in one expression, which an optimised build takes for fields left unset.)
  static void Proves(GameClientInfo credentials) {
    MatchConnectionInfo info;
    info.ClientInfo = std::move(credentials);
    MatchmakingPlayerConroller::ClientSideInfo = std::move(info);
  }
  static GameClientInfo Credentials(const std::string& id, const engine::Guid& key) {
    return {.AccessKey = key.ToString(), .ClientID = id};
  }

  // The server's controllers, in the order they came.
  std::vector<MatchmakingPlayerConroller*> ServerSide() const {
    if (server == nullptr) return {};
    return server->GetComponentsInChildren<MatchmakingPlayerConroller>();
  }
  std::size_t Connections() const { return server->server()->connections().size(); }
  void Leave(Client& client) {
    client.manager->StopClient();
    StepFrames(4, 0.f);
  }
  // The one verified player, "p1" with key A, leaves a server whose launcher refuses the first
  // stop (it has let that player in again): the server says it waits and is not stopping.
  void LeaveWhileTheLauncherKeepsTheMatch(RecordingLauncher& launcher) {
    launcher.Admit("p1", kKeyA);
    StartServer(launcher);
    Client first = Join("p1", Credentials("p1", kKeyA));
    ASSERT_TRUE(Settle([&] { return MatchmakingPlayerConroller::authenticatedCount() == 1; }));
    launcher.RefuseStops(1);
    Leave(first);
    ASSERT_TRUE(Settle([&] { return launcher.count(Tag::ServerStopMatch) == 1; }));
    Drain();
    ASSERT_FALSE(GameServer::stopping());
    // A log line has no answer: the launcher may read it after the server's side is done.
    ASSERT_TRUE(Settle([&] {
      return std::ranges::count(launcher.logLines(),
                                "The launcher keeps the match for a player on the way; waiting for it") == 1;
    }));
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
  engine::GameObject* player = nullptr;
  engine::NetworkManager* server = nullptr;

 private:
  int _clients = 0;
};

TEST_F(PlayerControllerTest, AClientThatSendsNoCredentialsIsDroppedFiveSecondsAfterStart) {
  RecordingLauncher launcher;
  StartServer(launcher);
  Join("p1", std::nullopt);  // no matchmaking info: it never authenticates
  ASSERT_EQ(ServerSide().size(), 1u);
  Advance(4.9);
  EXPECT_EQ(Connections(), 1u);
  Advance(0.2);
  StepFrames(3, 0.f);
  EXPECT_EQ(Connections(), 0u) << "dropped at once, without the kick's 10 s";
  EXPECT_EQ(services->kicks, 0);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "Dropped 1 connection(s) that sent no credentials within 5 s"));
  EXPECT_EQ(launcher.count(Tag::GetClient), 0u);
}

TEST_F(PlayerControllerTest, AClientTheLauncherNeverRulesOnIsKicked31SecondsAfterStartAndDropped10SecondsLater) {
  RecordingLauncher launcher;
  launcher.Stall();  // takes every check and never answers it
  StartServer(launcher);
  Join("p1", Credentials("p1", kKeyA));
  ASSERT_EQ(ServerSide().size(), 1u);
  // The check has reached the launcher before the clock runs on: what follows is its silence.
  ASSERT_TRUE(Settle([&] { return launcher.count(Tag::GetClient) > 0; }));
  EXPECT_FALSE(ServerSide()[0]->connectionToClient()->verified) << "other command gates refuse it meanwhile";
  Advance(30.9);
  EXPECT_EQ(services->kicks, 0);
  EXPECT_FALSE(ServerSide()[0]->kicked());
  Advance(0.2);
  EXPECT_TRUE(ServerSide()[0]->kicked());
  StepFrames(3, 0.f);
  EXPECT_EQ(services->kicks, 1) << "the kick reaches the client";
  Advance(9.7);
  EXPECT_EQ(Connections(), 1u);
  Advance(0.3);
  StepFrames(3, 0.f);
  EXPECT_EQ(Connections(), 0u);
  EXPECT_TRUE(services->records.empty());
}

TEST_F(PlayerControllerTest, AVerifiedPlayerGetsItsRecordUnderTheVerifiedIdWithoutItsClaimedStatus) {
  RecordingLauncher launcher;
  launcher.Admit("p1", kKeyA);
  StartServer(launcher);
  Join("p1", Credentials("p1", kKeyA));
  ASSERT_TRUE(Settle([&] { return ServerSide()[0]->verified(); }));
  MatchmakingPlayerConroller* controller = ServerSide()[0];
  ASSERT_EQ(launcher.count(Tag::GetClient), 1u);
  Heard asked = launcher.heard(Tag::GetClient)[0];
  EXPECT_EQ(asked.server, kServerId);
  EXPECT_EQ(asked.client, "p1");
  EXPECT_EQ(asked.key, kKeyA);
  EXPECT_EQ(controller->ServerSideInfo(), Credentials("p1", kKeyA));
  EXPECT_EQ(controller->ClientID(), "p1");
  EXPECT_TRUE(controller->connectionToClient()->verified);
  EXPECT_EQ(MatchmakingPlayerConroller::authenticatedCount(), 1u);
  ASSERT_EQ(services->records.size(), 1u);
  EXPECT_EQ(services->records[0].id, "p1");
  EXPECT_EQ(services->records[0].name, "Anna");
  EXPECT_EQ(services->records[0].status, PremiumStatus::NoStatus) << "the claimed gold status is not trusted";
  EXPECT_EQ(services->records[0].player, controller->netIdentity());
  Advance(45);
  EXPECT_FALSE(controller->kicked());
  EXPECT_EQ(Connections(), 1u);
}

TEST_F(PlayerControllerTest, APlayerTheLauncherDoesNotConfirmIsKickedAndGetsNoRecord) {
  struct Case {
    const char* name;
    std::string announced;        // the avatar's id
    GameClientInfo sent;          // what the client proves with
    GameClientInfo launcherSays;  // the launcher's answer for that pair
  };
  const Case cases[] = {
      {"a client id that differs only in case", "Player1", Credentials("Player1", kKeyA),
       Credentials("player1", kKeyA)},
      {"another access key", "p1", Credentials("p1", kKeyA), Credentials("p1", kKeyB)},
      {"an unknown player", "p1", Credentials("p1", kKeyA), {}},
      // The launcher answers a client it does not know with the empty id and the zero key:
      // an answer equal to what such a peer sent.
      {"an anonymous peer with the empty id and the zero key", "", Credentials("", engine::Guid{}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLauncher launcher;
    if (!c.launcherSays.ClientID.empty()) launcher.Admit(c.sent.ClientID, kKeyA, c.launcherSays);
    StartServer(launcher);
    Client client = Join(c.announced, c.sent);
    ASSERT_TRUE(Settle([&] { return ServerSide()[0]->kicked(); }));
    EXPECT_FALSE(ServerSide()[0]->verified());
    EXPECT_FALSE(ServerSide()[0]->connectionToClient()->verified);
    EXPECT_TRUE(services->records.empty());
    EXPECT_EQ(MatchmakingPlayerConroller::authenticatedCount(), 0u);
    engine::DestroyImmediate(client.root);
    engine::DestroyImmediate(server->gameObject());
    MatchmakingPlayerConroller::ResetForTests();
    GameServer::ResetForTests();
  }
}

TEST_F(PlayerControllerTest, ADisplayNameLongerThanTheBackendAllowsGetsNoRecord) {
  struct Case {
    const char* what;
    std::string name;
    bool recorded;
  };
  std::string twoByteNames;
  for (int i = 0; i < 32; ++i) twoByteNames += "\xC3\xA9";  // 32 characters, 64 bytes
  const Case cases[] = {
      {"32 characters of two bytes each", twoByteNames, true},
      {"33 characters", std::string(33, 'n'), false},
      {"a name of 30 KB", std::string(30000, 'x'), false},
  };
  RecordingLauncher launcher;
  StartServer(launcher);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string id = "p" + std::to_string(i);
    launcher.Admit(id, kKeyA);
    services->next.name = c.name;
    Join(id, Credentials(id, kKeyA));
    ASSERT_TRUE(Settle([&] { return ServerSide().size() == i + 1 && ServerSide()[i]->verified(); }));
    Drain();
    auto record = std::ranges::find(services->records, id, &Record::id);
    ASSERT_EQ(record != services->records.end(), c.recorded);
    if (c.recorded) {
      EXPECT_EQ(record->name, c.name);
    }
  }
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "the display name is longer than 32 characters"));
}

TEST_F(PlayerControllerTest, AnAvatarWhoseIdIsNotTheVerifiedOneIsRefused) {
  RecordingLauncher launcher;
  launcher.Admit("p1", kKeyA);
  StartServer(launcher);
  Join("p2", Credentials("p1", kKeyA));  // verified as p1, announces p2
  ASSERT_TRUE(Settle([&] { return ServerSide()[0]->verified(); }));
  Drain();
  EXPECT_TRUE(services->records.empty());
  EXPECT_GT(logs().Count(engine::LogType::Warning, "announced the avatar of \"p2\""), 0);
}

TEST_F(PlayerControllerTest, TwoPlayersLeavingInTurnEndTheServerOnlyWithTheSecond) {
  RecordingLauncher launcher;
  launcher.Admit("p1", kKeyA);
  launcher.Admit("p2", kKeyB);
  StartServer(launcher);
  Client first = Join("p1", Credentials("p1", kKeyA));
  Client second = Join("p2", Credentials("p2", kKeyB));
  ASSERT_TRUE(Settle([&] { return MatchmakingPlayerConroller::authenticatedCount() == 2; }));

  Leave(first);
  ASSERT_TRUE(Settle([&] { return launcher.count(Tag::KickClient) == 1; }));
  EXPECT_EQ(launcher.heard(Tag::KickClient)[0].client, "p1");
  Advance(15);
  EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 0u);
  EXPECT_FALSE(engine::Application::isQuitting());

  Leave(second);
  ASSERT_TRUE(Settle([&] { return launcher.count(Tag::ServerStopMatch) == 1; }));
  ASSERT_TRUE(Settle([&] { return std::ranges::count(launcher.logLines(), "Application.Quit1") == 1; }));
  Drain();  // the delay starts when the line's answer is handed on, not when the launcher has it
  Advance(9.8);
  EXPECT_FALSE(engine::Application::isQuitting());
  Advance(0.3);
  ASSERT_TRUE(Settle([&] { return engine::Application::isQuitting() && launcher.logLines().size() == 5; }));
  EXPECT_TRUE(Quit(0));
  // Each line travels on a connection of its own: they may arrive in any order.
  std::vector<std::string> lines = launcher.logLines();
  std::ranges::sort(lines);
  const std::string id = kServerId.ToString();
  EXPECT_EQ(lines, (std::vector<std::string>{id + " clients=0 authenticated=0 ", id + " clients=1 authenticated=1 ",
                                             id + " clients=2 authenticated=2 ", "Application.Quit1",
                                             "Application.Quit1.Completed"}));
}

// The last verified player's connection leaves while the launcher has let that player in again
// (its client came back): the server keeps the match for the returning player, who is verified
// and not thrown out; its own departure ends the match.
TEST_F(PlayerControllerTest, AStopTheLauncherRefusesKeepsTheMatchForThePlayerComingBack) {
  RecordingLauncher launcher;
  launcher.Admit("p1", kKeyB);  // the key of its return
  LeaveWhileTheLauncherKeepsTheMatch(launcher);
  ASSERT_FALSE(HasFatalFailure());

  Client back = Join("p1", Credentials("p1", kKeyB));
  ASSERT_TRUE(Settle([&] { return MatchmakingPlayerConroller::authenticatedCount() == 1; }));
  Advance(15);
  EXPECT_EQ(services->kicks, 0) << "the player coming back stays";
  EXPECT_FALSE(engine::Application::isQuitting());
  EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 1u);

  Leave(back);
  ASSERT_TRUE(Settle([&] { return std::ranges::count(launcher.logLines(), "Application.Quit1") == 1; }));
  EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 2u);
  Drain();
  Advance(10.1);
  ASSERT_TRUE(Settle([&] { return engine::Application::isQuitting(); }));
  EXPECT_TRUE(Quit(0));
}

// Nobody comes for the match the launcher kept: it ends as an empty server does, 10 s later.
TEST_F(PlayerControllerTest, AKeptMatchNobodyComesForEndsAfterTheEmptyWait) {
  RecordingLauncher launcher;
  LeaveWhileTheLauncherKeepsTheMatch(launcher);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Settle([&] {
    return std::ranges::count_if(launcher.logLines(),
                                 [](const std::string& line) { return line.starts_with("1. hist = "); }) == 1;
  }));
  Advance(9.8);
  EXPECT_FALSE(engine::Application::isQuitting());
  Advance(0.3);
  ASSERT_TRUE(Settle([&] {
    return engine::Application::isQuitting() && std::ranges::count(launcher.logLines(), "Application.Quit2") == 1;
  }));
  EXPECT_TRUE(Quit(0));
  EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 2u);
}

// A sender whose client configuration never comes: the rating needs none.
class QuietSender : public ServerRewardController {
 protected:
  engine::Task<std::optional<std::string>> LoadClientConfig() override { return _never.Task(); }

 private:
  engine::TaskCompletionSource<std::optional<std::string>> _never;
};

// "-server": the record follows the backend's status of the player, and the emptied server
// sends the grants it still holds before it quits.
TEST_F(PlayerControllerTest, WithTheBackendTheRecordTakesItsStatusAndTheQuitWaitsForTheGrantsHeld) {
  auto transport = std::make_shared<engine::RecordingBackendTransport>();
  engine::Backend::Install(transport);
  engine::Backend::Settings().developerSecretKey = "k";
  engine::GetUserInventoryResult silver;
  silver.inventory = {{.itemId = "Silver",
                       .itemInstanceId = "i1",
                       .itemClass = "SilverStatus",
                       .expiration = "2100-01-01T00:00:00Z",
                       .remainingUses = 0}};
  transport->EnqueueResult(engine::BackendOperation::ServerGetUserInventory, silver);
  transport->SetDefaultHandler(
      [](const engine::BackendCall&) { return engine::BackendResult<nlohmann::json>(nlohmann::json::object()); });
  RecordingLauncher launcher;
  launcher.Admit("p1", kKeyA);
  StartServer(launcher, true, "-server");
  auto* sender = engine::GameObject::Create("[Server]")->AddComponent<QuietSender>();
  Client first = Join("p1", Credentials("p1", kKeyA));
  ASSERT_TRUE(Settle([&] { return services->records.size() == 1; }));
  EXPECT_EQ(services->records[0].status, PremiumStatus::Silver) << "the backend's record, not the claimed gold";
  EXPECT_EQ(transport->Last(engine::BackendOperation::ServerGetUserInventory).body["playerId"], "p1");

  transport->holding = true;
  sender->AddRating("p1", 3);
  Leave(first);
  ASSERT_TRUE(Settle([&] { return launcher.count(Tag::ServerStopMatch) == 1; }));
  Advance(5);
  Drain();
  EXPECT_EQ(std::ranges::count(launcher.logLines(), "Application.Quit1"), 0) << "the rating is still on its way";
  transport->ReleaseAll();
  Advance(0.3);
  ASSERT_TRUE(Settle([&] { return std::ranges::count(launcher.logLines(), "Application.Quit1") == 1; }));
  EXPECT_EQ(sender->HeldCount(), 0u);
  engine::Backend::Reset();
}

TEST_F(PlayerControllerTest, APlayerWhoComesWhileTheServerWindsDownIsRefusedAndNotChecked) {
  RecordingLauncher launcher;
  launcher.Admit("p1", kKeyA);
  launcher.Admit("p2", kKeyB);
  StartServer(launcher);
  Client first = Join("p1", Credentials("p1", kKeyA));
  ASSERT_TRUE(Settle([&] { return ServerSide()[0]->verified(); }));
  Leave(first);
  ASSERT_TRUE(Settle([&] { return std::ranges::count(launcher.logLines(), "Application.Quit1") == 1; }));
  ASSERT_TRUE(GameServer::stopping());

  Join("p2", Credentials("p2", kKeyB));
  ASSERT_EQ(ServerSide().size(), 1u);
  EXPECT_TRUE(ServerSide()[0]->kicked());
  EXPECT_FALSE(ServerSide()[0]->verified());
  StepFrames(3, 0.f);
  EXPECT_EQ(services->kicks, 1) << "the client hears it is kicked";
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "Player p2 on connection"));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "refused: the match is over and the server is stopping"));
  Drain();
  EXPECT_EQ(launcher.count(Tag::GetClient), 1u) << "only the first player was checked";
  // The wind-down goes on to its end.
  ASSERT_TRUE(StepUntilWorkersFinish([] { return engine::Application::isQuitting(); }, 0.1f));
  EXPECT_TRUE(Quit(0));
}

TEST_F(PlayerControllerTest, TheSamePlayerOnASecondConnectionClosesTheOlderOneAndCountsOnce) {
  RecordingLauncher launcher;
  launcher.Admit("p1", kKeyA);
  StartServer(launcher);
  Join("p1", Credentials("p1", kKeyA));
  ASSERT_TRUE(Settle([&] { return MatchmakingPlayerConroller::authenticatedCount() == 1; }));
  Client newer = Join("p1", Credentials("p1", kKeyA));
  ASSERT_TRUE(Settle([&] { return ServerSide()[1]->verified(); }));
  EXPECT_TRUE(ServerSide()[0]->kicked());
  EXPECT_FALSE(ServerSide()[0]->connectionToClient()->verified);
  EXPECT_EQ(MatchmakingPlayerConroller::authenticatedCount(), 1u);
  Advance(10.2);  // the older connection is dropped
  StepFrames(3, 0.f);
  ASSERT_EQ(Connections(), 1u);
  Advance(15);
  EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 0u) << "the player still plays on the newer connection";
  EXPECT_EQ(MatchmakingPlayerConroller::authenticatedCount(), 1u);
  Leave(newer);
  EXPECT_TRUE(Settle([&] { return launcher.count(Tag::ServerStopMatch) == 1; }));
}

TEST_F(PlayerControllerTest, WhenTheLastUnverifiedConnectionLeavesTheServerWaitsTenSecondsForANewOne) {
  for (bool comesBack : {false, true}) {
    SCOPED_TRACE(comesBack ? "a new connection within the wait" : "nobody comes");
    engine::Application::ResetRunState();
    RecordingLauncher launcher;
    StartServer(launcher);
    Client client = Join("p1", std::nullopt);
    Leave(client);
    // Each line travels on a connection of its own, off the main thread: they may arrive in any order.
    auto heard = [&](const std::string& line) {
      return Settle([&] { return std::ranges::count(launcher.logLines(), line) == 1; });
    };
    EXPECT_TRUE(heard("1. hist = 1 _clientHistoryIndex = 1"));
    // The wait starts when the line's answer is handed on, which may be many frames after the
    // launcher has it on a loaded machine: no game time passes until then.
    Drain();
    Advance(5);
    std::optional<Client> late;
    if (comesBack) late = Join("p2", std::nullopt);
    Advance(5.5);  // past the wait, with some room
    Drain();
    if (comesBack) {
      EXPECT_FALSE(engine::Application::isQuitting());
      EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 0u);
      EXPECT_TRUE(heard("2. hist = 1 _clientHistoryIndex = 2"));
    } else {
      EXPECT_TRUE(Quit(0));
      EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 1u);
      EXPECT_TRUE(heard("Application.Quit2"));
    }
    if (late) engine::DestroyImmediate(late->root);
    engine::DestroyImmediate(client.root);
    engine::DestroyImmediate(server->gameObject());
    MatchmakingPlayerConroller::ResetForTests();
    GameServer::ResetForTests();
  }
}

TEST_F(PlayerControllerTest, AServerWithoutAServerIdKicksEveryPlayer) {
  RecordingLauncher launcher;
  StartServer(launcher, /*serverId=*/false);
  Join("p1", Credentials("p1", kKeyA));
  EXPECT_TRUE(ServerSide()[0]->kicked()) << "authenticated at once, kicked at once";
  EXPECT_GT(logs().Count(engine::LogType::Error, "Error server id"), 0);
  Join("p2", std::nullopt);
  ASSERT_EQ(ServerSide().size(), 2u);
  EXPECT_FALSE(ServerSide()[1]->kicked());
  Advance(5.2);
  StepFrames(3, 0.f);
  EXPECT_EQ(ServerSide().size(), 1u) << "the silent one is dropped before its timer runs out";
  EXPECT_EQ(launcher.count(Tag::GetClient), 0u);
  EXPECT_TRUE(services->records.empty());
}

TEST_F(PlayerControllerTest, AnEmptiedServerQuitsAfterTheDelayEvenWhenTheLauncherStalls) {
  RecordingLauncher launcher;
  launcher.Admit("p1", kKeyA);
  StartServer(launcher);
  Client client = Join("p1", Credentials("p1", kKeyA));
  ASSERT_TRUE(Settle([&] { return ServerSide()[0]->verified(); }));
  launcher.Stall();
  Leave(client);
  // Each request waits for the link's time-out; the quit still comes 10 s after the steps.
  double left = engine::Time::realtimeSinceStartup();
  ASSERT_TRUE(StepUntilWorkersFinish([] { return engine::Application::isQuitting(); }, 0.1f));
  EXPECT_TRUE(Quit(0));
  EXPECT_GT(logs().Count(engine::LogType::Warning, "the end of the match failed"), 0);
  EXPECT_GE(engine::Time::realtimeSinceStartup() - left, MatchmakingPlayerConroller::kQuitDelaySeconds);
}

TEST_F(PlayerControllerTest, OnAHostThePlayerIsNeitherTimedNorKickedAndLeavingEndsNothing) {
  RecordingLauncher launcher;
  SetCommandLine({"-apiport", std::to_string(launcher.port())});  // no server id: nobody to ask
  Proves(Credentials("p1", kKeyA));
  server = Manager("host");
  ASSERT_NE(server->StartHost(), nullptr);
  StepFrames(4, 0.f);
  ASSERT_EQ(ServerSide().size(), 1u);
  MatchmakingPlayerConroller* own = ServerSide()[0];
  EXPECT_GT(logs().Count(engine::LogType::Error, "Error server id"), 0);
  ASSERT_EQ(services->records.size(), 1u) << "the player's own game makes its record at once";
  EXPECT_EQ(services->records[0].id, "p1");
  Advance(45);
  EXPECT_FALSE(own->kicked());
  EXPECT_FALSE(own->verified());
  server->StopHost();
  Advance(15);
  Drain();
  EXPECT_FALSE(engine::Application::isQuitting());
  EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 0u);
}

// The match's own player object, as the program makes it: the controller beside the avatar.
class MatchPlayerTest : public PlayerControllerTest {
 protected:
  MatchPlayerTest() {
    engine::DestroyImmediate(player);
    GameMatchServices::Register();
    player = MatchServerScene::PlayerTemplate();
  }
  ~MatchPlayerTest() override {
    RemotePersonConroller::links = {};
    MatchServices::Reset();
  }
  static RemotePersonConroller* OwnAvatar(const Client& client) {
    for (auto* avatar : client.root->GetComponentsInChildren<RemotePersonConroller>()) {
      if (avatar->isLocalPlayer()) return avatar;
    }
    return nullptr;
  }
};

// A dedicated server refuses the avatar's reports of a player it has not verified yet: the
// client keeps them until the server names the verified player, then sends its whole state.
TEST_F(MatchPlayerTest, TheClientReportsItsPlayerOnlyOnceTheServerHasVerifiedIt) {
  GameServer::LinkTimeoutSeconds = 30.0;  // the check is held below, not timed out
  RecordingLauncher launcher;
  launcher.Admit("p1", kKeyA);
  launcher.Stall();
  StartServer(launcher);
  Client client = Join("p1", Credentials("p1", kKeyA));
  ASSERT_TRUE(Settle([&] { return launcher.count(Tag::GetClient) == 1; }));
  RemotePersonConroller* own = OwnAvatar(client);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(own->LocalPlayerObject(), nullptr);
  own->LocalPlayerObject()->GetComponent<CharacterHitPoints>()->HP.Health = 64;
  StepFrames(20, 0.f);  // the rig is observed every frame meanwhile
  ASSERT_FALSE(ServerSide()[0]->verified());

  launcher.Release();
  ASSERT_TRUE(Settle([&] { return ServerSide()[0]->verified(); }));
  auto* onServer = ServerSide()[0]->GetComponent<RemotePersonConroller>();
  EXPECT_TRUE(Settle([&] { return onServer->Health() == 64; })) << "the state held back goes out";
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "the sender is not a verified player"), 0);
}

}  // namespace
}  // namespace launchertest
