// matchmaker: a stand-in matchmaking service on 127.0.0.1 for local runs and tests, and the
// stand-in of the host's game-server launcher.
//
//   matchmaker [--port N] [--match-host HOST] [--first-match-port N] [--max-players N]
//              [--game PATH] [--log-dir DIR] [--stop-grace SECONDS]
//
// Prints "matchmaker: serving at <base url>" once it listens, then runs until SIGINT/SIGTERM,
// when it ends the servers it started. With --game each new match starts PATH as the match's
// dedicated server and answers its launcher link, logging to DIR/<server id>.log
// (default matchmaker-logs), with the server's own output in DIR/<server id>.out; without it no servers are started and
// each new match gets the next port from --first-match-port.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/core/TaskScheduler.h"
#include "tools/common/ToolMain.h"
#include "tools/matchmaker/MatchmakerServer.h"

namespace {
constexpr const char* kUsage =
    "matchmaker [--port N] [--match-host HOST] [--first-match-port N] "
    "[--max-players N]\n"
    "                  [--game PATH] [--log-dir DIR] [--stop-grace SECONDS]";
int Usage(const char* why) { return tools::Usage("matchmaker", kUsage, why); }
}  // namespace

int main(int argc, char** argv) {
  tools::MatchmakerOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](long long& out) { return i + 1 < argc && tools::ParseNumber(argv[++i], out); };
    long long n = 0;
    if (arg == "--port" && value(n) && n <= 65535)
      options.port = static_cast<int>(n);
    else if (arg == "--match-host" && i + 1 < argc)
      options.matchHost = argv[++i];
    else if (arg == "--first-match-port" && value(n) && n > 0 && n <= 65535)
      options.firstMatchPort = static_cast<std::uint16_t>(n);
    else if (arg == "--max-players" && value(n) && n > 0 && n <= 64)
      options.maxPlayersPerMatch = static_cast<int>(n);
    else if (arg == "--game" && i + 1 < argc && argv[i + 1][0] != '\0')
      options.gamePath = argv[++i];
    else if (arg == "--log-dir" && i + 1 < argc && argv[i + 1][0] != '\0')
      options.logDirectory = argv[++i];
    else if (arg == "--stop-grace" && value(n) && n <= 600)
      options.stopGraceSeconds = static_cast<double>(n);
    else
      return Usage(("bad or incomplete option " + arg).c_str());
  }
  tools::StopOnSignals();
  // The launcher link's listeners complete their tasks through a scheduler.
  auto started = std::chrono::steady_clock::now();
  engine::TaskScheduler scheduler(
      [started] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); }, 2);
  tools::MatchmakerServer server(options);
  if (!server.Start()) return 1;
  std::printf("matchmaker: serving at %s\n", server.baseUrl().c_str());
  if (options.gamePath.empty()) std::printf("matchmaker: no --game, so no servers are started\n");
  std::fflush(stdout);
  while (!tools::StopRequested()) {
    server.Poll(std::chrono::steady_clock::now());
    scheduler.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("matchmaker: stopping\n");
  std::fflush(stdout);
  server.Stop();
  scheduler.Tick();
  return 0;
}
