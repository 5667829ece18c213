/*
 * Drives the static mission reporter with direct calls and compares the event lines that reached
 * the recording service `first`. The fixture fills the global MatchSelection with S, Boss, A and
 * 0, which gives the lobby id S:Boss:A:0; loading a mission appends the lobby's player count as a
 * fifth part. Reporter state and selection are both static and outlive a test, so the fixture
 * resets them before and after it.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analytics/MissionsStatistics.h"
#include "foundations/MatchSelection.h"
#include "foundations/ResultStatistics.h"
#include "tests/analytics/RecordedEvents.h"
#include "tests/support/AnalyticsFixture.h"

namespace {

using testsupport::Lines;
using Lines_t = std::vector<std::string>;

class MissionsStatisticsTest : public testsupport::AnalyticsTest {
 protected:
  MissionsStatisticsTest() {
    MissionsStatistics::ResetForTests();
    Select("S", "Boss", "A", "0");
  }
  ~MissionsStatisticsTest() override {
    MissionsStatistics::ResetForTests();
    Select("", "", "", "");
  }

  static void Select(const char* scene, const char* mode, const char* arrangement, const char* scenario) {
    MatchSelection::CurrentScene = scene;
    MatchSelection::CurrentGamemode = mode;
    MatchSelection::CurrentArrangement = arrangement;
    MatchSelection::CurrentScenario = scenario;
  }

  // One player per flag: the vector's length becomes the result's player count, and its true flags
  // the online count. {true, false} gives 2 players, 1 of them online.
  static ResultStatistics Result(std::vector<bool> online) {
    ResultStatistics result;
    for (bool flag : online) {
      ResultStatistics::Player player;
      player.Online = flag;
      result.Players.push_back(player);
    }
    return result;
  }
};

TEST_F(MissionsStatisticsTest, MissionFromLobbyToVictoryReportsEachStepWithItsIds) {
  MissionsStatistics::StartLobby();
  MissionsStatistics::CompletedLobby();
  MissionsStatistics::MissionLoaded(3);
  MissionsStatistics::PlayerDeathCount(2);
  MissionsStatistics::MissionComplete(Result({true, false}), "Victory");

  EXPECT_EQ(MissionsStatistics::Mission(), "S:Boss:A:0:3");
  // Steps such as "Loaded" go out twice with key and value swapped, once under the id and once
  // under the step's name. The closing log appears because the result holds 2 players while the
  // mission was loaded for 3.
  EXPECT_EQ(Lines(*first), (Lines_t{
                               R"(Missions.Lobby{S:Boss:A:0:"Start"})",
                               R"(Missions.LobbyState{Start:"S:Boss:A:0"})",
                               R"(Missions.LobbyState{Completed:"S:Boss:A:0"})",
                               R"(Missions.Progress{S:Boss:A:0:3:"Loaded"})",
                               R"(Missions.State{Loaded:"S:Boss:A:0:3"})",
                               R"(Missions.DeathCount{S:Boss:A:0:3:2})",
                               R"(Missions.DeathCountState{2:"S:Boss:A:0:3"})",
                               R"(Missions.Progress{S:Boss:A:0:3:"Victory"})",
                               R"(Missions.State{Victory:"S:Boss:A:0:3"})",
                               R"(Missions.ResultOnlinePlayersCount{S:Boss:A:0:3:1})",
                               R"(Missions.Log.ResulCount/LobbyPlayerCount{S:Boss:A:0:3:"2/3"})",
                           }));
}

TEST_F(MissionsStatisticsTest, ResultWithTheLobbysPlayerCountSendsNoCountLog) {
  MissionsStatistics::MissionLoaded(2);
  // Drops the events of the load, so that the list below holds the completion alone.
  first->Clear();

  MissionsStatistics::MissionComplete(Result({true, true}), "Loss");

  EXPECT_EQ(Lines(*first), (Lines_t{
                               R"(Missions.Progress{S:Boss:A:0:2:"Loss"})",
                               R"(Missions.State{Loss:"S:Boss:A:0:2"})",
                               R"(Missions.ResultOnlinePlayersCount{S:Boss:A:0:2:2})",
                           }));
}

// An empty result still sends its online count, as the number 0, and 0 players against the 1 from
// the load count as a mismatch.
TEST_F(MissionsStatisticsTest, EmptyResultAgainstASoloLobbyLogsTheMismatch) {
  MissionsStatistics::MissionLoaded(1);
  first->Clear();

  MissionsStatistics::MissionComplete(ResultStatistics{}, "Loss");

  EXPECT_THAT(Lines(*first), testing::Contains(R"(Missions.ResultOnlinePlayersCount{S:Boss:A:0:1:0})"));
  EXPECT_THAT(Lines(*first), testing::Contains(R"(Missions.Log.ResulCount/LobbyPlayerCount{S:Boss:A:0:1:"0/1"})"));
}

// After the fixture's reset no mission has been loaded, so the literal "unknow" stands where the
// mission id would be.
TEST_F(MissionsStatisticsTest, LeavingOrKickBeforeAnyMissionReportsTheUnknownMission) {
  struct Case {
    void (*report)();
    const char* progress;
  };
  for (const Case& c :
       {Case{&MissionsStatistics::PlayerLeave, "Leave"}, Case{&MissionsStatistics::PlayerKicked, "Kick"}}) {
    SCOPED_TRACE(c.progress);
    first->Clear();
    c.report();
    // Doubled braces come out of Format as single ones: for "Leave" the first line reads
    // Missions.Progress{unknow:"Leave"}.
    EXPECT_EQ(Lines(*first), (Lines_t{
                                 engine::Format(R"(Missions.Progress{{unknow:"{0}"}})", c.progress),
                                 engine::Format(R"(Missions.State{{{0}:"unknow"}})", c.progress),
                             }));
  }
}

TEST_F(MissionsStatisticsTest, MissionIdIsFixedAtLoadWhileTheLobbyIdFollowsTheSelection) {
  MissionsStatistics::MissionLoaded(4);
  // Changing the selection after the load separates the two ids: the kick keeps S:Boss:A:0:4,
  // while the new lobby reads T:Clearing:B:1.
  Select("T", "Clearing", "B", "1");
  first->Clear();

  MissionsStatistics::PlayerKicked();
  MissionsStatistics::StartLobby();

  EXPECT_EQ(Lines(*first), (Lines_t{
                               R"(Missions.Progress{S:Boss:A:0:4:"Kick"})",
                               R"(Missions.State{Kick:"S:Boss:A:0:4"})",
                               R"(Missions.Lobby{T:Clearing:B:1:"Start"})",
                               R"(Missions.LobbyState{Start:"T:Clearing:B:1"})",
                           }));
}

}  // namespace
