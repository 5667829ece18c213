// The matchmaker as the host's launcher: the servers it starts (a stand-in game program that
// pings, logs and obeys or ignores SIGTERM), and its answers on each match's launcher link,
// asked through the game server's own client of the link.

#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "matchmaking/Matchmaking.h"
#include "matchmaking/MatchmakingConfig.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/io/HttpClient.h"
#include "platform/io/NetworkWriter.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "server/LocalServerAPIRequester.h"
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
                           "  *LVL_ENDS*) exec '" STANDIN_GAME_PATH
                           "' ends 3 \"$@\" ;;\n"
                           "  *LVL_QUIET*) exec '" STANDIN_GAME_PATH
                           "' quiet \"$@\" ;;\n"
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
  using Adjust = std::function<void(tools::MatchmakerOptions&)>;
  explicit LauncherTest(const Adjust& adjust = {}) {
    tools::MatchmakerOptions options;
    options.firstMatchPort = FirstMatchPort();
    options.maxPlayersPerMatch = 2;
    options.gamePath = WriteGameScript(_folder.path).string();
    options.logDirectory = (_folder.path / "logs").string();
    options.stopGraceSeconds = kGrace;
    if (adjust) adjust(options);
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
const MatchmakingRequest::MatchRequest kEnds{"LVL_ENDS", "", "", ""};
const MatchmakingRequest::MatchRequest kQuiet{"LVL_QUIET", "", "", ""};
const MatchmakingRequest::MatchRequest kSwamp{"LVL_SWAMP", "", "", ""};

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
  // The player has reached the server: nobody is on the way.
  ASSERT_EQ(AwaitValue(link.GetClient(Server(match).serverId, "player 1", *Guid::Parse(match.ClientInfo.AccessKey))),
            match.ClientInfo);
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

// A player who left a match others still play and asks again before the server has said so is
// let back in, once: under a new key, which the old connection's departure cannot revoke, and
// the server's first stop is refused while that player is on the way.
TEST_F(LauncherTest, APlayerComingBackIsKeptAgainstItsOldConnectionsDeparture) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo first = Start("player 1", kCity);
  ASSERT_TRUE(first.IsSuccess());
  MatchConnectionInfo mate = Start("player 2", kCity);
  ASSERT_EQ(mate.MatchPublicInfo.MatchPublicID, first.MatchPublicInfo.MatchPublicID);
  LocalServerAPIRequester link = Link(first);
  const Guid server = Server(first).serverId;
  const Guid oldKey = *Guid::Parse(first.ClientInfo.AccessKey);
  const Guid mateKey = *Guid::Parse(mate.ClientInfo.AccessKey);
  // Asking again before the server checked the admission keeps it as it is.
  MatchConnectionInfo retried = Start("player 1", kCity);
  EXPECT_EQ(retried.MessageResult, Result::Success | Result::JoinedTheMatch);
  EXPECT_EQ(retried.ClientInfo, first.ClientInfo);
  ASSERT_EQ(AwaitValue(link.GetClient(server, "player 1", oldKey)), first.ClientInfo);
  ASSERT_EQ(AwaitValue(link.GetClient(server, "player 2", mateKey)), mate.ClientInfo);

  // Once it checked it, asking again is a return (the old connection left; the server has not
  // told its departure yet).
  MatchConnectionInfo back = Start("player 1", kCity);
  ASSERT_EQ(back.MessageResult, Result::Success | Result::JoinedTheMatch);
  EXPECT_EQ(back.MatchPublicInfo.MatchPublicID, first.MatchPublicInfo.MatchPublicID);
  const Guid newKey = *Guid::Parse(back.ClientInfo.AccessKey);
  EXPECT_NE(newKey, oldKey);
  EXPECT_EQ(AwaitValue(link.GetClient(server, "player 1", oldKey)), (GameClientInfo{Guid{}.ToString(), ""}))
      << "the old key lets in nobody more";

  // The old connection's departure, then the mate's and the emptied server's stop: neither
  // throws the returning player out.
  EXPECT_FALSE(AwaitValue(link.KickClient(server, "player 1", oldKey)));
  EXPECT_TRUE(AwaitValue(link.KickClient(server, "player 2", mateKey)));
  EXPECT_FALSE(AwaitValue(link.ServerStopMatch(server)));
  EXPECT_FALSE(Server(first).stoppedMatch);
  EXPECT_TRUE(LogHas(first, "ServerStopMatch refused: player 1 is admitted and on the way\n"));
  // Kept for that player alone: its server may still end it, so nobody new is let in.
  MatchConnectionInfo other = Start("player 3", kCity);
  EXPECT_EQ(other.MessageResult, Result::Success | Result::CretedNewMatch);
  _player->id = "player 4";
  EXPECT_EQ(AwaitValue(Matchmaking::JoinGame(*Guid::Parse(first.MatchPublicInfo.MatchPublicID))).MessageResult,
            Result::NotFoundMatch);
  EXPECT_EQ(AwaitValue(link.GetClient(server, "player 1", newKey)), back.ClientInfo);

  // A later stop is taken, and the match admits nobody more.
  EXPECT_TRUE(AwaitValue(link.ServerStopMatch(server)));
  EXPECT_TRUE(Server(first).stoppedMatch);
  EXPECT_NE(Start("player 1", kCity).MatchPublicInfo.MatchPublicID, first.MatchPublicInfo.MatchPublicID);
}

