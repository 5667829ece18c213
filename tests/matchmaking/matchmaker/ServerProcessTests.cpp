// The matchmaker as the host's launcher: the servers it starts (a stand-in game program that
// pings, logs and obeys or ignores SIGTERM), and its answers on each match's launcher link,
// asked through the game server's own client of the link.

#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "matchmaking/LocalServerAPIRequester.h"
#include "matchmaking/Matchmaking.h"
#include "matchmaking/MatchmakingConfig.h"
#include "platform/core/GameObject.h"
#include "platform/io/NetworkWriter.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/EngineFixture.h"
#include "tools/matchmaker/ChildProcess.h"
#include "tools/matchmaker/MatchmakerServer.h"

using engine::Guid;
using engine::Task;
using Result = MatchConnectionInfo::Result;
using Clock = tools::MatchmakerServer::Clock;

namespace {

namespace fs = std::filesystem;

class SwitchablePlayer : public EmptyPlayerDataConroller {
 public:
  std::string ID() const override { return id; }
  std::string id = "player 1";
};

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A request without a reply, as a task with one.
Task<bool> Finished(Task<void> request) {
  co_await request;
  co_return true;
}

// A folder of its own under /tmp, removed with the fixture.
struct TempFolder {
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "matchmaker-test-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  fs::path path;
};

// The game program the matchmaker is given: the stand-in, its mode chosen by the level, so
// that one matchmaker can start servers that behave differently.
fs::path WriteGameScript(const fs::path& folder) {
  fs::path script = folder / "game.sh";
  std::ofstream(script) << "#!/bin/sh\n"
                           "case \"$*\" in\n"
                           "  *LVL_STUBBORN*) exec '" STANDIN_GAME_PATH
                           "' ignore-term \"$@\" ;;\n"
                           "  *LVL_EXIT*) exec '" STANDIN_GAME_PATH
                           "' exit 3 \"$@\" ;;\n"
                           "  *) exec '" STANDIN_GAME_PATH
                           "' serve \"$@\" ;;\n"
                           "esac\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// Apart from other test programs that pick match ports on this machine.
std::uint16_t FirstMatchPort() { return static_cast<std::uint16_t>(30000 + (getpid() % 1000) * 20); }

class LauncherTest : public testsupport::EngineTest {
 protected:
  explicit LauncherTest(std::string gamePath = {}) {
    tools::MatchmakerOptions options;
    options.firstMatchPort = FirstMatchPort();
    options.maxPlayersPerMatch = 2;
    options.gamePath = gamePath.empty() ? WriteGameScript(_folder.path).string() : gamePath;
    options.logDirectory = (_folder.path / "logs").string();
    options.stopGraceSeconds = kGrace;
    _service = std::make_unique<tools::MatchmakerServer>(options);
    _started = _service->Start();
    _player = engine::GameObject::Create("player")->AddComponent<SwitchablePlayer>();
    auto* config = engine::GameObject::Create("matchmaking")->AddComponent<MatchmakingConfig>();
    config->MatchmakingHost = _service->baseUrl();
  }
  ~LauncherTest() override { _service->Stop(); }

  static constexpr double kGrace = 1.0;

  // Whether the request failed on the link itself, as against a launcher that is gone.
  template <class T>
  bool FailsOnTheLink(Task<T> task) {
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return task.IsCompleted(); }, 0.f));
    if (!task.IsFaulted()) return false;
    try {
      std::rethrow_exception(task.Exception());
    } catch (const LauncherLinkError&) {
      return true;
    } catch (...) {
      return false;
    }
  }
  MatchConnectionInfo Start(const std::string& player, MatchmakingRequest::MatchRequest level) {
    _player->id = player;
    MatchmakingRequest request;
    request.ClientName = player;
    request.SortedMatchRequest = {std::move(level)};
    return AwaitValue(Matchmaking::StartGame(request));
  }
  tools::ServerProcessInfo Server(const MatchConnectionInfo& match) {
    std::optional<tools::ServerProcessInfo> server = _service->Server(match.MatchPublicInfo.MatchPublicID);
    EXPECT_TRUE(server) << "no server for match " << match.MatchPublicInfo.MatchPublicID;
    return server.value_or(tools::ServerProcessInfo{});
  }
  // Waits (a bound for a stuck test, not a timing) until the server has pinged and logged
  // its command line, so that it has its signal handling in place.
  bool WaitUntilUp(const MatchConnectionInfo& match) {
    return StepUntilWorkersFinish(
        [&] {
          tools::ServerProcessInfo server = Server(match);
          return server.pings > 0 && ReadAll(server.logPath).find("server: args:") != std::string::npos;
        },
        0.f);
  }
  bool LogHas(const MatchConnectionInfo& match, const std::string& text) {
    return StepUntilWorkersFinish([&] { return ReadAll(Server(match).logPath).find(text) != std::string::npos; }, 0.f);
  }
  // Polls at the given moment until the match's server has ended.
  bool PollUntilEnded(const MatchConnectionInfo& match, Clock::time_point now) {
    return StepUntilWorkersFinish(
        [&] {
          _service->Poll(now);
          return Server(match).ended.has_value();
        },
        0.f);
  }
  LocalServerAPIRequester Link(const MatchConnectionInfo& match) {
    return LocalServerAPIRequester(Server(match).launcherPort, 5.0);
  }

  TempFolder _folder;
  std::unique_ptr<tools::MatchmakerServer> _service;
  bool _started = false;
  SwitchablePlayer* _player = nullptr;
};

