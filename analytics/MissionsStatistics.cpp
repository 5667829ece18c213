/*
 * Keeps the id and player count of the last loaded mission in one process-wide state and turns
 * mission moments into analytics events. Lobby events build their id from the match selection on
 * each call, while mission events reuse the id stored by MissionLoaded. MissionLoaded therefore
 * has to come before the leave, kick, death and result calls it should label.
 */
#include "analytics/MissionsStatistics.h"

#include <algorithm>

#include "analytics/Metrica.h"
#include "foundations/MatchSelection.h"
#include "platform/core/Debug.h"

namespace {

struct State {
  int lobbyPlayersCount = 0;
  std::string mission = "unknow";
};

State& S() {
  static State state;
  return state;
}

// Built afresh at each use: the lobby may change the selection while it is open.
std::string LobbyId() {
  return engine::Format("{0}:{1}:{2}:{3}", MatchSelection::CurrentScene, MatchSelection::CurrentGamemode,
                        MatchSelection::CurrentArrangement, MatchSelection::CurrentScenario);
}

// Sends the same pair twice with key and value swapped, so one event is keyed by mission and the
// other by progress.
void ReportMission(std::string_view progress) {
  Metrica::ReportEvent("Missions.Progress", {{S().mission, std::string(progress)}});
  Metrica::ReportEvent("Missions.State", {{std::string(progress), S().mission}});
}

}  // namespace

void MissionsStatistics::StartLobby() {
  // Built once, so that both events carry the same id.
  std::string lobby = LobbyId();
  Metrica::ReportEvent("Missions.Lobby", {{lobby, std::string("Start")}});
  Metrica::ReportEvent("Missions.LobbyState", {{"Start", lobby}});
}

void MissionsStatistics::CompletedLobby() { Metrica::ReportEvent("Missions.LobbyState", {{"Completed", LobbyId()}}); }

void MissionsStatistics::MissionLoaded(int playersCount) {
  // Kept apart from the id because MissionComplete compares it with the size of the result.
  S().lobbyPlayersCount = playersCount;
  S().mission = engine::Format("{0}:{1}:{2}:{3}:{4}", MatchSelection::CurrentScene, MatchSelection::CurrentGamemode,
                               MatchSelection::CurrentArrangement, MatchSelection::CurrentScenario, playersCount);
  ReportMission("Loaded");
}

void MissionsStatistics::PlayerLeave() { ReportMission("Leave"); }

void MissionsStatistics::PlayerKicked() { ReportMission("Kick"); }

void MissionsStatistics::PlayerDeathCount(int deathCount) {
  Metrica::ReportEvent("Missions.DeathCount", {{S().mission, deathCount}});
  Metrica::ReportEvent("Missions.DeathCountState", {{std::to_string(deathCount), S().mission}});
}

void MissionsStatistics::MissionComplete(const ResultStatistics& result, std::string_view strResult) {
  ReportMission(strResult);
  long long online = std::count_if(result.Players.begin(), result.Players.end(),
                                   [](const ResultStatistics::Player& player) { return player.Online; });
  Metrica::ReportEvent("Missions.ResultOnlinePlayersCount", {{S().mission, online}});
  int resultCount = static_cast<int>(result.Players.size());
  // Reports only a mismatch: 4 players at load and 3 in the result give "3/4".
  if (resultCount != S().lobbyPlayersCount) {
    Metrica::ReportEvent("Missions.Log.ResulCount/LobbyPlayerCount",
                         {{S().mission, engine::Format("{0}/{1}", resultCount, S().lobbyPlayersCount)}});
  }
}

// The reference points into the shared state, so its text changes with the next MissionLoaded;
// copy it to keep it.
const std::string& MissionsStatistics::Mission() { return S().mission; }

int MissionsStatistics::LobbyPlayersCount() { return S().lobbyPlayersCount; }

void MissionsStatistics::ResetForTests() { S() = State{}; }
