// The dedicated server as a process, tried as an attacker and an operator would. From several
// loopback addresses (127.0.0.x are all this machine's) peers connect and never send their
// credentials, start connecting and never finish, or connect and vanish without a word, again
// and again; an anonymous peer sends the empty client id and the zero access key, which is what
// the launcher answers for a client it does not know. Through it all an admitted player gets in
// at once and the match goes on. And the server's ends: a signal while the stopped match winds
// down, a second signal while the launcher is silent, a level whose configuration never comes;
// and a level named without its scenario, which plays its default one.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "match/MatchServices.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkManager.h"
#include "player/RemotePersonConroller.h"
#include "program/GameMatchServices.h"
#include "server/GameServer.h"
#include "server/MatchPlayerServices.h"
#include "server/MatchServerScene.h"
#include "server/MatchmakingPlayerConroller.h"
#include "tests/apps/LocalStack.h"
#include "tests/apps/ServerProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/launcher/RecordingLauncher.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using launchertest::RecordingLauncher;
using serverprocess::FreeUdpPort;
using serverprocess::GameEnv;
using Tag = LauncherProviderMessages;

const char* const kServerId = "00112233-4455-6677-8899-aabbccddeeff";
const engine::Guid kAliceKey = *engine::Guid::Parse("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

// Peers of one kind from a few loopback addresses, renewed as an attacker renews them; serviced
// from the test's loop on the main thread, as ENet wants.
class Flood {
 public:
  enum class Kind {
    Idle,       // connects, then sends nothing; connects again once let go
    HalfOpen,   // sends its connect and never answers; a new one every second
    Vanishing,  // connects, then falls silent and goes without a word; a new one every second
  };

  Flood(Kind kind, int firstAddress, int addresses, int perAddress, int port) : _kind(kind), _port(port) {
    enet_initialize();
    for (int a = 0; a < addresses; ++a) {
      for (int i = 0; i < perAddress; ++i) _peers.push_back({"127.0.0." + std::to_string(firstAddress + a)});
    }
    for (Peer& peer : _peers) Open(peer);
  }
  ~Flood() {
    for (Peer& peer : _peers) Close(peer);
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  bool ok() const { return !_peers.empty() && _peers.front().host != nullptr; }
  int connects() const { return _connects; }  // connections the server took
  int letGo() const { return _letGo; }        // connected peers the server let go
  int renewals() const { return _renewals; }

  void Tick() {
    Clock::time_point now = Clock::now();
    for (Peer& peer : _peers) {
      if (peer.host == nullptr) {
        Open(peer);
        continue;
      }
      bool silent = _kind == Kind::HalfOpen || (_kind == Kind::Vanishing && peer.connected);
      if (!silent) Service(peer);
      // A half-open or vanished peer gives way to a new one; so does one the server never took.
      bool renew = _kind != Kind::Idle || !peer.connected;
      if (renew && now - peer.since >= 1s) {
        Close(peer);
        Open(peer);
        ++_renewals;
      }
    }
  }

 private:
  struct Peer {
    std::string from;
    ENetHost* host = nullptr;
    bool connected = false;
    Clock::time_point since;
  };

  void Open(Peer& peer) {
    ENetAddress local{};
    enet_address_set_host_ip(&local, peer.from.c_str());
    peer.host = enet_host_create(&local, 1, 2, 0, 0);
    peer.connected = false;
    peer.since = Clock::now();
    if (peer.host == nullptr) return;
    ENetAddress server{};
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = static_cast<enet_uint16>(_port);
    if (enet_host_connect(peer.host, &server, 2, 0) != nullptr) enet_host_flush(peer.host);
  }
  // Without a word to the server.
  static void Close(Peer& peer) {
    if (peer.host != nullptr) enet_host_destroy(peer.host);
    peer.host = nullptr;
  }
  void Service(Peer& peer) {
    ENetEvent event;
    while (peer.host != nullptr && enet_host_service(peer.host, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) {
        peer.connected = true;
        peer.since = Clock::now();
        ++_connects;
      } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
        if (peer.connected) ++_letGo;
        Close(peer);
      } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(event.packet);
      }
    }
  }

  Kind _kind;
  int _port;
  std::vector<Peer> _peers;
  int _connects = 0;
  int _letGo = 0;
  int _renewals = 0;
};

// The player behind the in-process clients: who it announces, and the kicks it heard.
class TestPlayer : public IMatchPlayerServices {
 public:
  std::string id;
  int kicks = 0;
  void CreateInServer(const std::string&, engine::NetworkIdentity*, const std::string&, const std::string&,
                      PremiumStatus) override {}
  engine::Task<AnnouncedPlayer> LocalPlayer() override { return engine::FromResult(AnnouncedPlayer{.id = id}); }
  engine::Task<void> LeaveAfterKick() override {
    ++kicks;
    return engine::CompletedTask();
  }
};