// The only player of a match coming back is given another match: its server ends the one it
// left as soon as it sees the old connection go. A match whose last player left takes nobody.
TEST_F(LauncherTest, AMatchItsOnlyOrLastPlayerLeftTakesNobodyMore) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo alone = Start("player 1", kCity);
  ASSERT_TRUE(alone.IsSuccess());
  ASSERT_EQ(
      AwaitValue(Link(alone).GetClient(Server(alone).serverId, "player 1", *Guid::Parse(alone.ClientInfo.AccessKey))),
      alone.ClientInfo);
  MatchConnectionInfo again = Start("player 1", kCity);
  EXPECT_EQ(again.MessageResult, Result::Success | Result::CretedNewMatch);
  EXPECT_NE(again.MatchPublicInfo.MatchPublicID, alone.MatchPublicInfo.MatchPublicID);
  EXPECT_TRUE(LogHas(alone, "takes nobody new: player 1, its only player, asked again\n"));

  LocalServerAPIRequester link = Link(again);
  const Guid key = *Guid::Parse(again.ClientInfo.AccessKey);
  ASSERT_EQ(AwaitValue(link.GetClient(Server(again).serverId, "player 1", key)), again.ClientInfo);
  EXPECT_TRUE(AwaitValue(link.KickClient(Server(again).serverId, "player 1", key)));
  EXPECT_TRUE(LogHas(again, "takes nobody new: its last player left\n"));
  EXPECT_NE(Start("player 2", kCity).MatchPublicInfo.MatchPublicID, again.MatchPublicInfo.MatchPublicID);
}

TEST_F(LauncherTest, AServerThatEndsClosesItsMatchAndItsLauncherLink) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo match = Start("player 1", kEnds);
  ASSERT_TRUE(match.IsSuccess());
  std::uint16_t launcherPort = Server(match).launcherPort;
  ASSERT_EQ(kill(Server(match).pid, SIGUSR1), 0);  // its match is over
  ASSERT_TRUE(PollUntilEnded(match, Clock::now()));
  EXPECT_EQ(Server(match).ended, (tools::ExitStatus{false, 3}));
  EXPECT_EQ(_service->runningServers(), 0u);
  EXPECT_TRUE(LogHas(match, "exited with code 3\n"));

  std::optional<MatchLobbyInfo> lobby = AwaitValue(Matchmaking::LobbyState(0.5f, false));
  ASSERT_TRUE(lobby);
  EXPECT_EQ(lobby->State, MatchLobbyInfo::Close);
  EXPECT_TRUE(FailsOnTheLink(LocalServerAPIRequester(launcherPort, 5.0).ServerStopMatch(Server(match).serverId)))
      << "nothing answers on the ended server's launcher port";
  EXPECT_EQ(Start("player 2", kEnds).MessageResult, Result::Success | Result::CretedNewMatch);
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

