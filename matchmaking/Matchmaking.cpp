/*
 * Turns match and lobby operations into HTTP requests and their JSON answers into records. A match
 * operation builds its path, Address completes it, Send does the transfer on a worker, and
 * ReadReply checks the text. ConnectionInfoOf joins these steps, turns failures into a reply and
 * stores the public record in _lastMatch. LobbyState builds its path from that record, so a match
 * request has to be answered before it can name a match.
 */
#include "matchmaking/Matchmaking.h"

#include <cmath>
#include <exception>
#include <utility>

#include "matchmaking/MatchmakingConfig.h"
#include "platform/core/Debug.h"
#include "platform/io/HttpClient.h"
#include "platform/services/Backend.h"
#include "seams/PlayerDataController.h"

using engine::Debug;
using engine::Format;
using engine::PercentEncode;
using engine::Task;

namespace {

// A missing configuration or an empty host is logged and gives an empty string; callers do not
// stop on it but go on with an address that lacks its host.
std::string BaseAddress() {
  MatchmakingConfig* config = MatchmakingConfig::Instanse();
  if (config == nullptr || config->MatchmakingHost.empty()) {
    Debug::LogError("MatchmakingConfig error");
    return {};
  }
  return config->MatchmakingHost;
}

// The names {"A", "B C"} give "s=A&s=B%20C". Encoding keeps an & inside a name from starting a new
// item, and an empty list gives an empty string.
std::string SceneItems(const std::vector<std::string>& scenes) {
  std::string items;
  for (const std::string& scene : scenes) {
    if (!items.empty()) items += '&';
    items += "s=" + PercentEncode(scene);
  }
  return items;
}

std::string Describe(const MatchConnectionInfo& info) {
  const MatchPublicInfo& match = info.MatchPublicInfo;
  return Format("{0}, match \"{1}\" at {2}:{3}", MatchConnectionInfo::ResultText(info.MessageResult),
                match.MatchPublicID, match.Address.Host, match.Address.Port);
}

}  // namespace

std::string Matchmaking::Address(const std::string& path) {
  std::string base = BaseAddress();
  PlayerDataController* player = PlayerDataController::Instanse();
  std::string id = player != nullptr ? player->ID() : std::string();
  // No slash is put between base and id, so the configured host has to end with one: "base/" and
  // id 42 with "/joingame/x" give "base/42/joingame/x".
  return base + PercentEncode(id) + path;
}

engine::HttpHeaders Matchmaking::SessionHeaders() {
  const engine::BackendClient& client = engine::Backend::Client();
  if (!client.IsLoggedIn()) return {};
  return {{kMatchmakingSessionHeader, client.sessionTicket()}};
}

Task<std::string> Matchmaking::Send(std::string address, std::optional<std::string> body) {
  engine::HttpHeaders headers = SessionHeaders();
  // The session headers are read before the hand-over, and the lambda holds copies, so the worker
  // touches neither the backend client nor the caller's strings.
  Task<engine::HttpResponse> work = engine::RunOnWorker([address, body, headers] {
    engine::HttpClient client;
    return body ? client.SendPostJson(address, *body, headers) : client.SendGet(address, headers);
  });
  engine::HttpResponse response = co_await work;
  // Thrown errors are the way a failed transfer reaches ConnectionInfoOf and LobbyState, which
  // both catch and log them.
  if (!response.ok()) throw engine::HttpError(address + ": " + response.error, response.status, response.timedOut);
  co_return response.body;
}

std::optional<MatchConnectionInfo> Matchmaking::ReadReply(const std::string& address, const std::string& text) {
  // The parser's reason is left out of the log: it quotes the text near the fault, which may be
  // the access key.
  std::optional<MatchConnectionInfo> info = engine::JsonUtility::FromJson<MatchConnectionInfo>(text);
  if (!info) {
    Debug::LogWarning(Format("Matchmaking: unreadable reply from {0} ({1} bytes)", address, text.size()));
    return std::nullopt;
  }
  // The level names of a reply become configuration keys of the level's documents.
  const MatchPublicInfo& match = info->MatchPublicInfo;
  // One bad name refuses the whole reply, which the caller then treats like an unreadable one.
  for (const std::string* name : {&match.Scene, &match.GameMode, &match.Arrangement, &match.Scenario}) {
    if (!IsConfigurationKey(*name)) {
      Debug::LogWarning(
          Format("Matchmaking: reply from {0} names the level \"{1}\", which is no configuration key", address, *name));
      return std::nullopt;
    }
  }
  Debug::Log(Format("Matchmaking: reply from {0}: {1}", address, Describe(*info)));
  return info;
}

Task<MatchConnectionInfo> Matchmaking::GetConnectionInfo(std::string path) {
  std::string address = Address(path);
  Debug::Log(Format("Matchmaking: GET {0}", address));
  // This function returns before the request is finished, so the lambda must own its address; a
  // captured reference would dangle. PostConnectionInfo does the same with the body.
  return ConnectionInfoOf(address, [address] { return Send(address, std::nullopt); });
}