const MatchmakingRequest::MatchRequest kCity{"LVL_CITY", "Boss", "Default", "2"};
const MatchmakingRequest::MatchRequest kStubborn{"LVL_STUBBORN", "", "", ""};
const MatchmakingRequest::MatchRequest kExit{"LVL_EXIT", "", "", ""};

// A UDP port held on the loopback address for the test's length.
struct HeldUdpPort {
  explicit HeldUdpPort(std::uint16_t port) : fd(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    held = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~HeldUdpPort() { close(fd); }
  int fd;
  bool held = false;
};

TEST_F(LauncherTest, EachMatchStartsAServerWithTheServerCommandLine) {
  ASSERT_TRUE(_started);
  HeldUdpPort taken(FirstMatchPort());
  ASSERT_TRUE(taken.held);

  struct Case {
    MatchmakingRequest::MatchRequest level;
    std::string levelOptions;  // after the server id
  };
  const Case cases[] = {
      {kCity, " -scene LVL_CITY -scenario 2 -arrangement Default -gamemode Boss"},
      {{"LVL_SWAMP", "", "", ""}, " -scene LVL_SWAMP"},  // empty fields are no options
  };
  std::vector<tools::ServerProcessInfo> servers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level.Scene);
    MatchConnectionInfo match = Start("player 1", c.level);
    ASSERT_EQ(match.MessageResult, Result::Success | Result::CretedNewMatch);
    ASSERT_TRUE(WaitUntilUp(match));
    tools::ServerProcessInfo server = Server(match);
    EXPECT_GT(server.pid, 0);
    EXPECT_FALSE(server.serverId.IsEmpty());
    EXPECT_NE(server.gamePort, FirstMatchPort()) << "a port in use is skipped";
    EXPECT_EQ(match.MatchPublicInfo.Address.Port, server.gamePort);
    EXPECT_NE(server.launcherPort, 0);
    EXPECT_TRUE(LogHas(match, "server: args: -batchmode -port " + std::to_string(server.gamePort) + " -apiport " +
                                  std::to_string(server.launcherPort) + " -serverid " + server.serverId.ToString() +
                                  c.levelOptions + "\n"));
    servers.push_back(server);
  }
  // Each its own server, id, ports and log.
  EXPECT_NE(servers[0].pid, servers[1].pid);
  EXPECT_NE(servers[0].serverId, servers[1].serverId);
  EXPECT_NE(servers[0].gamePort, servers[1].gamePort);
  EXPECT_NE(servers[0].launcherPort, servers[1].launcherPort);
  EXPECT_NE(servers[0].logPath, servers[1].logPath);
}