TEST_F(LauncherTest, AServerThatEndsBeforeItServesMakesTheReplyAnError) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo match = Start("player 1", kExit);
  EXPECT_EQ(match.MessageResult, Result::CreateMatchError);
  EXPECT_NE(match.TextMessage.find("exited with code 3 before it served"), std::string::npos) << match.TextMessage;
  EXPECT_EQ(_service->runningServers(), 0u);
  EXPECT_EQ(_service->matchCount(), 1u);
  // Its match is closed: the next player is not put into it.
  EXPECT_EQ(Start("player 2", kExit).MessageResult, Result::CreateMatchError);
  EXPECT_EQ(_service->matchCount(), 2u);
}

// A player is verified on one server; nobody comes to the other, which the matchmaker ends once
// the join time is over (its Poll is given the moment), as it would otherwise wait for good.
TEST_F(LauncherTest, AServerNobodyJoinsIsEndedAfterTheJoinTime) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo joined = Start("player 1", kCity);
  MatchConnectionInfo idle = Start("player 2", kSwamp);
  ASSERT_TRUE(WaitUntilUp(joined));
  ASSERT_TRUE(WaitUntilUp(idle));
  EXPECT_EQ(AwaitValue(
                Link(joined).GetClient(Server(joined).serverId, "player 1", *Guid::Parse(joined.ClientInfo.AccessKey))),
            joined.ClientInfo);
  // A pair that was not admitted is no player joining.
  EXPECT_EQ(
      AwaitValue(Link(idle).GetClient(Server(idle).serverId, "player 9", *Guid::Parse(idle.ClientInfo.AccessKey))),
      (GameClientInfo{Guid{}.ToString(), ""}));

  const auto joinTime = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(tools::MatchmakerOptions{}.joinSeconds));
  _service->Poll(Clock::now());
  EXPECT_EQ(ReadAll(Server(idle).logPath).find("SIGTERM"), std::string::npos) << "ended before the join time";
  ASSERT_TRUE(PollUntilEnded(idle, Clock::now() + joinTime));
  EXPECT_EQ(Server(idle).ended, (tools::ExitStatus{false, 0}));
  EXPECT_TRUE(LogHas(idle, "match closed: no player joined within 120 s"));
  EXPECT_TRUE(LogHas(idle, "server: terminated\n"));
  EXPECT_FALSE(Server(joined).ended);
  EXPECT_EQ(_service->runningServers(), 1u);
  _player->id = "player 3";
  EXPECT_EQ(AwaitValue(Matchmaking::JoinGame(*Guid::Parse(idle.MatchPublicInfo.MatchPublicID))).MessageResult,
            Result::NotFoundMatch);
}

