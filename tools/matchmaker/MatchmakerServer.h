#pragma once
// A stand-in of the matchmaking service on a loopback address, for local runs and tests: it
// keeps matches in memory, creates or joins one for each request, hands out credentials and
// keeps each match's lobby.
//
// With a game program it is the host's launcher too: each new match starts a dedicated server
// on the first free game port from its host's first port, with a launcher port of the match's
// own (so that the server's log lines, which carry no server id, land in that match's log file)
// and a fresh server id, and answers that server's launcher link from its records. A match's
// reply waits until its server serves (holds its game port); a server that ends or does not
// serve before then makes the reply an error, and one that no player joins in time is ended.
// Without a game program it starts nothing: a new match is given the next port from its host's
// first port, where the caller may start a server.
//
// A player who asks again after its server checked its admission is coming back on a new
// connection: it is let in with a new key, which its old connection's departure cannot revoke;
// when it was the match's only player, that match takes nobody new (its server ends it once it
// sees the old connection go) and the player gets another; so does a match whose last player left.
// While such a player (or any admitted one) has not reached the server yet, the server's first
// ServerStopMatch is refused (false) and the match kept for it alone: nobody new is let in.
//
// Each host runs at most its MaxGameServersCount servers (without a game program: open
// matches); when every host is full, a new match is refused with CreateMatchError and the
// host's "ServersLimitExhausted". A scene, game mode, arrangement, scenario or party that begins
// with "-" would read as an option on the server's command line: it is refused (HTTP 400).
//
// Paths after the player id (percent-decoded): "/startgame?s=..", "/request?" (POST),
// "/startpartygame?partyID=..&partySize=..&s=..", "/joingame/{match id}", "/state/{match id}"
// (POST); "/" answers the ping. With a backend, the first four need the client's session ticket.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "matchmaking/LauncherRecords.h"
#include "matchmaking/MatchmakingRecords.h"
#include "platform/io/Guid.h"
#include "server/GameServer.h"
#include "server/Provider.h"
#include "tools/matchmaker/ChildProcess.h"
#include "tools/matchmaker/TicketCheck.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tools {

// How long a dedicated server may take to stop after SIGTERM, as the server states it (a signal
// during its wind-down quits at once).
constexpr double kServerStopSeconds = GameServer::kStopSeconds;

struct MatchmakerOptions {
  std::string host = "127.0.0.1";  // loopback only
  int port = 0;                    // 0: any free port
  // The one host when `hosts` is empty: its address, its first game port and its most servers.
  std::string matchHost = "127.0.0.1";
  std::uint16_t firstMatchPort = 10000;
  int maxPlayersPerMatch = 4;
  std::string gamePath;                                // empty: no servers are started
  std::string logDirectory = "matchmaker-logs";        // one log file per match, by server id
  double stopGraceSeconds = kServerStopSeconds + 5.0;  // after SIGTERM, before SIGKILL
  std::uint16_t maxServers = 4;
  HostsConfig hosts;           // when not empty, these hosts in this order instead of the one above
  double joinSeconds = 120.0;  // a server no player was verified on within this is ended
  double startSeconds = 60.0;  // a server that does not serve within this is a failed match
  // When set, a request that may admit its client (start, match request, party, join) must carry
  // a session ticket of that client's own (kMatchmakingSessionHeader); else it is refused with
  // the check's status and reason, and nothing is started. Unset: client ids are not checked.
  std::optional<BackendCheckOptions> backend;
};

// Why a host list cannot be used, or empty.
std::string HostsProblem(const HostsConfig& hosts);

// The name in the request (or the party) that would read as an option on the server's command
// line, as the refusal's text; empty when there is none.
std::string OptionLikeName(const MatchmakingRequest& request, const std::string& partyId);

// What the matchmaker knows of one match's server.
struct ServerProcessInfo {
  pid_t pid = 0;
  engine::Guid serverId;
  std::uint16_t gamePort = 0;
  std::uint16_t launcherPort = 0;
  std::string logPath;
  bool serving = false;  // it held its game port
  bool joined = false;   // a player was verified on it
  int pings = 0;
  std::optional<std::int32_t> remainingWaves;
  bool stoppedMatch = false;        // the server said ServerStopMatch
  std::optional<ExitStatus> ended;  // once it has ended and was reaped
};

class MatchmakerServer {
 public:
  explicit MatchmakerServer(MatchmakerOptions options);
  ~MatchmakerServer();  // stops it
  MatchmakerServer(const MatchmakerServer&) = delete;
  MatchmakerServer& operator=(const MatchmakerServer&) = delete;

  using Clock = std::chrono::steady_clock;

  // Binds and serves on a thread of its own; false (with a reason on stderr) when it can't.
  bool Start();
  // Serves no more requests, ends every server it started (SIGTERM, SIGKILL after the grace
  // period) and closes their launcher links.
  void Stop();