Task<MatchConnectionInfo> Matchmaking::PostConnectionInfo(std::string path, std::string body) {
  std::string address = Address(path);
  Debug::Log(Format("Matchmaking: POST {0}", address));
  return ConnectionInfoOf(address, [address, body = std::move(body)] { return Send(address, body); });
}

Task<MatchConnectionInfo> Matchmaking::ConnectionInfoOf(std::string address, std::function<Task<std::string>()> send) {
  std::optional<MatchConnectionInfo> info;
  try {
    Task<std::string> request = send();
    std::string text = co_await request;
    info = ReadReply(address, text);
  } catch (const std::exception& e) {
    Debug::LogWarning(Format("Matchmaking: request failed: {0}", e.what()));
  }
  if (!info) co_return MatchConnectionInfo::Error(MatchConnectionInfo::ServerNotFound, {});
  // Any readable reply replaces the record, whatever its result flags say. A failed request has
  // returned above and leaves the earlier match in place.
  _lastMatch = info->MatchPublicInfo;
  co_return *info;
}

Task<MatchConnectionInfo> Matchmaking::StartGame(std::vector<std::string> sortedAvailableScenes) {
  return GetConnectionInfo("/startgame?" + SceneItems(sortedAvailableScenes));
}

Task<MatchConnectionInfo> Matchmaking::StartGame(MatchmakingRequest matchmakingRequest) {
  return PostConnectionInfo("/request?", ToJson(matchmakingRequest));
}

Task<MatchConnectionInfo> Matchmaking::StartPartyGame(std::vector<std::string> sortedAvailableScenes,
                                                      std::string partyID, int partySize) {
  // Party "P 1" of 2 with scenes A and B gives
  // "/startpartygame?partyID=P%201&partySize=2&s=A&s=B".
  return GetConnectionInfo(Format("/startpartygame?partyID={0}&partySize={1}&{2}", PercentEncode(partyID), partySize,
                                  SceneItems(sortedAvailableScenes)));
}

Task<MatchConnectionInfo> Matchmaking::JoinGame(engine::Guid publicMatchID) {
  return GetConnectionInfo("/joingame/" + publicMatchID.ToString());
}

Task<std::optional<MatchLobbyInfo>> Matchmaking::LobbyState(float progress, bool ready) {
  std::string address = Address("/state/" + PercentEncode(_lastMatch.MatchPublicID));
  MatchLobbyInfo::ChangeInfoRequest change{.Progress = progress, .Ready = ready};
  Debug::Log(Format("Matchmaking: POST {0}", address));
  try {
    Task<std::string> post = Send(address, ToJson(change));
    std::string text = co_await post;
    std::optional<MatchLobbyInfo> lobby = engine::JsonUtility::FromJson<MatchLobbyInfo>(text);
    if (!lobby) {
      Debug::LogWarning(Format("Matchmaking: unreadable lobby state from {0} ({1} bytes)", address, text.size()));
    }
    // An unreadable answer is returned as the empty optional it was parsed to, so callers see it
    // just like a failed request.
    co_return lobby;
  } catch (const std::exception& e) {
    Debug::LogWarning(Format("Matchmaking: lobby request failed: {0}", e.what()));
  }
  co_return std::nullopt;
}

Task<bool> Matchmaking::Ping() {
  std::string address = BaseAddress();
  MatchmakingConfig* config = MatchmakingConfig::Instanse();
  double timeout = config != nullptr ? config->PingTimeout : 1.0;
  // The finite test catches NaN, which would slip through the comparison with 0, as well as
  // infinity.
  if (!std::isfinite(timeout) || timeout <= 0) {
    Debug::LogWarning(Format("Matchmaking: ping time-out {0} is no positive number; 1 s it is", timeout));
    timeout = 1.0;
  }
  try {
    Task<engine::HttpResponse> get = engine::HttpClient(timeout).Get(address);
    engine::HttpResponse response = co_await get;
    if (response.status == 0) Debug::LogWarning(Format("Matchmaking: ping of {0}: {1}", address, response.error));
    // Status 0 stands for no HTTP answer; an error status such as 404 still proves that the
    // service is reachable.
    co_return response.status != 0;
  } catch (const std::exception& e) {
    Debug::LogWarning(Format("Matchmaking: ping of {0}: {1}", address, e.what()));
  }
  co_return false;
}

void Matchmaking::PlayOfflineAfterFailedStart(MatchStartState& state, const std::function<void()>& playOffline) {
  state.ClearMatchAddress();
  state.ClearClientSideInfo();
  Debug::Log("Matchmaking: playing offline; the last match address and credentials are cleared");
  // An empty callback is allowed; the match data is cleared all the same.
  if (playOffline) playOffline();
}