TEST_F(LauncherTest, GetClientAndKickClientAnswerFromTheAdmittedPairs) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo first = Start("player 1", kCity);
  MatchConnectionInfo second = Start("player 2", kCity);
  ASSERT_TRUE(second.IsSuccess());
  ASSERT_EQ(second.MatchPublicInfo.MatchPublicID, first.MatchPublicInfo.MatchPublicID);
  LocalServerAPIRequester link = Link(first);
  const Guid server = Server(first).serverId;
  const Guid key1 = *Guid::Parse(first.ClientInfo.AccessKey);
  const Guid key2 = *Guid::Parse(second.ClientInfo.AccessKey);

  struct Case {
    const char* name;
    Guid server;
    std::string client;
    Guid key;
    GameClientInfo answer;
  };
  const Case cases[] = {
      {"an admitted pair", server, "player 1", key1, first.ClientInfo},
      {"the other admitted pair", server, "player 2", key2, second.ClientInfo},
      {"another player's key", server, "player 1", key2, {Guid{}.ToString(), ""}},
      {"a player never admitted", server, "player 9", key1, {Guid{}.ToString(), ""}},
      {"another server's id", Guid{}, "player 1", key1, {Guid{}.ToString(), ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AwaitValue(link.GetClient(c.server, c.client, c.key)), c.answer);
  }

  // A verified player that left is forgotten, and its place in the match is free.
  EXPECT_FALSE(AwaitValue(link.KickClient(server, "player 2", key1)));
  EXPECT_FALSE(AwaitValue(link.KickClient(Guid{}, "player 2", key2)));
  EXPECT_TRUE(AwaitValue(link.KickClient(server, "player 2", key2)));
  EXPECT_FALSE(AwaitValue(link.KickClient(server, "player 2", key2)));
  EXPECT_EQ(AwaitValue(link.GetClient(server, "player 2", key2)), (GameClientInfo{Guid{}.ToString(), ""}));
  EXPECT_EQ(AwaitValue(link.GetClient(server, "player 1", key1)), first.ClientInfo);
  MatchConnectionInfo third = Start("player 3", kCity);
  EXPECT_EQ(third.MessageResult, Result::Success | Result::JoinedTheMatch);
  ASSERT_EQ(third.MatchPublicInfo.LobbyInfo.Players.size(), 2u);
  EXPECT_EQ(third.MatchPublicInfo.LobbyInfo.Players[1].PublicID, "player 3");
  EXPECT_EQ(AwaitValue(link.GetClient(server, "player 3", *Guid::Parse(third.ClientInfo.AccessKey))), third.ClientInfo);
}

TEST_F(LauncherTest, WavesPingsAndLogLinesOfTheMatchsOwnServerAreRecorded) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo match = Start("player 1", kCity);
  ASSERT_TRUE(WaitUntilUp(match));
  LocalServerAPIRequester link = Link(match);
  const Guid server = Server(match).serverId;

  EXPECT_FALSE(AwaitValue(link.ServerRemainingWaves(Guid{}, 9)));
  EXPECT_FALSE(Server(match).remainingWaves);
  EXPECT_TRUE(AwaitValue(link.ServerRemainingWaves(server, 7)));
  EXPECT_EQ(Server(match).remainingWaves, 7);

  int pings = Server(match).pings;
  EXPECT_TRUE(AwaitValue(Finished(link.PingLaucnher(Guid{}))));
  EXPECT_TRUE(AwaitValue(Finished(link.PingLaucnher(server))));
  EXPECT_TRUE(StepUntilWorkersFinish([&] { return Server(match).pings == pings + 1; }, 0.f));
  EXPECT_TRUE(LogHas(match, "PingLaucnher for server 00000000-0000-0000-0000-000000000000, which is not this match's"));

  EXPECT_TRUE(AwaitValue(Finished(link.WriteMessage("Error: a line from the server\n  at its stack"))));
  EXPECT_TRUE(LogHas(match, "server: Error: a line from the server\n  at its stack\n"));
  EXPECT_TRUE(LogHas(match, "remaining waves 7\n"));
}

TEST_F(LauncherTest, ACutShortRequestIsLoggedAndHarmsNoOther) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo match = Start("player 1", kCity);
  const Guid server = Server(match).serverId;
  // GetClient's server id alone: the launcher's read meets the end of the connection.
  EXPECT_TRUE(AwaitValue(
      Finished(LauncherProvider::Request("127.0.0.1", Server(match).launcherPort, LauncherProviderMessages::GetClient,
                                         [&](engine::NetworkWriter& w) { w.WriteGuid(server); }))));
  EXPECT_TRUE(StepUntilWorkersFinish([&] { return logs().Has(engine::LogType::Warning, "tag 11 failed"); }, 0.f));
  EXPECT_EQ(AwaitValue(Link(match).GetClient(server, "player 1", *Guid::Parse(match.ClientInfo.AccessKey))),
            match.ClientInfo);
}

TEST_F(LauncherTest, AStoppedMatchAdmitsNobodyMore) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo match = Start("player 1", kCity);
  LocalServerAPIRequester link = Link(match);
  EXPECT_FALSE(AwaitValue(link.ServerStopMatch(Guid{})));
  EXPECT_FALSE(Server(match).stoppedMatch);
  EXPECT_TRUE(AwaitValue(link.ServerStopMatch(Server(match).serverId)));
  EXPECT_TRUE(Server(match).stoppedMatch);

  std::optional<MatchLobbyInfo> lobby = AwaitValue(Matchmaking::LobbyState(1.f, true));
  ASSERT_TRUE(lobby);
  EXPECT_EQ(lobby->State, MatchLobbyInfo::Close) << "a closed lobby stays closed";
  _player->id = "player 2";
  EXPECT_EQ(AwaitValue(Matchmaking::JoinGame(*Guid::Parse(match.MatchPublicInfo.MatchPublicID))).MessageResult,
            Result::NotFoundMatch);
  MatchConnectionInfo next = Start("player 2", kCity);
  EXPECT_EQ(next.MessageResult, Result::Success | Result::CretedNewMatch);
  EXPECT_NE(next.MatchPublicInfo.MatchPublicID, match.MatchPublicInfo.MatchPublicID);
}

