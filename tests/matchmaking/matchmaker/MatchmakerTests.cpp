/*
 * Runs the game's matchmaking client against a real matchmaker server inside the test process. The
 * fixture starts the service, points the client's configuration at its address and creates one
 * player whose id can be changed, so a single client can act as several players in turn. Requests
 * go out through Matchmaking, and the tests check the replies, at times against what the service
 * itself recorded. They cover sharing and filling matches, joining by id, parties, refused
 * requests and the lobby's states. The player id must be set before each call, because it decides
 * who is asking.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "matchmaking/Matchmaking.h"
#include "matchmaking/MatchmakingConfig.h"
#include "platform/core/GameObject.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/EngineFixture.h"
#include "tools/matchmaker/MatchmakerServer.h"

using engine::Task;
using Result = MatchConnectionInfo::Result;

namespace {

// A player whose identity is a plain field: assigning id makes the following requests come from
// somebody else.
class SwitchablePlayer : public EmptyPlayerDataConroller {
 public:
  std::string ID() const override { return id; }
  std::string id = "player 1";
};

class MatchmakerTest : public testsupport::EngineTest {
 protected:
  // Two places per match let a test fill one with two requests, and the fixed first port makes the
  // addresses predictable: the first match gets 20000, the second 20001.
  MatchmakerTest() : _service({.firstMatchPort = 20000, .maxPlayersPerMatch = 2}) {
    EXPECT_TRUE(_service.Start());
    _player = engine::GameObject::Create("player")->AddComponent<SwitchablePlayer>();
    auto* config = engine::GameObject::Create("matchmaking")->AddComponent<MatchmakingConfig>();
    config->MatchmakingHost = _service.baseUrl();
  }

  // Asks for a match as the given player and waits for the reply. The id stays set afterwards, so
  // a later JoinGame or LobbyState call without a new id still speaks for this player.
  MatchConnectionInfo Start(const std::string& player, std::vector<MatchmakingRequest::MatchRequest> levels,
                            bool anyMatch = false) {
    _player->id = player;
    MatchmakingRequest request;
    request.ClientName = "name of " + player;
    request.AllowConnectionToAnyMatch = anyMatch;
    request.SortedMatchRequest = std::move(levels);
    return AwaitValue(Matchmaking::StartGame(request));
  }

  tools::MatchmakerServer _service;
  SwitchablePlayer* _player = nullptr;
};

// The fields are scene, game mode, arrangement and scenario, in that order.
const MatchmakingRequest::MatchRequest kCity{"LVL_CITY", "Boss", "Default", "2"};
const MatchmakingRequest::MatchRequest kSwamp{"LVL_SWAMP", "Clearing", "Default", "0"};

TEST_F(MatchmakerTest, PlayersOfOneLevelShareAMatchUntilItIsFull) {
  MatchConnectionInfo first = Start("player 1", {kCity});
  // Compared for equality, not just for success: the reply must carry these two flags and no
  // other.
  ASSERT_EQ(first.MessageResult, Result::Success | Result::CretedNewMatch);
  EXPECT_EQ(first.MatchPublicInfo.Address, (MatchAddress{"127.0.0.1", 20000}));
  EXPECT_EQ(first.MatchPublicInfo.Scene, "LVL_CITY");
  EXPECT_EQ(first.MatchPublicInfo.Scenario, "2");
  EXPECT_TRUE(engine::Guid::Parse(first.MatchPublicInfo.MatchPublicID));
  EXPECT_TRUE(engine::Guid::Parse(first.ClientInfo.AccessKey));
  EXPECT_EQ(first.ClientInfo.ClientID, "player 1");

  // The second wants the swamp first, but only the city has a match.
  MatchConnectionInfo second = Start("player 2", {kSwamp, kCity});
  ASSERT_EQ(second.MessageResult, Result::Success | Result::JoinedTheMatch);
  EXPECT_EQ(second.MatchPublicInfo.MatchPublicID, first.MatchPublicInfo.MatchPublicID);
  // Both players are in one match, yet each has an access key of its own.
  EXPECT_NE(second.ClientInfo.AccessKey, first.ClientInfo.AccessKey);
  ASSERT_EQ(second.MatchPublicInfo.LobbyInfo.Players.size(), 2u);
  EXPECT_EQ(second.MatchPublicInfo.LobbyInfo.Players[1].Name, "name of player 2");
  // What the service holds for the player must be the same pair that the reply handed out.
  EXPECT_EQ(_service.Admitted(first.MatchPublicInfo.MatchPublicID, "player 2"), second.ClientInfo);

  // Full at two: the third gets a new match on the next port.
  MatchConnectionInfo third = Start("player 3", {kCity});
  EXPECT_EQ(third.MessageResult, Result::Success | Result::CretedNewMatch);
  EXPECT_EQ(third.MatchPublicInfo.Address.Port, 20001);
  EXPECT_EQ(_service.matchCount(), 2u);

  // A player asking again keeps the credentials it was given.
  EXPECT_EQ(Start("player 1", {kCity}).ClientInfo, first.ClientInfo);
}

TEST_F(MatchmakerTest, JoinFindsAKnownMatchOnly) {
  MatchConnectionInfo created = Start("player 1", {kCity});
  engine::Guid id = *engine::Guid::Parse(created.MatchPublicInfo.MatchPublicID);
  _player->id = "player 2";
  // Player 2 takes the second of the two places, so the same call by player 3 is answered with
  // RoomIsFull and without the Success flag.
  EXPECT_EQ(AwaitValue(Matchmaking::JoinGame(id)).MessageResult, Result::Success | Result::JoinedTheMatch);
  _player->id = "player 3";
  EXPECT_EQ(AwaitValue(Matchmaking::JoinGame(id)).MessageResult, Result::RoomIsFull);
  // A default Guid belongs to no match.
  EXPECT_EQ(AwaitValue(Matchmaking::JoinGame(engine::Guid{})).MessageResult, Result::NotFoundMatch);
}

TEST_F(MatchmakerTest, AnyMatchAndPartiesAndRefusals) {
  Start("player 1", {kCity});
  // No swamp match exists. With anyMatch set the player is put into the running city match, where
  // a new swamp match would otherwise be made.
  EXPECT_EQ(Start("player 2", {kSwamp}, true).MatchPublicInfo.Scene, "LVL_CITY");

  _player->id = "player 3";
  // The city match above already has its two players, so the party's first member opens a new one.
  // Player 4 gives the same party name and size and must land in that same match.
  MatchConnectionInfo party = AwaitValue(Matchmaking::StartPartyGame({"LVL_CITY"}, "friends", 3));
  EXPECT_EQ(party.MessageResult, Result::Success | Result::CretedNewMatch);
  EXPECT_EQ(party.MatchPublicInfo.Scene, "LVL_CITY");
  _player->id = "player 4";
  EXPECT_EQ(AwaitValue(Matchmaking::StartPartyGame({"LVL_CITY"}, "friends", 3)).MatchPublicInfo.MatchPublicID,
            party.MatchPublicInfo.MatchPublicID);

  struct Case {
    const char* name;
    std::vector<MatchmakingRequest::MatchRequest> levels;
    std::int32_t result;
  };
  // Three different refusals: nothing asked for, an entry without a scene, and a scene whose text
  // is not a valid key. Each has its own result, so the client can tell them apart.
  const Case cases[] = {
      {"no level", {}, Result::NotHaveAvailableScenes},
      {"a level without a scene", {{"", "Boss", "", ""}}, Result::InvalidRequest},
      {"a scene that is no key", {{"../LVL", "", "", ""}}, Result::NotFoundSceneName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Start("player 5", c.levels).MessageResult, c.result);
  }
  _player->id = "player 5";
  // The overload that takes scene names must refuse an empty list in the same way.
  EXPECT_EQ(AwaitValue(Matchmaking::StartGame(std::vector<std::string>{})).MessageResult,
            Result::NotHaveAvailableScenes);
}

TEST_F(MatchmakerTest, TheLobbyPlaysOnceEveryPlayerIsLoadedAndReady) {
  Start("player 1", {kCity});
  MatchConnectionInfo second = Start("player 2", {kCity});
  ASSERT_TRUE(second.IsSuccess());

  struct Step {
    const char* player;
    float progress;
    bool ready;
    MatchLobbyInfo::LobbyState state;
  };
  // The steps build on each other, so their order matters. Progress 0 leaves the lobby waiting,
  // and the first 0.5 turns it to Loading. With both players at 1 it still loads while player 2 is
  // not ready, and it plays once that player is.
  const Step steps[] = {
      {"player 1", 0.f, false, MatchLobbyInfo::WaitingForPlayers},
      {"player 1", 0.5f, false, MatchLobbyInfo::Loading},
      {"player 1", 1.f, true, MatchLobbyInfo::Loading},
      {"player 2", 1.f, false, MatchLobbyInfo::Loading},
      {"player 2", 1.f, true, MatchLobbyInfo::Play},
      {"player 1", 0.2f, false, MatchLobbyInfo::Play},  // a match at play stays at play
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.player) + " " + std::to_string(step.progress));
    _player->id = step.player;
    // No match is named in the call: the lobby is found through the player's id, set just before.
    std::optional<MatchLobbyInfo> lobby = AwaitValue(Matchmaking::LobbyState(step.progress, step.ready));
    ASSERT_TRUE(lobby);
    EXPECT_EQ(lobby->State, step.state);
  }
  // An id that was never admitted has no lobby, so the result is empty and not some default state.
  _player->id = "stranger";
  EXPECT_FALSE(AwaitValue(Matchmaking::LobbyState(1.f, true)));
}

TEST_F(MatchmakerTest, AnswersThePing) { EXPECT_TRUE(AwaitValue(Matchmaking::Ping())); }

}  // namespace