// A scene, game mode, arrangement, scenario or party beginning with "-" would be an option on
// the server's command line (a scene "-batchmode", a scenario "-port"): refused before any match.
TEST_F(LauncherTest, NamesThatWouldReadAsServerOptionsAreRefused) {
  ASSERT_TRUE(_started);
  auto posted = [](MatchmakingRequest::MatchRequest level) {
    MatchmakingRequest request;
    request.SortedMatchRequest = {std::move(level)};
    return ToJson(request);
  };
  struct Case {
    const char* name;
    std::string path;  // after the player id
    std::string body;  // POST when not empty
    const char* named;
  };
  const Case cases[] = {
      {"a scene", "/startgame?s=-batchmode", "", "the scene \"-batchmode\""},
      {"a later scene", "/startgame?s=LVL_CITY&s=-port", "", "the scene \"-port\""},
      {"a party", "/startpartygame?partyID=-serverid&partySize=2&s=LVL_CITY", "", "the party \"-serverid\""},
      {"a scenario", "/request?", posted({"LVL_CITY", "", "", "-scene"}), "the scenario \"-scene\""},
      {"a game mode", "/request?", posted({"LVL_CITY", "-apiport", "", ""}), "the game mode \"-apiport\""},
      {"an arrangement", "/request?", posted({"LVL_CITY", "", "-restart_room", ""}),
       "the arrangement \"-restart_room\""},
  };
  engine::HttpClient http(10.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url = _service->baseUrl() + "player" + c.path;
    engine::HttpResponse response = c.body.empty() ? http.SendGet(url) : http.SendPostJson(url, c.body);
    EXPECT_EQ(response.status, 400);
    auto reply = engine::JsonUtility::FromJson<MatchConnectionInfo>(response.body);
    ASSERT_TRUE(reply) << response.body;
    EXPECT_EQ(reply->MessageResult, Result::InvalidRequest);
    EXPECT_NE(reply->TextMessage.find(std::string(c.named) + " begins with \"-\""), std::string::npos)
        << reply->TextMessage;
  }
  // The game's client sees a failed request.
  EXPECT_TRUE(Start("player 1", {"-batchmode", "", "", ""}).HasError());
  EXPECT_EQ(_service->matchCount(), 0u);
  EXPECT_EQ(_service->runningServers(), 0u);
}

// The server may take its wind-down and then its wait for the launcher after SIGTERM: the
// default grace period covers both before SIGKILL.
class DefaultGraceTest : public LauncherTest {
 protected:
  DefaultGraceTest()
      : LauncherTest(
            [](tools::MatchmakerOptions& o) { o.stopGraceSeconds = tools::MatchmakerOptions{}.stopGraceSeconds; }) {}
};

TEST_F(DefaultGraceTest, AServerGetsItsStatedStopTimeBeforeSIGKILL) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo stubborn = Start("player 1", kStubborn);
  ASSERT_TRUE(WaitUntilUp(stubborn));
  const Clock::time_point t0 = Clock::now();
  auto after = [&](double seconds) {
    return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  _service->TerminateServers(t0);
  _service->Poll(after(tools::kServerStopSeconds));
  EXPECT_EQ(ReadAll(Server(stubborn).logPath).find("SIGKILL"), std::string::npos)
      << "killed within the " << tools::kServerStopSeconds << " s the server may take";
  ASSERT_TRUE(PollUntilEnded(stubborn, after(tools::MatchmakerOptions{}.stopGraceSeconds)));
  EXPECT_EQ(Server(stubborn).ended, (tools::ExitStatus{true, SIGKILL}));
}

// A server that neither serves nor ends is a failed match once the start time is over; it is
// ended, not left running.
class SlowStartTest : public LauncherTest {
 protected:
  SlowStartTest() : LauncherTest([](tools::MatchmakerOptions& o) { o.startSeconds = 0.5; }) {}
};

TEST_F(SlowStartTest, AServerThatDoesNotServeInTimeIsAFailedMatchAndIsEnded) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo match = Start("player 1", kQuiet);
  EXPECT_EQ(match.MessageResult, Result::CreateMatchError);
  EXPECT_NE(match.TextMessage.find("did not serve within 0.5 s"), std::string::npos) << match.TextMessage;
  StepUntilWorkersFinish(
      [&] {
        _service->Poll(Clock::now());
        return _service->runningServers() == 0;
      },
      0.f);
  EXPECT_EQ(_service->runningServers(), 0u) << "the server that never served still runs";
}

