// matchmaker: a stand-in matchmaking service on 127.0.0.1 for local runs and tests.
//
//   matchmaker [--port N] [--match-host HOST] [--first-match-port N] [--max-players N]
//
// Prints "matchmaker: serving at <base url>" once it listens, then runs until SIGINT/SIGTERM.
// It starts no game servers: each new match gets the next port from --first-match-port.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/matchmaker/MatchmakerServer.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnSignal(int) { g_stop = 1; }

bool ParseNumber(const char* text, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && out >= 0;
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "matchmaker: %s\nusage: matchmaker [--port N] [--match-host HOST] [--first-match-port N] "
               "[--max-players N]\n",
               why);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  tools::MatchmakerOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](long long& out) { return i + 1 < argc && ParseNumber(argv[++i], out); };
    long long n = 0;
    if (arg == "--port" && value(n) && n <= 65535)
      options.port = static_cast<int>(n);
    else if (arg == "--match-host" && i + 1 < argc)
      options.matchHost = argv[++i];
    else if (arg == "--first-match-port" && value(n) && n > 0 && n <= 65535)
      options.firstMatchPort = static_cast<std::uint16_t>(n);
    else if (arg == "--max-players" && value(n) && n > 0 && n <= 64)
      options.maxPlayersPerMatch = static_cast<int>(n);
    else
      return Usage(("bad or incomplete option " + arg).c_str());
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  tools::MatchmakerServer server(options);
  if (!server.Start()) return 1;
  std::printf("matchmaker: serving at %s\n", server.baseUrl().c_str());
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server.Stop();
  return 0;
}
