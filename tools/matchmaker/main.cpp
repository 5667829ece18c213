// matchmaker: a stand-in matchmaking service on 127.0.0.1 for local runs and tests, and the
// stand-in of the host's game-server launcher.
//
//   matchmaker [--port N] [--match-host HOST] [--first-match-port N] [--hosts FILE]
//              [--max-players N] [--game PATH] [--log-dir DIR] [--stop-grace SECONDS]
//              [--join-timeout SECONDS] [--backend URL --server-key FILE [--backend-ca PEM]]
//
// Prints "matchmaker: serving at <base url>" once it listens, then runs until SIGINT/SIGTERM,
// when it ends the servers it started (SIGTERM, SIGKILL after --stop-grace, by default the
// server's own stop time and 5 s more). With --game each new match starts PATH as the match's
// dedicated server and answers its launcher link, logging to DIR/<server id>.log (default
// matchmaker-logs), with the server's own output in DIR/<server id>.out; a server no player
// joins within --join-timeout (120 s) is ended. Without it no servers are started and each new
// match gets the next port from --first-match-port.
//
// Matches are made on one host, HOST (127.0.0.1) from port --first-match-port (10000), with
// at most 4 servers; --hosts names a JSON document of the hosts instead, for example
//   {"Hosts": [{"MaxGameServersCount": 2, "StartPort": 10000, "Host": "127.0.0.1"}]}
// A server that ends by itself, or is ended, is announced as "matchmaker: match <id>: server
// <pid> exited with code N" (or "ended by signal N (...)").
//
// With --backend (the backend service's base address) a request that may admit its client must
// carry that client's session ticket, which is checked with the backend's server interface
// using the developer key and title id of the server key file FILE; --backend-ca names the PEM
// authority the backend's certificate must chain to. A refused request is logged without its
// ticket as "matchmaker: client "<id>" refused (HTTP <status>): <reason>". Without --backend
// client ids are not checked, which the matchmaker says once at start. With --backend the match
// servers are started with "-server": they grant through the backend (the environment names it
// to them, TARNBY_BACKEND_URL and TARNBY_BACKEND_CA, and their key file lies beside their data
// folder).

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/core/TaskScheduler.h"
#include "platform/io/HttpClient.h"
#include "platform/services/Backend.h"
#include "tools/common/ToolMain.h"
#include "tools/matchmaker/MatchmakerServer.h"

namespace {
constexpr const char* kUsage =
    "matchmaker [--port N] [--match-host HOST] [--first-match-port N] [--hosts FILE]\n"
    "                  [--max-players N] [--game PATH] [--log-dir DIR] [--stop-grace SECONDS]\n"
    "                  [--join-timeout SECONDS] [--backend URL --server-key FILE [--backend-ca PEM]]";
int Usage(const char* why) { return tools::Usage("matchmaker", kUsage, why); }

// The hosts document at `path`; none, with the reason in `why`, when it cannot be used.
std::optional<HostsConfig> ReadHosts(const std::string& path, std::string& why) {
  std::optional<std::string> text = engine::Files::ReadAllText(path);
  std::string error = "it cannot be read";
  std::optional<HostsConfig> hosts = text ? engine::JsonUtility::FromJson<HostsConfig>(*text, &error) : std::nullopt;
  if (hosts) error = tools::HostsProblem(*hosts);
  if (!error.empty()) {
    why = "the hosts document " + path + " cannot be used: " + error;
    return std::nullopt;
  }
  return hosts;
}
}  // namespace

int main(int argc, char** argv) {
  tools::MatchmakerOptions options;
  bool oneHost = false;
  std::string backendUrl, backendCa, serverKey;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](long long& out) { return i + 1 < argc && tools::ParseNumber(argv[++i], out); };
    long long n = 0;
    if (arg == "--port" && value(n) && n <= 65535)
      options.port = static_cast<int>(n);
    else if (arg == "--match-host" && i + 1 < argc && argv[i + 1][0] != '\0') {
      options.matchHost = argv[++i];
      oneHost = true;
    } else if (arg == "--first-match-port" && value(n) && n > 0 && n <= 65535) {
      options.firstMatchPort = static_cast<std::uint16_t>(n);
      oneHost = true;
    } else if (arg == "--hosts" && i + 1 < argc) {
      std::string why;
      std::optional<HostsConfig> hosts = ReadHosts(argv[++i], why);
      if (!hosts) return Usage(why.c_str());
      options.hosts = *hosts;
    } else if (arg == "--max-players" && value(n) && n > 0 && n <= 64)
      options.maxPlayersPerMatch = static_cast<int>(n);
    else if (arg == "--game" && i + 1 < argc && argv[i + 1][0] != '\0')
      options.gamePath = argv[++i];
    else if (arg == "--log-dir" && i + 1 < argc && argv[i + 1][0] != '\0')
      options.logDirectory = argv[++i];
    else if (arg == "--stop-grace" && value(n) && n <= 600)
      options.stopGraceSeconds = static_cast<double>(n);
    else if (arg == "--join-timeout" && value(n) && n > 0 && n <= 3600)
      options.joinSeconds = static_cast<double>(n);
    else if (arg == "--backend" && i + 1 < argc && engine::Url::Parse(argv[i + 1]))
      backendUrl = argv[++i];
    else if (arg == "--backend-ca" && i + 1 < argc && argv[i + 1][0] != '\0')
      backendCa = argv[++i];
    else if (arg == "--server-key" && i + 1 < argc && argv[i + 1][0] != '\0')
      serverKey = argv[++i];
    else
      return Usage(("bad or incomplete option " + arg).c_str());
  }
  if (backendUrl.empty() != serverKey.empty()) return Usage("--backend and --server-key go together");
  if (backendUrl.empty() && !backendCa.empty()) return Usage("--backend-ca needs --backend");
  if (!backendUrl.empty()) {
    std::string error;
    std::optional<engine::BackendServerKey> key = engine::BackendServerKey::ReadFile(serverKey, &error);
    if (!key || key->developerSecretKey.empty()) {
      return Usage(
          ("the server key file " + serverKey + " cannot be used: " + (key ? "no developer key" : error)).c_str());
    }
    while (backendUrl.ends_with('/')) backendUrl.pop_back();
    options.backend = tools::BackendCheckOptions{
        .baseUrl = backendUrl, .developerKey = key->developerSecretKey, .titleId = key->titleId};
    if (!backendCa.empty()) engine::HttpClient::SetExtraTrustedCaFile(backendCa);
  }
  if (oneHost && !options.hosts.Hosts.empty())
    return Usage("--hosts names the hosts: no --match-host or --first-match-port");
  tools::StopOnSignals();
  // The launcher link's listeners complete their tasks through a scheduler.
  auto started = std::chrono::steady_clock::now();
  engine::TaskScheduler scheduler(
      [started] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); }, 2);
  tools::MatchmakerServer server(options);
  if (!server.Start()) return 1;
  std::printf("matchmaker: serving at %s\n", server.baseUrl().c_str());
  if (options.gamePath.empty()) std::printf("matchmaker: no --game, so no servers are started\n");
  if (options.backend) {
    std::printf("matchmaker: client ids are checked with the backend at %s\n", options.backend->baseUrl.c_str());
  } else {
    std::printf("matchmaker: no --backend, so client ids are not checked\n");
  }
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