// Hosts as a hosts document gives them: each runs at most its MaxGameServersCount servers, the
// first with room takes a new match, and when all are full a new match is refused as the host
// manager says (ServersLimitExhausted) while places in running matches are still given.
class HostsTest : public LauncherTest {
 protected:
  HostsTest()
      : LauncherTest([](tools::MatchmakerOptions& o) {
          o.hosts.Hosts = {{.MaxGameServersCount = 1, .StartPort = FirstMatchPort(), .Host = "127.0.0.1"},
                           {.MaxGameServersCount = 1,
                            .StartPort = static_cast<std::uint16_t>(FirstMatchPort() + 5),
                            .Host = "127.0.0.2"}};
        }) {}
};

TEST_F(HostsTest, EachHostRunsAtMostItsServersAndAFullSetRefusesANewMatch) {
  ASSERT_TRUE(_started);
  MatchConnectionInfo first = Start("player 1", kEnds);
  MatchConnectionInfo second = Start("player 2", kCity);
  ASSERT_TRUE(first.IsSuccess());
  ASSERT_TRUE(second.IsSuccess());
  EXPECT_EQ(first.MatchPublicInfo.Address.Host, "127.0.0.1");
  EXPECT_EQ(second.MatchPublicInfo.Address.Host, "127.0.0.2");
  EXPECT_GE(second.MatchPublicInfo.Address.Port, FirstMatchPort() + 5);

  MatchConnectionInfo refused = Start("player 3", kSwamp);
  EXPECT_EQ(refused.MessageResult, Result::CreateMatchError);
  EXPECT_NE(refused.TextMessage.find("ServersLimitExhausted"), std::string::npos) << refused.TextMessage;
  EXPECT_EQ(_service->runningServers(), 2u);
  EXPECT_EQ(Start("player 4", kCity).MessageResult, Result::Success | Result::JoinedTheMatch);

  // Once a server has ended, its host has room again.
  ASSERT_EQ(kill(Server(first).pid, SIGUSR1), 0);
  ASSERT_TRUE(PollUntilEnded(first, Clock::now()));
  MatchConnectionInfo next = Start("player 3", kSwamp);
  EXPECT_EQ(next.MessageResult, Result::Success | Result::CretedNewMatch);
  EXPECT_EQ(next.MatchPublicInfo.Address.Host, "127.0.0.1");
}

