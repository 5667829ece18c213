#pragma once
// The client of the matchmaking service: match requests, rejoining a known match, the lobby
// state of the joined match, and whether the service answers at all. Every request address is
// the configured base address, the player's backend id, then the operation's path; each id and
// name put into an address is percent-encoded. While the backend client has a session, every
// request but the ping carries its session ticket in kMatchmakingSessionHeader.
//
// No operation fails its task: a failed match request is a reply with ServerNotFound, a failed
// lobby request no reply, a ping without an answer false. The log names addresses, result flags
// and match ids, never the access key of a reply. Main thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "matchmaking/MatchmakingRecords.h"
#include "platform/core/Task.h"
#include "platform/io/Guid.h"
#include "platform/io/HttpClient.h"

// What a successful matchmaking start leaves for the match: the match server's address (the
// network manager's) and the connection record with the client's credentials (the per-player
// controller's). Their owners implement it.
class MatchStartState {
 public:
  virtual ~MatchStartState() = default;
  virtual void ClearMatchAddress() = 0;
  virtual void ClearClientSideInfo() = 0;
};

class Matchmaking {
 public:
  Matchmaking() = delete;

  // GET "/startgame?s=A&s=B".
  static engine::Task<MatchConnectionInfo> StartGame(std::vector<std::string> sortedAvailableScenes);
  // POST "/request?" with the request.
  static engine::Task<MatchConnectionInfo> StartGame(MatchmakingRequest matchmakingRequest);
  // GET "/startpartygame?partyID=P&partySize=N&" then the scene items.
  static engine::Task<MatchConnectionInfo> StartPartyGame(std::vector<std::string> sortedAvailableScenes,
                                                          std::string partyID, int partySize);
  // GET "/joingame/" and the match id.
  static engine::Task<MatchConnectionInfo> JoinGame(engine::Guid publicMatchID);
  // POST "/state/" and the last match's id with {Progress, Ready}.
  static engine::Task<std::optional<MatchLobbyInfo>> LobbyState(float progress, bool ready);
  // GET the base address itself: true only when an HTTP answer (of any status) arrived within
  // the configured ping time-out.
  static engine::Task<bool> Ping();

  // The public record of the last match reply; empty at start.
  static const MatchPublicInfo& LastMatch() { return _lastMatch; }

  // The offline game after a failed start: a match address and credentials left from an
  // earlier matchmaking game must not make the level connect to that match, so both are
  // cleared before `playOffline` runs.
  static void PlayOfflineAfterFailedStart(MatchStartState& state, const std::function<void()>& playOffline);

 private:
  static engine::Task<MatchConnectionInfo> GetConnectionInfo(std::string path);
  static engine::Task<MatchConnectionInfo> PostConnectionInfo(std::string path, std::string body);
  // The reply of the request `send` makes to `address`, read; a failed or unreadable one is
  // ServerNotFound.
  static engine::Task<MatchConnectionInfo> ConnectionInfoOf(std::string address,
                                                            std::function<engine::Task<std::string>()> send);
  static std::string Address(const std::string& path);
  // The session ticket's header while the backend client has a session; none without one.
  static engine::HttpHeaders SessionHeaders();
  // The body of a successful answer to a GET (`body` empty) or a JSON POST, with the session's
  // headers; anything else fails the task, naming the address and the status, never a header.
  static engine::Task<std::string> Send(std::string address, std::optional<std::string> body);
  static std::optional<MatchConnectionInfo> ReadReply(const std::string& address, const std::string& text);

  static inline MatchPublicInfo _lastMatch;
};
