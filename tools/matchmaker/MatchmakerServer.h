#pragma once
// A stand-in of the matchmaking service on a loopback address, for local runs and tests: it
// keeps matches in memory, creates or joins one for each request, hands out credentials and
// keeps each match's lobby. It starts no game servers: a new match is given the next port from
// `firstMatchPort` on `matchHost`, where the caller may start one.
//
// Paths after the player id (percent-decoded): "/startgame?s=..", "/request?" (POST),
// "/startpartygame?partyID=..&partySize=..&s=..", "/joingame/{match id}", "/state/{match id}"
// (POST); "/" answers the ping.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "matchmaking/MatchmakingRecords.h"

namespace httplib {
class Server;
}

namespace tools {

struct MatchmakerOptions {
  std::string host = "127.0.0.1";  // loopback only
  int port = 0;                    // 0: any free port
  std::string matchHost = "127.0.0.1";
  std::uint16_t firstMatchPort = 10000;
  int maxPlayersPerMatch = 4;
};

class MatchmakerServer {
 public:
  explicit MatchmakerServer(MatchmakerOptions options);
  ~MatchmakerServer();  // stops it
  MatchmakerServer(const MatchmakerServer&) = delete;
  MatchmakerServer& operator=(const MatchmakerServer&) = delete;

  // Binds and serves on a thread of its own; false (with a reason on stderr) when it can't.
  bool Start();
  void Stop();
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
    std::map<std::string, GameClientInfo> clients;  // by client id
  };

  // Under _mutex.
  MatchConnectionInfo Admit(Match& match, const std::string& clientId, const std::string& clientName, std::int32_t how);
  Match* FindOpen(const MatchmakingRequest::MatchRequest& level, const std::string& partyId,
                  const std::string& clientId);
  float Now() const;

  MatchmakerOptions _options;
  std::unique_ptr<httplib::Server> _server;
  std::thread _thread;
  int _port = 0;
  std::chrono::steady_clock::time_point _started = std::chrono::steady_clock::now();

  mutable std::mutex _mutex;
  std::vector<std::unique_ptr<Match>> _matches;  // in creation order
  std::uint16_t _nextMatchPort;
  bool _portsExhausted = false;
};

}  // namespace tools
