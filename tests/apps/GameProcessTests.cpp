// The program as an operator starts it: headless, ended by a signal; and as the client, ended
// by a signal while a request is in flight. The server as its launcher sees it: exit codes,
// the end of the match on SIGTERM, a refused option, a level that cannot load.

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "server/MatchServerScene.h"
#include "server/MatchmakingPlayerConroller.h"
#include "tests/apps/ServerProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFiles.h"

namespace {

using namespace std::chrono_literals;
using serverprocess::FreeUdpPort;
using serverprocess::GameEnv;

// A mirror on this machine that takes connections (the system completes them while they wait
// to be accepted) and never answers.
class SilentMirror {
 public:
  SilentMirror() {
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (_socket < 0 || ::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_socket, 16) != 0 || ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      Close(_socket);
      return;
    }
    _port = ntohs(address.sin_port);
  }
  ~SilentMirror() {
    for (int& connection : _connections) Close(connection);
    Close(_socket);
  }
  SilentMirror(const SilentMirror&) = delete;
  SilentMirror& operator=(const SilentMirror&) = delete;

  bool listening() const { return _socket >= 0; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(_port) + "/configs/"; }
  // True once a request has connected; it is kept open and never answered.
  bool WaitForRequest(std::chrono::milliseconds timeout) {
    pollfd waiting{_socket, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(timeout.count())) != 1) return false;
    int connection = ::accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    _connections.push_back(connection);
    return true;
  }

 private:
  static void Close(int& socket) {
    if (socket >= 0) ::close(socket);
    socket = -1;
  }
  int _socket = -1;
  int _port = 0;
  std::vector<int> _connections;
};

// A launcher on this machine that keeps the tag byte of every connection and answers the end
// of a match with true, or, stalled, takes connections and never answers.
class TagLauncher {
 public:
  explicit TagLauncher(bool stalled = false) : _stalled(stalled) {
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(_socket, 16);
    ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { Serve(); });
  }
  ~TagLauncher() {
    _stop = true;
    _thread.join();
    for (int connection : _held) ::close(connection);
    ::close(_socket);
  }
  TagLauncher(const TagLauncher&) = delete;
  TagLauncher& operator=(const TagLauncher&) = delete;

  int port() const { return _port; }
  int count(std::uint8_t tag) {
    std::lock_guard lock(_mutex);
    return static_cast<int>(std::count(_tags.begin(), _tags.end(), tag));
  }

 private:
  void Serve() {
    while (!_stop) {
      pollfd waiting{_socket, POLLIN, 0};
      if (::poll(&waiting, 1, 50) != 1) continue;
      int connection = ::accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      if (_stalled) {
        _held.push_back(connection);
        continue;
      }
      std::uint8_t request[64];
      pollfd readable{connection, POLLIN, 0};
      ssize_t got = ::poll(&readable, 1, 2000) == 1 ? ::recv(connection, request, sizeof request, 0) : 0;
      if (got > 0) {
        {
          std::lock_guard lock(_mutex);
          _tags.push_back(request[0]);
        }
        if (request[0] == kStopMatch) {
          std::uint8_t yes = 1;
          ::send(connection, &yes, 1, MSG_NOSIGNAL);
        }
        // GetClient: tag, server id, the id as a short string, the key; the reply is the key and the id.
        constexpr ssize_t kIdStart = 17;
        if (request[0] == kGetClient && got > kIdStart && request[kIdStart] < 0x80 &&
            got >= kIdStart + 1 + request[kIdStart] + 16) {
          const std::uint8_t* id = request + kIdStart;
          std::vector<std::uint8_t> reply(id + 1 + id[0], id + 1 + id[0] + 16);
          reply.insert(reply.end(), id, id + 1 + id[0]);
          ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
      }
      ::close(connection);
    }
  }

  bool _stalled;
  int _socket = -1;
  int _port = 0;
  std::atomic<bool> _stop{false};
  std::mutex _mutex;
  std::vector<std::uint8_t> _tags;
  std::vector<int> _held;
  std::thread _thread;

 public:
  static constexpr std::uint8_t kStopMatch = 13;
  static constexpr std::uint8_t kGetClient = 11;
};

