/*
 * Translates between the mission start's request and reply and the matchmaking layer's own
 * records. StartGame builds a matchmaking request, awaits the connection record and turns it into
 * a reply through ReplyOf. Nothing is stored on success until the caller runs the reply's
 * StoreClientSideInfo.
 */
#include "program/MissionStartService.h"

#include <utility>

#include "matchmaking/Matchmaking.h"
#include "net/VornhelmNetworkManager.h"
#include "server/MatchmakingPlayerConroller.h"

using engine::Task;

namespace {

// The stored match: the network manager's address and the player controller's record.
class StoredMatch final : public MatchStartState {
 public:
  void ClearMatchAddress() override { VornhelmNetworkManager::MatchAddress.reset(); }
  void ClearClientSideInfo() override { MatchmakingPlayerConroller::ClientSideInfo.reset(); }
};

// Has static storage, so the pointer that Install hands out stays valid for the rest of the run,
// and installing again sets the same one.
MissionStartService service;

}  // namespace

void MissionStartService::Install() { MatchmakingStart::Service = &service; }

Task<bool> MissionStartService::Ping() { return Matchmaking::Ping(); }

Task<MatchmakingStart::Reply> MissionStartService::StartGame(Request request) {
  MatchmakingRequest matchmaking;
  matchmaking.ClientName = std::move(request.ClientName);
  matchmaking.ClientAvatar.clear();
  matchmaking.AllowConnectionToAnyMatch = request.AllowConnectionToAnyMatch;
  matchmaking.PlayersGroup = request.PlayersGroup;
  for (MapsConfig::LevelInfo& level : request.Levels) {
    // Levels keep the order of the request. Their strings are moved out, so request.Levels must
    // not be read after this loop.
    matchmaking.SortedMatchRequest.push_back({.Scene = std::move(level.Scene),
                                              .GameMode = std::move(level.GameMode),
                                              .Arrangement = std::move(level.Arrangement),
                                              .Scenario = std::move(level.Scenario)});
  }
  Task<MatchConnectionInfo> start = Matchmaking::StartGame(std::move(matchmaking));
  MatchConnectionInfo info = co_await start;
  co_return ReplyOf(info);
}

void MissionStartService::PlayOfflineAfterFailedStart(std::function<void()> playOffline) {
  StoredMatch stored;
  // The fallback gets the stored match as an interface, and its two overrides reset the static
  // records.
  Matchmaking::PlayOfflineAfterFailedStart(stored, playOffline);
}

MatchmakingStart::Reply MissionStartService::ReplyOf(const MatchConnectionInfo& info) {
  const MatchPublicInfo& match = info.MatchPublicInfo;
  // The two match flags are separate bits of MessageResult, so each is masked on its own: a value
  // with just the JoinedTheMatch bit gives true for that flag and false for CretedNewMatch. The
  // lambda captures info by value because the record in StartGame is gone by the time the caller
  // may store it.
  return Reply{
      .Success = info.IsSuccess(),
      .JoinedTheMatch = (info.MessageResult & MatchConnectionInfo::JoinedTheMatch) != 0,
      .CretedNewMatch = (info.MessageResult & MatchConnectionInfo::CretedNewMatch) != 0,
      .Result = MatchConnectionInfo::ResultText(info.MessageResult),
      .Level = {.Scene = match.Scene,
                .GameMode = match.GameMode,
                .Arrangement = match.Arrangement,
                .Scenario = match.Scenario},
      .Address = {.Host = match.Address.Host, .Port = match.Address.Port},
      .StoreClientSideInfo = [info] { MatchmakingPlayerConroller::ClientSideInfo = info; },
  };
}
