#pragma once
// The local stack's two stand-ins as processes, for one test in a temporary folder of its own: the
// configuration mirror and the matchmaker (the matchmaking service and the host's launcher,
// which starts a dedicated server per match). The matchmaker is ended first, by its id: on
// SIGTERM it ends the servers it started.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/Deadline.h"
#include "tests/support/TempFiles.h"

namespace localstack {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The address at the end of the line that says where a stand-in serves.
inline std::string ServedAt(const testsupport::ChildProcess& process) {
  for (const std::string& line : process.lines()) {
    if (auto at = line.find(" at http"); at != std::string::npos) return line.substr(at + 4);
  }
  return {};
}

inline std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The one per-match log in `folder` once it says the server exited; empty once `deadline` has
// passed.
inline std::string LogOfEndedServer(const fs::path& folder, const testsupport::Deadline& deadline) {
  while (!deadline.passed()) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      std::string text = ReadAll(entry.path());
      if (text.find("exited with code") != std::string::npos) return text;
    }
    std::this_thread::sleep_for(100ms);  // another process's progress: there is no clock to drive
  }
  return {};
}

// Every per-match log in `folder` (the matchmaker's of each server and the server's own
// output), each under its file's name, in name order; empty when there are none.
inline std::string AllLogs(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, error)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::string text;
  for (const fs::path& file : files) text += "--- " + file.filename().string() + "\n" + ReadAll(file);
  return text;
}

class LocalStack : public ::testing::Test {
 protected:
  // `prefix` names the test's folder; `firstPortBase` starts the range of its servers' ports,
  // apart from the other stack tests' (they run side by side).
  LocalStack(const std::string& prefix, int firstPortBase)
      : _temp(prefix),
        folder(_temp.path()),
        env({"TARNBY_ASSETS_DIR=" ASSETS_DIR}),
        _firstPort(firstPortBase + (getpid() % 1000) * 10) {}
  ~LocalStack() override {
    for (auto* process : {matchmaker.get(), mirror.get()}) {
      if (process == nullptr) continue;
      process->Signal(SIGTERM);
      process->Wait(testsupport::Deadline(60s));
    }
  }

  // Starts both; false when one did not say where it serves. From then on `env` names the mirror.
  bool Start() {
    mirror = std::make_unique<testsupport::ChildProcess>(MIRROR_BINARY,
                                                         std::vector<std::string>{"--root", ASSETS_DIR "/mirror"}, env);
    if (!mirror->WaitForLine("serving", deadline)) return false;
    env.push_back("TARNBY_CONFIG_MIRRORS=" + ServedAt(*mirror));
    std::vector<std::string> args = {"--port",
                                     "0",
                                     "--game",
                                     GAME_BINARY,
                                     "--log-dir",
                                     (folder / "logs").string(),
                                     "--first-match-port",
                                     std::to_string(_firstPort)};
    args.insert(args.end(), matchmakerOptions.begin(), matchmakerOptions.end());
    matchmaker = std::make_unique<testsupport::ChildProcess>(MATCHMAKER_BINARY, args, env);
    if (!matchmaker->WaitForLine("matchmaker: serving at", deadline)) return false;
    url = ServedAt(*matchmaker);
    return true;
  }

  // A bot of the stack's matchmaker playing as `player`, with `more` options. It reads the
  // game's configuration from the mirror, as a client does: the match's rules on its side (its
  // goal among them) come from there.
  std::unique_ptr<testsupport::ChildProcess> Bot(const std::string& player, std::vector<std::string> more) {
    std::vector<std::string> args = {"--matchmaker", url, "--player", player};
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<testsupport::ChildProcess>(BOTCLIENT_BINARY, args, env);
  }

  // One bound for all of the test's waits on its processes: a whole match on a loaded machine
  // fits well inside it. kBotSeconds, the longest a test's bot plays or goes on the road, ends
  // a stuck bot before it, so that the bot says where it was.
  static constexpr int kBotSeconds = 540;
  const testsupport::Deadline deadline{std::chrono::seconds(kBotSeconds + 60)};

 private:
  testsupport::TempFolder _temp;  // before `folder`, which names it; removed after the processes end

 protected:
  const fs::path folder;
  std::vector<std::string> env;
  std::vector<std::string> matchmakerOptions;  // more of the matchmaker's options
  std::unique_ptr<testsupport::ChildProcess> mirror;
  std::unique_ptr<testsupport::ChildProcess> matchmaker;
  std::string url;

 private:
  int _firstPort;
};

}  // namespace localstack