struct SignalCase {
  const char* name;
  int signal;
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class GameProcessTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(GameProcessTest, BatchModeRunsUntilASignalAndQuitsCleanly) {
  const testsupport::Deadline deadline;
  GameEnv env("game");
  TagLauncher launcher;
  testsupport::ChildProcess game(GAME_BINARY,
                                 {"-batchmode", "-port", std::to_string(FreeUdpPort()), "-apiport",
                                  std::to_string(launcher.port()), "-serverid", "00112233-4455-6677-8899-aabbccddeeff"},
                                 env);
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForLine("Serving the game on UDP port", deadline));
  game.Signal(GetParam().signal);
  auto code = game.Wait(deadline);
  ASSERT_TRUE(code.has_value()) << "the game did not quit after the signal";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(launcher.count(TagLauncher::kStopMatch), 1) << "the launcher hears that the match stopped";
}

// The client's first step asks its configuration mirrors at once; with the only one never
// answering, that request is in flight (for up to its 100 s time-out) when the signal comes.
TEST_P(GameProcessTest, AClientWithARequestInFlightQuitsCleanly) {
  const testsupport::Deadline deadline;
  SilentMirror mirror;
  ASSERT_TRUE(mirror.listening());
  GameEnv env("client");
  std::vector<std::string> variables = env;
  variables.push_back("TARNBY_CONFIG_MIRRORS=" + mirror.baseUrl());
  testsupport::ChildProcess game(GAME_BINARY, {}, variables);
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForLine("Starting as client", deadline));
  ASSERT_TRUE(mirror.WaitForRequest(deadline.left()));
  game.Signal(GetParam().signal);
  // Far below the request's own time-out, however loaded the machine: only a quit that gives
  // the request up ends in time.
  auto code = game.Wait(testsupport::Deadline(60s));
  ASSERT_TRUE(code.has_value()) << "the client did not quit after the signal";
  EXPECT_EQ(*code, 0);
}

// A launcher that takes the connection and never answers holds the end of the match only for
// the link's time-out; the server still exits 0.
TEST(GameServerProcessTest, SigtermWithAStalledLauncherStillExitsZero) {
  const testsupport::Deadline deadline;
  TagLauncher launcher(/*stalled=*/true);
  GameEnv env("stalled");
  testsupport::ChildProcess game(
      GAME_BINARY, {"-batchmode", "-port", std::to_string(FreeUdpPort()), "-apiport", std::to_string(launcher.port())},
      env);
  ASSERT_TRUE(game.WaitForLine("Serving the game on UDP port", deadline));
  game.Signal(SIGTERM);
  auto code = game.Wait(deadline);
  ASSERT_TRUE(code.has_value()) << "the server did not quit with its launcher stalled";
  EXPECT_EQ(*code, 0);
}

// "-server" grants through the backend: without its key file beside the data folder the
// server says where it looked, tells its launcher and exits with its own code.
TEST(GameServerProcessTest, WithoutItsKeyFileAServerStartedWithServerExitsFive) {
  const testsupport::Deadline deadline;
  testsupport::TempFolder folder("no-key");
  std::filesystem::create_directory_symlink(ASSETS_DIR, folder.path() / "assets");
  TagLauncher launcher;
  testsupport::ChildProcess game(
      GAME_BINARY,
      {"-server", "-port", std::to_string(FreeUdpPort()), "-apiport", std::to_string(launcher.port()), "-serverid",
       "00112233-4455-6677-8899-aabbccddeeff", "-scene", "TestLevel"},
      {"TARNBY_DATA_DIR=" + (folder.path() / "data").string(),
       "TARNBY_ASSETS_DIR=" + (folder.path() / "assets").string()});
  auto code = game.Wait(deadline);
  ASSERT_TRUE(code.has_value()) << game.Said();
  EXPECT_EQ(*code, 5) << game.Said();
  const std::string path = (folder.path() / "Playfab.cfg").string();
  EXPECT_NE(game.Said().find("NotFileExists " + path), std::string::npos) << game.Said();
  EXPECT_NE(game.Said().find("The server cannot grant rewards"), std::string::npos) << game.Said();
  EXPECT_EQ(game.Said().find("Serving the game on UDP port"), std::string::npos) << "the level is not played";
  EXPECT_EQ(launcher.count(TagLauncher::kStopMatch), 1);
}

TEST(GameServerProcessTest, OptionsItCannotUseEndItWithExitCodeTwo) {
  const testsupport::Deadline deadline;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {"a game port that is no number", {"-batchmode", "-port", "ten"}, "-port \"ten\" is no port"},
      {"a server id that is no GUID", {"-server", "-serverid", "abc"}, "-serverid \"abc\" is no GUID"},
      {"a launcher port standing last", {"-batchmode", "-apiport"}, "-apiport has no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameEnv env("options");
    testsupport::ChildProcess game(GAME_BINARY, c.args, env);
    EXPECT_TRUE(game.WaitForLine(c.line, deadline));
    EXPECT_EQ(game.Wait(deadline), 2);
  }
}