bool Said(const testsupport::ChildProcess& process, const std::string& text) {
  for (const std::string& line : process.lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Clients here run as the program's client does, on an engine of the real clock (ENet keeps
// time by the engine's), against a server process that asks a launcher written in the test.
class ServerGuardTest : public ::testing::Test {
 protected:
  ServerGuardTest() {
    engine::Debug::SetConsoleOutput(false);
    IMatchPlayerServices::Set(player);
    GameMatchServices::Register();
    _template = MatchServerScene::PlayerTemplate();
    launcher.Admit("alice", kAliceKey);
  }
  ~ServerGuardTest() override {
    MatchmakingPlayerConroller::ResetForTests();
    RemotePersonConroller::links = {};
    MatchServices::Reset();
    IMatchPlayerServices::Set(nullptr);
    engine::Debug::SetConsoleOutput(true);
  }

  // The server, asking `launcher` and serving on `port`, with `more` options.
  std::unique_ptr<testsupport::ChildProcess> StartServer(const std::vector<std::string>& env,
                                                         std::vector<std::string> more = {}) {
    std::vector<std::string> args = {
        "-batchmode", "-port",  std::to_string(port), "-apiport", std::to_string(launcher.port()),
        "-serverid",  kServerId};
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<testsupport::ChildProcess>(GAME_BINARY, args, env);
  }

  // A server of the first scene once it serves; null when it did not come up.
  std::unique_ptr<testsupport::ChildProcess> Serving() {
    auto server = StartServer(data);
    if (server->WaitForLine("Serving the game on UDP port", testsupport::Deadline())) return server;
    ADD_FAILURE() << "the server did not serve";
    return nullptr;
  }

  // A client that proves its admission with `id` and `key` as matchmaking handed them out.
  engine::NetworkManager* Join(const std::string& name, int port, const std::string& id, const std::string& key) {
    player->id = id;
    MatchConnectionInfo info;
    info.ClientInfo = {.AccessKey = key, .ClientID = id};
    MatchmakingPlayerConroller::ClientSideInfo = std::move(info);
    auto* client = engine::GameObject::Create(name)->AddComponent<engine::NetworkManager>();
    client->worldRoot = client->transform();
    client->playerTemplate = _template;
    client->networkAddress = "127.0.0.1";
    client->networkPort = static_cast<std::uint16_t>(port);
    EXPECT_NE(client->StartClient(), nullptr);
    return client;
  }
  static bool Connected(const engine::NetworkManager* client) {
    return client->client() != nullptr && client->client()->isConnected();
  }

  // Steps the engine and the floods and reads the server's output until `done` or `until`.
  template <class Pred>
  bool Until(Pred done, Clock::time_point until, testsupport::ChildProcess& server, std::vector<Flood*> floods = {}) {
    while (!done()) {
      if (Clock::now() >= until) return false;
      engine.Step();
      for (Flood* flood : floods) flood->Tick();
      server.WaitForLine("\x01 no such line", testsupport::Deadline(2ms));  // reads what the server said meanwhile
    }
    return true;
  }

  engine::Engine engine;  // before the launcher, whose listener reports through a task
  std::shared_ptr<TestPlayer> player = std::make_shared<TestPlayer>();
  RecordingLauncher launcher;  // admits alice
  GameEnv data{"server-guard"};
  int port = FreeUdpPort();

 private:
  engine::GameObject* _template = nullptr;
};

TEST_F(ServerGuardTest, AnAnonymousPeerIsKickedAndAnAdmittedPlayerGetsInAtOnceWhileFloodsRun) {
  auto server = Serving();
  ASSERT_NE(server, nullptr);
  const Clock::time_point deadline = Clock::now() + 120s;

  // Eight idle peers, four from each of two addresses, as many as the server once had slots.
  Flood idle(Flood::Kind::Idle, 2, 2, 4, port);
  if (!idle.ok()) GTEST_SKIP() << "no second loopback address to send from";
  Flood halfOpen(Flood::Kind::HalfOpen, 4, 16, 4, port);
  Flood vanishing(Flood::Kind::Vanishing, 20, 4, 2, port);
  std::vector<Flood*> floods = {&idle, &halfOpen, &vanishing};
  ASSERT_TRUE(Until([&] { return idle.connects() >= 8 && halfOpen.renewals() >= 128 && vanishing.connects() >= 8; },
                    deadline, *server, floods))
      << "the floods reach the server: " << idle.connects() << " idle, " << halfOpen.renewals()
      << " half-open renewals, " << vanishing.connects() << " vanished";

  engine::NetworkManager* anonymous = Join("anonymous", port, "", engine::Guid{}.ToString());
  ASSERT_TRUE(Until([&] { return player->kicks == 1; }, deadline, *server, floods)) << "the anonymous peer is kicked";
  EXPECT_TRUE(Said(*server, "sent no player's credentials (an empty id or the zero key); kicked"));
  EXPECT_FALSE(Said(*server, "Player  verified")) << "nobody is verified by the empty pair";
  anonymous->StopClient();

  const Clock::time_point joined = Clock::now();
  engine::NetworkManager* alice = Join("alice", port, "alice", kAliceKey.ToString());
  EXPECT_TRUE(Until([&] { return Connected(alice); }, joined + 1s, *server, floods))
      << "the admitted player gets in within a second";
  ASSERT_TRUE(Until([&] { return Said(*server, "Player alice verified on"); }, deadline, *server, floods));

  // The match goes on while the floods do: three more rounds of half-open peers, and each idle
  // one let go once more.
  int renewals = halfOpen.renewals();
  int letGo = idle.letGo();
  ASSERT_TRUE(Until([&] { return halfOpen.renewals() >= renewals + 3 * 64 && idle.letGo() >= letGo + 8; }, deadline,
                    *server, floods));
  EXPECT_TRUE(Connected(alice));
  EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 0u) << "nobody's departure stopped the match";
  EXPECT_FALSE(server->Wait(testsupport::Deadline(0ms)).has_value()) << "the server serves on";
  EXPECT_TRUE(Said(*server, "unverified connection(s) to make room for newer ones"));
  EXPECT_TRUE(Said(*server, "half-open connection(s) to keep"));

  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(testsupport::Deadline()), 0);
  alice->StopClient();
}