  // Notices servers that have ended, closing their matches, ends those nobody joined within
  // joinSeconds of their start, and sends SIGKILL to those still running past their grace
  // period. The program calls it a few times a second.
  void Poll(Clock::time_point now);
  // Sends SIGTERM to every running server (once) and closes their matches; Poll finishes.
  void TerminateServers(Clock::time_point now);
  std::size_t runningServers() const;
  std::optional<ServerProcessInfo> Server(const std::string& matchPublicId) const;
  int port() const { return _port; }
  // The base address a client is configured with, ending in '/'.
  std::string baseUrl() const;

  // The credentials handed to `clientId` for the match, if it was admitted (what a launcher
  // checks a connecting player against).
  std::optional<GameClientInfo> Admitted(const std::string& matchPublicId, const std::string& clientId) const;
  std::size_t matchCount() const;

  // The service's answers, without HTTP.
  MatchConnectionInfo Request(const std::string& clientId, const MatchmakingRequest& request,
                              const std::string& partyId = {}, int partySize = 0);
  MatchConnectionInfo Join(const std::string& clientId, const std::string& matchPublicId);
  std::optional<MatchLobbyInfo> SetLobbyState(const std::string& clientId, const std::string& matchPublicId,
                                              const MatchLobbyInfo::ChangeInfoRequest& change);

 private:
  struct Match {
    MatchPublicInfo info;
    std::string partyId;
    int capacity = 0;
    std::size_t host = 0;                           // in _hosts
    std::map<std::string, GameClientInfo> clients;  // by client id
    // Clients whose present admission the server checked (GetClient): one who asks again after
    // that comes back on a new connection, with a new key.
    std::set<std::string> checked;
    bool stopRefused = false;  // once, for a client admitted and not yet checked
    // Its server is about to end it (its last or only player left): it admits nobody new, and
    // stays open until the server says so.
    bool noNewcomers = false;
    std::optional<ServerProcessInfo> server;
    std::unique_ptr<Provider> launcher;       // while the server runs
    Clock::time_point startedAt;              // of the server
    std::optional<Clock::time_point> killAt;  // once SIGTERM was sent
  };
  struct HostState {
    HostsConfig::HostConfig config;
    std::uint16_t nextPort = 0;
    bool portsExhausted = false;
  };

  // Under _mutex.
  // The host manager's part: the address of a free game port on the first host with room for
  // another server, that host's index in `host`; ServersLimitExhausted when every host runs its
  // most servers or has no port left.
  CreateMatchResponce CreateMatch(std::size_t& host) const;
  bool HoldsAHostSlot(const Match& match) const;
  std::optional<std::uint16_t> NextFreeGamePort(const HostState& host) const;
  // Starts the match's server; false (the match unusable, `discard` holding what must be
  // closed once the lock is released) when it can't.
  bool StartServer(Match& match, std::unique_ptr<Provider>& discard);
  void AppendLog(const Match& match, const std::string& line) const;
  void Close(Match& match, const std::string& why);
  // Closes the match and sends its server SIGTERM, SIGKILL once the grace period is over.
  void EndServer(Match& match, Clock::time_point now, const std::string& why);
  // Reaps the match's server if it has ended, closing the match; its launcher goes to `discard`.
  void NoticeEnd(Match& match, std::vector<std::unique_ptr<Provider>>& discard);
  // Without the lock: until the match's server serves (the reply stands), ends or runs out of
  // startSeconds (an error in the reply's stead).
  MatchConnectionInfo AwaitServing(Match& match, MatchConnectionInfo reply);
  // Each on a connection of the match's launcher link; they take the lock themselves.
  void OnGetClient(Match& match, LinkConnection& connection);
  void OnKickClient(Match& match, LinkConnection& connection);
  void OnStopMatch(Match& match, LinkConnection& connection);
  void OnRemainingWaves(Match& match, LinkConnection& connection);
  void OnPing(Match& match, LinkConnection& connection);
  void OnLogMessage(Match& match, LinkConnection& connection);
  // Under _mutex: whether a request names the match's own server, logging it when not.
  bool IsOwnServer(const Match& match, const engine::Guid& serverId, const char* what) const;
  void DisposeLaunchers(std::vector<std::unique_ptr<Provider>> launchers);

  MatchConnectionInfo Admit(Match& match, const std::string& clientId, const std::string& clientName, std::int32_t how);
  Match* FindOpen(const MatchmakingRequest::MatchRequest& level, const std::string& partyId,
                  const std::string& clientId);
  float Now() const;
  // Whether the request's ticket belongs to `clientId`; when not, the refusal is answered and
  // logged (without the ticket).
  bool AdmitsSender(const httplib::Request& req, httplib::Response& res, const std::string& clientId) const;

  MatchmakerOptions _options;
  std::unique_ptr<httplib::Server> _server;
  std::thread _thread;
  int _port = 0;
  std::chrono::steady_clock::time_point _started = std::chrono::steady_clock::now();

  mutable std::mutex _mutex;
  std::vector<std::unique_ptr<Match>> _matches;  // in creation order
  std::vector<HostState> _hosts;
  bool _stopped = false;
};

}  // namespace tools
