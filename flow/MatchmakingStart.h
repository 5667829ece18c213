#pragma once
// The mission start's way to the matchmaking service, which lives in a layer above the flow:
// matchmaking fills in Service. The records carry only what the mission start reads of a
// reply; the connection record itself stays with matchmaking.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "content/MapsConfig.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Task.h"

// The players a match may mix, as matchmaking's group flags.
enum class MatchPlayersGroup : std::uint64_t { Tutorial = 1, All = 2 };

class MatchmakingStart {
 public:
  struct Request {
    std::string ClientName;
    bool AllowConnectionToAnyMatch = false;
    std::uint64_t PlayersGroup = std::numeric_limits<std::uint64_t>::max();
    std::vector<MapsConfig::LevelInfo> Levels;  // most wanted first
  };

  struct Reply {
    bool Success = false;
    bool JoinedTheMatch = false;
    bool CretedNewMatch = false;
    std::string Result;  // the names of the reply's result flags, for the player
    // The level the match plays, which may be none of the requested ones.
    MapsConfig::LevelInfo Level;
    VornhelmNetworkManager::MatchServerAddress Address;
    // Stores the reply's connection record as the client's credentials for the match.
    std::function<void()> StoreClientSideInfo;
  };

  virtual ~MatchmakingStart() = default;

  // True when the service answered within its ping time-out.
  virtual engine::Task<bool> Ping() = 0;
  // Never faults: a failed request is a reply without success.
  virtual engine::Task<Reply> StartGame(Request request) = 0;
  // Clears the stored match address and credentials, then runs `playOffline`, so that an
  // earlier matchmaking game's server is not joined by the offline level.
  virtual void PlayOfflineAfterFailedStart(std::function<void()> playOffline) = 0;

  static inline MatchmakingStart* Service = nullptr;
};
