// scripts/run from outside, as a developer starts it: what it refuses before it sets anything up
// or builds, and the table it ends with, read from a run's folder; the checkout's local
// configuration documents, which TARNBY_LOCAL_CONFIGS reads instead of a mirror; and the
// README's dedicated-server example.

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFiles.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::TempFolder;
using testsupport::WriteFile;

const std::string kCheckout = ASSETS_DIR "/..";

std::string Said(const testsupport::ChildProcess& process) {
  std::string all;
  for (const std::string& line : process.lines()) all += line + "\n";
  return all;
}

// The script's ending for `args`: it must end by itself within the bound, before any set-up
// or build (a stand-in cmake first on the path makes a build that starts end at once with 3).
struct Ending {
  std::optional<int> code;
  std::string said;
};
Ending RunScript(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  TempFolder bin("run-bin");
  WriteFile(bin.path() / "cmake", "#!/bin/sh\necho 'run-test: cmake was called' >&2\nexit 3\n");
  fs::permissions(bin.path() / "cmake", fs::perms::owner_all);
  std::vector<std::string> all = env;
  all.push_back("PATH=" + bin.path().string() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));
  testsupport::ChildProcess run(kCheckout + "/scripts/run", args, all);
  const testsupport::Deadline deadline;
  std::optional<int> code = run.Wait(deadline);  // what it says is read meanwhile
  Ending ending{code, Said(run)};
  if (!ending.code) {
    run.Signal(SIGTERM);
    run.Wait(testsupport::Deadline(60s));
  }
  return ending;
}

struct OptionCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  int code;
  std::string said;
};

void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class RunScriptOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(RunScriptOptions, AreAnsweredBeforeAnythingIsBuilt) {
  const OptionCase& c = GetParam();
  Ending ending = RunScript(c.args, c.env);
  ASSERT_TRUE(ending.code) << "still running after 20 s:\n" << ending.said;
  EXPECT_EQ(*ending.code, c.code) << ending.said;
  EXPECT_NE(ending.said.find(c.said), std::string::npos) << ending.said;
  EXPECT_EQ(ending.said.find("cmake was called"), std::string::npos) << ending.said;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunScriptOptions,
    ::testing::Values(
        OptionCase{"Help", {"--help"}, {}, 0, "usage: scripts/run [--local-match [CLIENTS]"},
        OptionCase{"UnknownLongOption", {"--foo"}, {}, 2, "run: unknown option \"--foo\""},
        OptionCase{"TypoOfLocalMatch", {"--local_match"}, {}, 2, "run: unknown option \"--local_match\""},
        OptionCase{"UnknownGameOption", {"-batchmode", "-frobnicate"}, {}, 2, "\"-frobnicate\" is no option"},
        OptionCase{"GameOptionAfterGame", {"--game", "--foo"}, {}, 2, "\"--foo\" is no option"},
        OptionCase{"GameOptionWithoutValue", {"-batchmode", "-port"}, {}, 2, "the game option -port takes a value"},
        OptionCase{"PlainWord", {"local-match"}, {}, 2, "run: unknown argument \"local-match\""},
        OptionCase{"TooManyClients", {"--local-match", "5"}, {}, 2, "takes 1 to 4 clients, not \"5\""},
        OptionCase{"MoreAfterTheClients", {"--local-match", "2", "3"}, {}, 2, "one argument at most"},
        OptionCase{"MatchSecondsOutOfRange",
                   {"--local-match"},
                   {"TARNBY_MATCH_SECONDS=5"},
                   2,
                   "TARNBY_MATCH_SECONDS takes 10 to 3600, not \"5\""}),
    [](const auto& info) { return info.param.name; });

// The game's own options are not refused: they reach the set-up and the build (here the
// stand-in cmake, which ends the script).
TEST(RunScriptGameOptions, PassOnToTheBuildAndTheGame) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-batchmode", "-port", "10001", "-scene", "TestLevel:TestLevel"},
        std::vector<std::string>{"--game", "-server", "-restart_room", "-serverid", "x"}}) {
    SCOPED_TRACE(args.front());
    Ending ending = RunScript(args);
    ASSERT_TRUE(ending.code) << ending.said;
    EXPECT_NE(ending.said.find("cmake was called"), std::string::npos) << ending.said;
  }
}

