#pragma once
// Follows one mission on a client, from the lobby to its result, as analytics events. The ids
// come from the current match selection; the mission id also carries the lobby's player count
// and is fixed when the mission loads. Main thread only.

#include <string>
#include <string_view>

#include "foundations/ResultStatistics.h"

class MissionsStatistics {
 public:
  MissionsStatistics() = delete;

  // The lobby scene started.
  static void StartLobby();
  // The lobby has loaded the level and handed over.
  static void CompletedLobby();
  // Right after CompletedLobby, with the players of the matchmaking lobby (1 without one).
  static void MissionLoaded(int playersCount);
  // The player left from the pause window.
  static void PlayerLeave();
  // The server kicked the player.
  static void PlayerKicked();
  // At each death of the local player, with the new death count.
  static void PlayerDeathCount(int deathCount);
  // The level ended on this client; `strResult` is "Victory" or "Loss".
  static void MissionComplete(const ResultStatistics& result, std::string_view strResult);

  // "unknow" until a mission has loaded.
  static const std::string& Mission();
  static int LobbyPlayersCount();

  // Back to the values of a fresh process.
  static void ResetForTests();
};