TEST_F(ServerGuardTest, ASignalWhileTheStoppedMatchWindsDownQuitsAtOnce) {
  auto server = Serving();
  ASSERT_NE(server, nullptr);
  const Clock::time_point deadline = Clock::now() + 60s;
  engine::NetworkManager* alice = Join("alice", port, "alice", kAliceKey.ToString());
  ASSERT_TRUE(Until([&] { return Said(*server, "Player alice verified on"); }, deadline, *server));
  alice->StopClient();
  // The last verified player left: the match is stopped and the server winds down for 10 s.
  ASSERT_TRUE(Until([&] { return Said(*server, "Application.Quit1"); }, deadline, *server));
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(testsupport::Deadline(5s)), 0) << "well inside the wind-down";
  EXPECT_FALSE(Said(*server, "Application.Quit1.Completed"));
}

TEST_F(ServerGuardTest, ASecondSignalQuitsAtOnceWhileTheLauncherIsSilent) {
  launcher.Stall();
  auto server = Serving();
  ASSERT_NE(server, nullptr);
  server->Signal(SIGTERM);
  // The first asks the launcher, which takes the request and says nothing, up to its time-out.
  ASSERT_TRUE(server->WaitForLine("Stopping the match: the process was asked to stop", testsupport::Deadline()));
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(testsupport::Deadline(3s)), 0) << "well inside the link's time-out of 5 s";
}

TEST_F(ServerGuardTest, ALevelWhoseConfigurationNeverComesTellsTheLauncherAndExitsWithThree) {
  std::vector<std::string> env = data;
  env.push_back("TARNBY_CONFIG_MIRRORS=http://127.0.0.1:1/configs/");  // nothing listens there
  auto server = StartServer(env, {"-scene", "TestLevel:TestLevel"});
  std::optional<int> code = server->Wait(
      testsupport::Deadline(std::chrono::seconds(static_cast<int>(GameServer::kStartupDeadlineSeconds) + 30)));
  ASSERT_TRUE(code.has_value()) << "the server waits for its configuration for ever";
  EXPECT_EQ(*code, GameServer::kExitSceneLoadFailed);
  EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 1u);
  bool told = false;
  for (const std::string& line : launcher.logLines())
    told = told || line.find("did not load within 30 s") != std::string::npos;
  EXPECT_TRUE(told) << "the launcher hears why";
}

TEST_F(ServerGuardTest, ALevelNamedWithoutItsScenarioPlaysItsDefaultOne) {
  const testsupport::Deadline deadline;
  testsupport::ChildProcess mirror(MIRROR_BINARY, {"--root", ASSETS_DIR "/mirror"});
  ASSERT_TRUE(mirror.WaitForLine("serving", deadline));
  std::vector<std::string> env = data;
  env.push_back("TARNBY_CONFIG_MIRRORS=" + localstack::ServedAt(mirror));
  auto server = StartServer(env, {"-scene", "TestLevel"});
  EXPECT_TRUE(server->WaitForLine("Serving the game on UDP port", deadline));
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(deadline), 0);
  mirror.Signal(SIGTERM);
  mirror.Wait(deadline);
}

}  // namespace