// The end-of-run table from a run's folder as scripts/run leaves it: two bots of a local match,
// one of them lost; a road client, which tells only its first wave; a server that exited, one
// that was killed and one still running when the matchmaker stopped.
TEST(RunSummary, TellsEachClientsResultGrantsWavesTimeAndExitAndHowEachServerEnded) {
  TempFolder run("run-summary");
  WriteFile(run.path() / "clients", "bot1 0 43.9\nbot2 1 40.2\nalice 0 57.6\n");
  WriteFile(run.path() / "bot1.log",
            "botclient: match m at 127.0.0.1:10000\nbotclient: wave 1 at location 1\nbotclient: wave 2 at location 1\n"
            "botclient: wave 2 at location 1\nbotclient: wave 3 at location 2\nbotclient: result victory\n");
  WriteFile(run.path() / "bot2.log", "botclient: wave 1 at location 1\nbotclient: result loss\n");
  WriteFile(run.path() / "alice.log",
            "botclient: road: first wave: 1, 3 enemies\nbotclient: road: result: victory, reward 60\n");
  const fs::path logs = run.path() / "matchmaker-logs";
  WriteFile(logs / "a.log",
            "[0.010] started 8289: /game -batchmode -port 10000 -apiport 1 -serverid a -scene TestLevel -scenario "
            "TestLevel\n[60.722] server 8289 exited with code 0\n");
  WriteFile(logs / "a.out",
            "[Log] Reward sender: granted player \"bot1\" 57 coins (context: [Server])\n"
            "[Log] Reward sender: granted player \"bot1\" 27 experience (context: [Server])\n"
            "[Log] Reward sender: granted player \"bot1\" 3 coins (context: [Server])\n"
            "[Log] Reward sender: granted player \"bot10\" 99 coins (context: [Server])\n"
            "[Log] Reward sender: granted player \"bot1\" 1 rating (context: [Server])\n"
            "[Log] Reward sender: granted player \"alice\" 60 coins (context: [Server])\n"
            "[Log] Reward sender: granted player \"alice\" 30 experience (context: [Server])\n");
  WriteFile(
      logs / "b.log",
      "[0.020] started 9001: /game -batchmode -scene TestUnits\n[81.000] server 9001 ended by signal 9 (Killed)\n");
  WriteFile(logs / "c.log", "[0.030] started 9002: /game -batchmode -scene TestDelivery\n");

  testsupport::ChildProcess summary(kCheckout + "/scripts/lib/run-summary", {run.path().string()});
  ASSERT_EQ(summary.Wait(testsupport::Deadline()), 0) << Said(summary);
  const std::vector<std::string> expected = {
      "player     result    coins experience  waves     time  exit",
      "bot1       victory      60         27      3   43.9 s     0",
      "bot2       loss          0          0      1   40.2 s     1",
      "alice      victory      60         30     1+   57.6 s     0",
      "server 8289 (TestLevel): exited with code 0",
      "server 9001 (TestUnits): ended by signal 9 (Killed)",
      "server 9002 (TestDelivery): still running when the matchmaker stopped",
  };
  EXPECT_EQ(summary.lines(), expected) << Said(summary);
}

// TARNBY_LOCAL_CONFIGS=1 reads the documents from configs/ beside the assets folder: in a
// checkout that is the mirror's tree, so a client gets home with no mirror at all.
TEST(LocalConfigs, AClientOfTheCheckoutReadsThemWithoutAMirror) {
  TempFolder data("run-data");
  testsupport::ChildProcess client(
      BOTCLIENT_BINARY, {"--road", "--player", "local", "--timeout", "120"},
      {"TARNBY_ASSETS_DIR=" ASSETS_DIR, "TARNBY_LOCAL_CONFIGS=1", "TARNBY_MATCHMAKING_HOST=http://127.0.0.1:1/",
       "TARNBY_CONFIG_MIRRORS=http://127.0.0.1:1/configs/", "TARNBY_DATA_DIR=" + data.path().string()});
  const testsupport::Deadline deadline;
  EXPECT_TRUE(client.WaitForLine("road: home base after", deadline)) << Said(client);
  client.Signal(SIGTERM);
  client.Wait(deadline);
}

// A free port of the kind (SOCK_DGRAM, SOCK_STREAM) on this machine, as the kernel picks one.
int FreePort(int kind) {
  int fd = socket(AF_INET, kind, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<const sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// The README's example of the dedicated server as written there, its two ports only swapped for
// free ones (other tests share the machine; no launcher listens on the other): it loads its
// level, serves it, and quits with 0 on SIGTERM.
TEST(ReadmeExamples, TheDedicatedServerExampleServesItsLevelAndQuitsWithZero) {
  std::ifstream readme(kCheckout + "/README.md");
  std::vector<std::string> args;
  for (std::string line; std::getline(readme, line);) {
    const std::string example = "    scripts/run -batchmode ";
    if (line.rfind(example, 0) != 0 || line.find(" -scene ") == std::string::npos) continue;
    std::istringstream words(line.substr(line.find("-batchmode")));
    for (std::string word; words >> word;) args.push_back(word);
  }
  ASSERT_FALSE(args.empty()) << "the README shows no dedicated server with -scene";
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-port") args[i + 1] = std::to_string(FreePort(SOCK_DGRAM));
    if (args[i] == "-apiport") args[i + 1] = std::to_string(FreePort(SOCK_STREAM));
  }
  TempFolder data("run-data");
  testsupport::ChildProcess server(
      GAME_BINARY, args,
      {"TARNBY_ASSETS_DIR=" ASSETS_DIR, "TARNBY_LOCAL_CONFIGS=1", "TARNBY_DATA_DIR=" + data.path().string()});
  const testsupport::Deadline deadline;
  EXPECT_TRUE(server.WaitForLine("Serving the game on UDP port", deadline)) << Said(server);
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(deadline), 0) << Said(server);
}

}  // namespace
