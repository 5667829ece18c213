// The whole local stack as processes: the configuration mirror, the matchmaker (the stand-in of
// the matchmaking service and of the host's launcher), the dedicated server it starts, and two
// headless clients that get their match over HTTP, connect, are verified through the launcher
// link and leave; the server then stops the match and exits 0.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The text after " at " on the line that says where a stand-in serves.
std::string ServedAt(const testsupport::ChildProcess& process) {
  for (const std::string& line : process.lines()) {
    if (auto at = line.find(" at http"); at != std::string::npos) return line.substr(at + 4);
  }
  return {};
}

// Ends a stand-in with SIGTERM, so that the matchmaker ends the servers it started, before its
// ChildProcess would kill it.
struct Terminate {
  testsupport::ChildProcess& process;
  ~Terminate() {
    process.Signal(SIGTERM);
    process.Wait(20s);
  }
};

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The one per-match log in `folder` once it says the server exited; empty after `timeout`.
std::string LogOfEndedServer(const fs::path& folder, std::chrono::seconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      std::string text = ReadAll(entry.path());
      if (text.find("exited with code") != std::string::npos) return text;
    }
    std::this_thread::sleep_for(100ms);  // another process's progress: there is no clock to drive
  }
  return {};
}

TEST(LocalMatchStack, TwoClientsGetAMatchAreVerifiedAndLeaveAndTheServerEndsCleanly) {
  fs::path folder = fs::temp_directory_path() / ("tarnby-stack-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::vector<std::string> env = {"TARNBY_DATA_DIR=" + (folder / "data").string(),
                                        "TARNBY_ASSETS_DIR=" ASSETS_DIR};

  testsupport::ChildProcess mirror(MIRROR_BINARY, {"--root", ASSETS_DIR "/mirror"}, env);
  Terminate endMirror{mirror};
  ASSERT_TRUE(mirror.WaitForLine("serving", 20s));
  std::vector<std::string> stackEnv = env;
  stackEnv.push_back("TARNBY_CONFIG_MIRRORS=" + ServedAt(mirror));

  testsupport::ChildProcess matchmaker(
      MATCHMAKER_BINARY, {"--port", "0", "--game", GAME_BINARY, "--log-dir", (folder / "logs").string()}, stackEnv);
  Terminate endMatchmaker{matchmaker};
  ASSERT_TRUE(matchmaker.WaitForLine("matchmaker: serving at", 20s));
  const std::string url = ServedAt(matchmaker);

  // The second asks while the first is in: both get the one match of the level.
  testsupport::ChildProcess alice(BOTCLIENT_BINARY, {"--matchmaker", url, "--player", "alice", "--stay", "3"}, env);
  ASSERT_TRUE(alice.WaitForLine("botclient: match", 20s));
  testsupport::ChildProcess bob(BOTCLIENT_BINARY, {"--matchmaker", url, "--player", "bob", "--stay", "5"}, env);
  for (testsupport::ChildProcess* client : {&alice, &bob}) {
    EXPECT_TRUE(client->WaitForLine("botclient: connected", 30s));
    EXPECT_EQ(client->Wait(30s), 0);
  }

  // The server quits 10 s after the last verified player left.
  std::string log = LogOfEndedServer(folder / "logs", 60s);
  ASSERT_FALSE(log.empty()) << "the match's server did not end";
  for (const char* line : {"-scene TestLevel -scenario TestLevel", "GetClient alice: admitted",
                           "GetClient bob: admitted", "clients=2 authenticated=2", "clients=0 authenticated=0",
                           "] ping", "match closed: stopped by its server", "exited with code 0"}) {
    EXPECT_NE(log.find(line), std::string::npos) << "the match's log lacks \"" << line << "\":\n" << log;
  }
  fs::remove_all(folder);
}

}  // namespace