TEST(GameServerProcessTest, ALevelThatCannotLoadTellsTheLauncherAndExitsWithThree) {
  const testsupport::Deadline deadline;
  TagLauncher launcher;
  GameEnv env("scene");
  testsupport::ChildProcess game(GAME_BINARY,
                                 {"-batchmode", "-port", std::to_string(FreeUdpPort()), "-apiport",
                                  std::to_string(launcher.port()), "-scene", "Nowhere"},
                                 env);
  EXPECT_EQ(game.Wait(deadline), 3);
  EXPECT_EQ(launcher.count(TagLauncher::kStopMatch), 1);
  EXPECT_GE(launcher.count(2), 1) << "the failure goes to the launcher's log";
}

TEST(GameServerProcessTest, AGamePortThatIsTakenTellsTheLauncherAndExitsWithFour) {
  const testsupport::Deadline deadline;
  // Held for the whole test, on every address, as another server would hold it.
  int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  TagLauncher launcher;
  GameEnv env("taken");
  testsupport::ChildProcess game(
      GAME_BINARY,
      {"-batchmode", "-port", std::to_string(ntohs(address.sin_port)), "-apiport", std::to_string(launcher.port())},
      env);
  EXPECT_EQ(game.Wait(deadline), 4);
  EXPECT_EQ(launcher.count(TagLauncher::kStopMatch), 1);
  ::close(holder);
}

// One player joins over ENet, the server checks it with the launcher, then SIGTERM comes in the
// middle of the match. The client runs here on an engine of the real clock, as ENet keeps time
// by the engine's.
class TestPlayer : public IMatchPlayerServices {
 public:
  void CreateInServer(const std::string&, engine::NetworkIdentity*, const std::string&, const std::string&,
                      PremiumStatus) override {}
  engine::Task<AnnouncedPlayer> LocalPlayer() override { return engine::FromResult(AnnouncedPlayer{.id = "p1"}); }
  engine::Task<void> LeaveAfterKick() override { return engine::CompletedTask(); }
};

TEST(GameServerProcessTest, SigtermWithAVerifiedPlayerMidMatchStopsTheMatchAndExitsZero) {
  const testsupport::Deadline deadline;
  TagLauncher launcher;
  GameEnv env("match");
  int port = FreeUdpPort();
  testsupport::ChildProcess game(GAME_BINARY,
                                 {"-batchmode", "-port", std::to_string(port), "-apiport",
                                  std::to_string(launcher.port()), "-serverid", "00112233-4455-6677-8899-aabbccddeeff"},
                                 env);
  ASSERT_TRUE(game.WaitForLine("Serving the game on UDP port", deadline));

  engine::Engine engine;
  IMatchPlayerServices::Set(std::make_shared<TestPlayer>());
  engine::GameObject* player = MatchServerScene::PlayerTemplate();  // as the server makes it
  auto* client = engine::GameObject::Create("client")->AddComponent<engine::NetworkManager>();
  client->playerTemplate = player;
  client->networkAddress = "127.0.0.1";
  client->networkPort = static_cast<std::uint16_t>(port);
  MatchConnectionInfo info;  // filled in, not made whole, which an optimised build takes for fields left unset
  info.ClientInfo = {.AccessKey = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", .ClientID = "p1"};
  MatchmakingPlayerConroller::ClientSideInfo = std::move(info);
  ASSERT_NE(client->StartClient(), nullptr);
  // The server's word that the launcher confirmed the player; the client keeps stepping meanwhile.
  bool verified = false;
  while (!verified && !deadline.passed()) {
    for (int i = 0; i < 20; ++i) engine.Step();
    verified = game.WaitForLine("Player p1 verified on", testsupport::Deadline(5ms));
  }
  ASSERT_TRUE(verified);
  ASSERT_NE(client->client(), nullptr);
  EXPECT_TRUE(client->client()->isConnected());
  EXPECT_EQ(launcher.count(TagLauncher::kGetClient), 1);

  game.Signal(SIGTERM);
  auto code = game.Wait(deadline);
  ASSERT_TRUE(code.has_value()) << "the server did not quit mid-match";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(launcher.count(TagLauncher::kStopMatch), 1);
  client->StopClient();
  IMatchPlayerServices::Set(nullptr);
  MatchmakingPlayerConroller::ResetForTests();
}

INSTANTIATE_TEST_SUITE_P(Signals, GameProcessTest,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
