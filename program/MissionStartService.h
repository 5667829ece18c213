#pragma once
// Matchmaking's side of the mission start: the flow's mission start pings the service and asks
// for a match through it, and its offline fallback clears what an earlier matchmaking game
// left (the match address and the client's credentials) before the offline level plays.
//
// The flow finds it through MatchmakingStart::Service; Install() sets it. A program that
// starts missions calls Install() once (GameProgram::RegisterScenes does for a client).

#include <functional>

#include "flow/MatchmakingStart.h"
#include "matchmaking/MatchmakingRecords.h"

class MissionStartService final : public MatchmakingStart {
 public:
  static void Install();

  engine::Task<bool> Ping() override;
  engine::Task<Reply> StartGame(Request request) override;
  void PlayOfflineAfterFailedStart(std::function<void()> playOffline) override;

  // What the mission start reads of a connection record; storing it keeps the whole record.
  static Reply ReplyOf(const MatchConnectionInfo& info);
};