TEST_F(LauncherTest, AServerThatEndsClosesItsMatchAndItsLauncherLink) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo match = Start("player 1", kExit);
  ASSERT_TRUE(match.IsSuccess());
  std::uint16_t launcherPort = Server(match).launcherPort;
  ASSERT_TRUE(PollUntilEnded(match, Clock::now()));
  EXPECT_EQ(Server(match).ended, (tools::ExitStatus{false, 3}));
  EXPECT_EQ(_service->runningServers(), 0u);
  EXPECT_TRUE(LogHas(match, "exited with code 3\n"));

  std::optional<MatchLobbyInfo> lobby = AwaitValue(Matchmaking::LobbyState(0.5f, false));
  ASSERT_TRUE(lobby);
  EXPECT_EQ(lobby->State, MatchLobbyInfo::Close);
  EXPECT_TRUE(FailsOnTheLink(LocalServerAPIRequester(launcherPort, 5.0).ServerStopMatch(Server(match).serverId)))
      << "nothing answers on the ended server's launcher port";
  EXPECT_EQ(Start("player 2", kExit).MessageResult, Result::Success | Result::CretedNewMatch);
}

TEST_F(LauncherTest, ServersAreTerminatedThenKilledAfterTheGracePeriod) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo obedient = Start("player 1", kCity);
  MatchConnectionInfo stubborn = Start("player 2", kStubborn);
  ASSERT_TRUE(WaitUntilUp(obedient));
  ASSERT_TRUE(WaitUntilUp(stubborn));

  const Clock::time_point t0 = Clock::now();
  const auto grace = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kGrace));
  const Clock::time_point beforeGrace = t0 + grace - std::chrono::milliseconds(1);
  _service->TerminateServers(t0);
  ASSERT_TRUE(PollUntilEnded(obedient, beforeGrace));
  EXPECT_EQ(Server(obedient).ended, (tools::ExitStatus{false, 0}));
  EXPECT_TRUE(LogHas(obedient, "server: terminated\n")) << "it ended by its own SIGTERM handling";
  for (int i = 0; i < 20; ++i) _service->Poll(beforeGrace);
  EXPECT_FALSE(Server(stubborn).ended) << "no SIGKILL before the grace period is over";
  EXPECT_EQ(_service->runningServers(), 1u);

  ASSERT_TRUE(PollUntilEnded(stubborn, t0 + grace));
  EXPECT_EQ(Server(stubborn).ended, (tools::ExitStatus{true, SIGKILL}));
  EXPECT_TRUE(LogHas(stubborn, "SIGKILL sent"));
  EXPECT_EQ(AwaitValue(Matchmaking::JoinGame(*Guid::Parse(stubborn.MatchPublicInfo.MatchPublicID))).MessageResult,
            Result::NotFoundMatch);
}

TEST_F(LauncherTest, StoppingEndsEveryServerItStarted) {
  ASSERT_TRUE(_started);
  std::vector<MatchConnectionInfo> matches = {Start("player 1", kCity), Start("player 2", kStubborn)};
  for (const auto& match : matches) ASSERT_TRUE(WaitUntilUp(match));
  _service->Stop();
  EXPECT_EQ(_service->runningServers(), 0u);
  EXPECT_EQ(Server(matches[0]).ended, (tools::ExitStatus{false, 0}));
  EXPECT_EQ(Server(matches[1]).ended, (tools::ExitStatus{true, SIGKILL}));
  for (const auto& match : matches) EXPECT_NE(kill(Server(match).pid, 0), 0);
  EXPECT_EQ(Start("player 3", kCity).MessageResult, Result::ServerNotFound) << "it serves no more requests";
}