class UnstartableGameTest : public LauncherTest {
 protected:
  static std::string BrokenScript(const fs::path& folder) {
    fs::path script = folder / "broken.sh";
    std::ofstream(script) << "#!/no/such/interpreter\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  UnstartableGameTest()
      : LauncherTest([](tools::MatchmakerOptions& options) { options.gamePath = BrokenScript(TempFolderPath()); }) {}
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

TEST(MatchmakerStart, HostsItCannotUseRefuseTheStart) {
  using Host = HostsConfig::HostConfig;
  struct Case {
    const char* name;
    std::vector<Host> hosts;
  };
  const Case cases[] = {
      {"a host without an address", {{.MaxGameServersCount = 2, .StartPort = 10000, .Host = ""}}},
      {"a host without a first port", {{.MaxGameServersCount = 2, .StartPort = 0, .Host = "127.0.0.1"}}},
      {"a good host and a bad one",
       {{.MaxGameServersCount = 2, .StartPort = 10000, .Host = "127.0.0.1"},
        {.MaxGameServersCount = 2, .StartPort = 0, .Host = "127.0.0.2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(tools::HostsProblem({.Hosts = c.hosts}).empty());
    tools::MatchmakerServer service({.hosts = {.Hosts = c.hosts}});
    EXPECT_FALSE(service.Start());
  }
  EXPECT_FALSE(tools::HostsProblem({}).empty()) << "no host at all";
}

// The program itself: a signal to it ends the servers it started, and so does its death.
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

// The matchmaker program, our own child, with the stand-in game; the test's client asks it.
class MatchmakerProgram : public testsupport::EngineTest {
 protected:
  MatchmakerProgram() {
    engine::GameObject::Create("player")->AddComponent<SwitchablePlayer>();
    _config = engine::GameObject::Create("matchmaking")->AddComponent<MatchmakingConfig>();
  }
  // Ends the matchmaker if the test stops early: SIGTERM first, so that it ends its servers
  // too, and SIGKILL if it has not ended after its grace period and more.
  ~MatchmakerProgram() override {
    if (!_matchmaker) return;
    kill(*_matchmaker, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool reaped = false;
    while (!(reaped = tools::ReapIfEnded(*_matchmaker).has_value()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    if (!reaped) {
      kill(*_matchmaker, SIGKILL);
      tools::WaitForEnd(*_matchmaker);
    }
  }

  void StartProgram() {
    std::uint16_t port = FreeTcpPort();
    std::string error;
    _matchmaker = tools::StartProcess(
        MATCHMAKER_PATH,
        {"--port", std::to_string(port), "--first-match-port", std::to_string(FirstMatchPort() + 10), "--game",
         WriteGameScript(_folder.path).string(), "--log-dir", logs().string(), "--stop-grace", "5"},
        &error, output().string());
    ASSERT_TRUE(_matchmaker) << error;
    _config->MatchmakingHost = "http://127.0.0.1:" + std::to_string(port) + "/";
  }
  // Asks until the program answers (it may not listen yet) with a match of `scene`.
  void RequestMatch(const std::string& scene) {
    MatchConnectionInfo match;
    ASSERT_TRUE(StepUntilWorkersFinish(
        [&] {
          Task<MatchConnectionInfo> start = Matchmaking::StartGame(std::vector<std::string>{scene});
          StepUntilWorkersFinish([&] { return start.IsCompleted(); }, 0.f);
          if (start.IsCompleted() && !start.IsFaulted()) match = start.Result();
          return match.IsSuccess();
        },
        0.f));
  }
  // The servers' pids from the matches' logs, once `count` servers are up.
  std::vector<pid_t> ServersUp(std::size_t count) {
    std::vector<pid_t> servers;
    EXPECT_TRUE(StepUntilWorkersFinish(
        [&] {
          servers.clear();
          std::error_code none;
          if (!fs::is_directory(logs(), none)) return false;
          for (const auto& entry : fs::directory_iterator(logs())) {
            std::string text = ReadAll(entry.path());
            std::size_t started = text.find("started ");
            if (started == std::string::npos || text.find("ping") == std::string::npos) continue;
            servers.push_back(std::stoi(text.substr(started + 8)));
          }
          return servers.size() == count;
        },
        0.f));
    return servers;
  }
  // Sends the signal and reaps the program.
  tools::ExitStatus EndProgram(int signal) {
    EXPECT_EQ(kill(*_matchmaker, signal), 0);
    tools::ExitStatus ended = tools::WaitForEnd(*_matchmaker);
    _matchmaker.reset();
    return ended;
  }
  // How a child of ours ended, within a bound for a stuck test; one that runs on is killed.
  std::optional<tools::ExitStatus> EndOf(pid_t child) {
    std::optional<tools::ExitStatus> ended;
    StepUntilWorkersFinish(
        [&] {
          if (!ended) ended = tools::ReapIfEnded(child);  // once: a second wait would find no child
          return ended.has_value();
        },
        0.f);
    if (!ended) {
      kill(child, SIGKILL);
      tools::WaitForEnd(child);
    }
    return ended;
  }
  fs::path logs() const { return _folder.path / "logs"; }
  fs::path output() const { return _folder.path / "matchmaker.out"; }

  TempFolder _folder;
  MatchmakingConfig* _config = nullptr;
  std::optional<pid_t> _matchmaker;
};

class MatchmakerProgramTest : public MatchmakerProgram, public ::testing::WithParamInterface<int> {};

TEST_P(MatchmakerProgramTest, ASignalEndsTheServersItStarted) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(RequestMatch("LVL_CITY"));
  std::vector<pid_t> servers = ServersUp(1);
  ASSERT_EQ(servers.size(), 1u);

  EXPECT_EQ(EndProgram(GetParam()), (tools::ExitStatus{false, 0}));
  errno = 0;
  EXPECT_NE(kill(servers[0], 0), 0) << "the server outlived its matchmaker";
  EXPECT_EQ(errno, ESRCH);
  bool terminated = false;
  for (const auto& entry : fs::directory_iterator(logs())) {
    terminated |= ReadAll(entry.path()).find("server: terminated\n") != std::string::npos;
  }
  EXPECT_TRUE(terminated) << "the server was ended by SIGTERM, within the grace period";
  EXPECT_NE(ReadAll(output()).find(": server " + std::to_string(servers[0]) + " exited with code 0\n"),
            std::string::npos)
      << "how the server ended is said on the matchmaker's output:\n"
      << ReadAll(output());
}

INSTANTIATE_TEST_SUITE_P(Signals, MatchmakerProgramTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

TEST_F(MatchmakerProgram, AHostsDocumentOrBackendItCannotUseEndsItWithExitCodeTwo) {
  auto write = [&](const char* name, const char* text) {
    fs::path file = _folder.path / name;
    std::ofstream(file) << text;
    return file.string();
  };
  const std::string good =
      write("good.json", R"({"Hosts": [{"MaxGameServersCount": 1, "StartPort": 10000, "Host": "127.0.0.1"}]})");
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"no such file", {"--hosts", (_folder.path / "missing.json").string()}},
      {"not JSON", {"--hosts", write("text.json", "hosts")}},
      {"no host", {"--hosts", write("empty.json", R"({"Hosts": []})")}},
      {"a host without an address", {"--hosts", write("noaddress.json", R"({"Hosts": [{"MaxGameServersCount": 1}]})")}},
      {"the hosts and one host's options", {"--hosts", good, "--first-match-port", "20000"}},
      {"a backend without a server key", {"--backend", "https://127.0.0.1:8443"}},
      {"a server key without a backend", {"--server-key", write("key.cfg", R"({"ConfigControllerKey": "k"})")}},
      {"a backend authority without a backend", {"--backend-ca", good}},
      {"a backend address that is none", {"--backend", "127.0.0.1:8443", "--server-key", write("k1.cfg", "{}")}},
      {"no such server key file",
       {"--backend", "https://127.0.0.1:8443", "--server-key", (_folder.path / "missing.cfg").string()}},
      {"a server key file without a key",
       {"--backend", "https://127.0.0.1:8443", "--server-key", write("nokey.cfg", R"({"TitleId": "T"})")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--port", "0"});
    std::optional<pid_t> program = tools::StartProcess(MATCHMAKER_PATH, args, &error, output().string());
    ASSERT_TRUE(program) << error;
    EXPECT_EQ(EndOf(*program), (tools::ExitStatus{false, 2})) << ReadAll(output());
    EXPECT_NE(ReadAll(output()).find("usage: matchmaker"), std::string::npos) << ReadAll(output());
  }
}

// kill -9 leaves the matchmaker no say: its servers, one that would obey SIGTERM and one that
// ignores it, must die with it all the same. The test takes in the orphans (as a subreaper) so
// that it can tell how they ended, and end them itself when they live on.
TEST_F(MatchmakerProgram, KillNineOfTheMatchmakerLeavesNoServerRunning) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct NoSubreaper {
    ~NoSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } restore;
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(RequestMatch("LVL_CITY"));
  ASSERT_NO_FATAL_FAILURE(RequestMatch("LVL_STUBBORN"));
  std::vector<pid_t> servers = ServersUp(2);
  ASSERT_EQ(servers.size(), 2u);

  EXPECT_EQ(EndProgram(SIGKILL), (tools::ExitStatus{true, SIGKILL}));
  // Orphaned before the matchmaker could be reaped, the servers are this process's children now.
  for (pid_t server : servers) {
    EXPECT_EQ(EndOf(server), (tools::ExitStatus{true, SIGKILL})) << "server " << server << " outlived its matchmaker";
  }
}

}  // namespace