class UnstartableGameTest : public LauncherTest {
 protected:
  static std::string BrokenScript(const fs::path& folder) {
    fs::path script = folder / "broken.sh";
    std::ofstream(script) << "#!/no/such/interpreter\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  UnstartableGameTest() : LauncherTest(BrokenScript(TempFolderPath())) {}
  static fs::path TempFolderPath() {
    static TempFolder folder;
    return folder.path;
  }
};

TEST_F(UnstartableGameTest, AServerThatCannotStartIsAFailedMatchCreation) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo match = Start("player 1", kCity);
  EXPECT_EQ(match.MessageResult, Result::CreateMatchError);
  EXPECT_EQ(_service->matchCount(), 0u);
  EXPECT_EQ(_service->runningServers(), 0u);
}

TEST(MatchmakerStart, AGameProgramThatCannotRunRefusesTheStart) {
  TempFolder folder;
  fs::path notExecutable = folder.path / "game";
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  for (const fs::path& path : {notExecutable, folder.path / "missing"}) {
    SCOPED_TRACE(path.string());
    tools::MatchmakerServer service({.gamePath = path.string(), .logDirectory = (folder.path / "logs").string()});
    EXPECT_FALSE(service.Start());
  }
}

// The program itself: a signal to it ends the servers it started.
class MatchmakerProgramTest : public testsupport::EngineTest, public ::testing::WithParamInterface<int> {};

std::uint16_t FreeTcpPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<const sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

TEST_P(MatchmakerProgramTest, ASignalEndsTheServersItStarted) {
  TempFolder folder;
  fs::path logs = folder.path / "logs";
  std::uint16_t port = FreeTcpPort();
  std::string error;
  std::optional<pid_t> matchmaker = tools::StartProcess(
      MATCHMAKER_PATH,
      {"--port", std::to_string(port), "--first-match-port", std::to_string(FirstMatchPort() + 10), "--game",
       WriteGameScript(folder.path).string(), "--log-dir", logs.string(), "--stop-grace", "5"},
      &error);
  ASSERT_TRUE(matchmaker) << error;
  // Ends the matchmaker, our own child, if the test stops early: SIGTERM first, so that it
  // ends its servers too, and SIGKILL if it has not ended after its grace period and more.
  struct Reaper {
    pid_t pid;
    bool done = false;
    ~Reaper() {
      if (done) return;
      kill(pid, SIGTERM);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
      bool reaped = false;
      while (!(reaped = tools::ReapIfEnded(pid).has_value()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
      if (!reaped) {
        kill(pid, SIGKILL);
        tools::WaitForEnd(pid);
      }
    }
  } reaper{*matchmaker};

  engine::GameObject::Create("player")->AddComponent<SwitchablePlayer>();
  auto* config = engine::GameObject::Create("matchmaking")->AddComponent<MatchmakingConfig>();
  config->MatchmakingHost = "http://127.0.0.1:" + std::to_string(port) + "/";
  MatchConnectionInfo match;
  ASSERT_TRUE(StepUntilWorkersFinish(
      [&] {
        if (match.IsSuccess()) return true;
        Task<MatchConnectionInfo> start = Matchmaking::StartGame(std::vector<std::string>{"LVL_CITY"});
        StepUntilWorkersFinish([&] { return start.IsCompleted(); }, 0.f);
        if (start.IsCompleted() && !start.IsFaulted()) match = start.Result();
        return match.IsSuccess();
      },
      0.f));

  // The server's pid from the match's log, once the server is up.
  pid_t server = 0;
  ASSERT_TRUE(StepUntilWorkersFinish(
      [&] {
        if (server > 0) return true;
        std::error_code none;
        if (!fs::is_directory(logs, none)) return false;
        for (const auto& entry : fs::directory_iterator(logs)) {
          std::string text = ReadAll(entry.path());
          std::size_t started = text.find("started ");
          if (started == std::string::npos || text.find("ping") == std::string::npos) continue;
          server = std::stoi(text.substr(started + 8));
          return true;
        }
        return false;
      },
      0.f));
  ASSERT_GT(server, 0);

  ASSERT_EQ(kill(*matchmaker, GetParam()), 0);
  tools::ExitStatus ended = tools::WaitForEnd(*matchmaker);
  reaper.done = true;
  EXPECT_EQ(ended, (tools::ExitStatus{false, 0}));
  errno = 0;
  EXPECT_NE(kill(server, 0), 0) << "the server outlived its matchmaker";
  EXPECT_EQ(errno, ESRCH);
  bool terminated = false;
  for (const auto& entry : fs::directory_iterator(logs)) {
    terminated |= ReadAll(entry.path()).find("server: terminated\n") != std::string::npos;
  }
  EXPECT_TRUE(terminated) << "the server was ended by SIGTERM, within the grace period";
}

INSTANTIATE_TEST_SUITE_P(Signals, MatchmakerProgramTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

}  // namespace
