// The mission start against the stand-in matchmaking service: a found match leaves its address
// and the player's credentials for the match; after a failed start the offline level clears
// what an earlier matchmaking game left before it plays.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/LoadScene.h"
#include "foundations/Localization.h"
#include "matchmaking/MatchmakingConfig.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "program/MissionStartService.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "server/MatchmakingPlayerConroller.h"
#include "tests/support/EngineFixture.h"
#include "tools/matchmaker/MatchmakerServer.h"
#include "ui/MissionView.h"

namespace {

using Result = MatchConnectionInfo::Result;
using Address = VornhelmNetworkManager::MatchServerAddress;

// Gives the player a fixed identity, so the tests can look up "player-1" among the service's
// admitted players and expect "Ann" in the lobby.
class NamedPlayer : public EmptyPlayerDataConroller {
 public:
  std::string ID() const override { return "player-1"; }
  std::string DisplayName() const override { return "Ann"; }
};

// Runs the matchmaking service inside the test process and points the client's config at it. The
// match address, the client's credentials and the current scene are static, so they are cleared
// both before and after each test.
class MissionStartServiceTest : public testsupport::EngineTest {
 protected:
  MissionStartServiceTest() : service({.firstMatchPort = 21000, .maxPlayersPerMatch = 2}) {
    EXPECT_TRUE(service.Start());
    MissionStartService::Install();
    VornhelmNetworkManager::MatchAddress.reset();
    MatchmakingPlayerConroller::ClientSideInfo.reset();
    LoadScene::CurrentScene.clear();
    for (const char* name : {"StartScene", "LoadingScene", "Lobby", "LVL_BASE"}) {
      // The scenes are empty: the tests need the names to be registered, not any content.
      engine::SceneManager::RegisterScene(name, [](engine::Scene&) {});
    }
    engine::GameObject* keep = engine::GameObject::Create("Kept");
    // Kept across scene changes, because it holds the config and the player data that the start
    // relies on.
    engine::DontDestroyOnLoad(keep);
    keep->AddComponent<MapsConfig>()->SystemScenes.LevelBase = "LVL_BASE";
    // Any player data controller already present is destroyed, and a frame stepped, before
    // NamedPlayer is added, so that the two do not compete for the single instance.
    if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
    Step();
    keep->AddComponent<NamedPlayer>();
    config = keep->AddComponent<MatchmakingConfig>();
    config->MatchmakingHost = service.baseUrl();
    // A known text with the {error} placeholder makes the dialog's message predictable, for
    // example "Failed: ServerNotFound".
    Localization::Instanse()->Rewrite("DialogWindows.MatchmakingSingleStartGame.Message|Failed: {error}\n");
  }
  ~MissionStartServiceTest() override {
    VornhelmNetworkManager::MatchAddress.reset();
    MatchmakingPlayerConroller::ClientSideInfo.reset();
    LoadScene::CurrentScene.clear();
  }

  // Steps frames until the start's task completes, then checks for a fault separately, as a
  // faulted task also counts as completed. A failed ASSERT here leaves only this helper, not the
  // calling test.
  void Play(std::vector<MapsConfig::LevelInfo> levels) {
    engine::Task<void> play = MissionView::Play(std::move(levels), false, MatchPlayersGroup::All);
    ASSERT_TRUE(StepUntilWorkersFinish([&] { return play.IsCompleted(); }));
    ASSERT_FALSE(play.IsFaulted());
    Step();
  }

  tools::MatchmakerServer service;
  MatchmakingConfig* config = nullptr;
};

// The first value is the scene, the third the arrangement and the fourth the scenario, which the
// tests read back from LoadScene.
const MapsConfig::LevelInfo kCity{"LVL_CITY", "Boss", "Default", "2"};

TEST_F(MissionStartServiceTest, AFoundMatchLeavesItsAddressAndTheCredentials) {
  Play({kCity});

  ASSERT_TRUE(MatchmakingPlayerConroller::ClientSideInfo.has_value());
  const MatchConnectionInfo& info = *MatchmakingPlayerConroller::ClientSideInfo;
  // The service is new for each test, so the first player creates a match instead of joining one;
  // both bits must be set together.
  EXPECT_EQ(info.MessageResult, Result::Success | Result::CretedNewMatch);
  EXPECT_EQ(info.ClientInfo.ClientID, "player-1");
  // Compares the credentials the service holds for this player with those the client received.
  EXPECT_EQ(service.Admitted(info.MatchPublicInfo.MatchPublicID, "player-1"), info.ClientInfo);
  ASSERT_EQ(info.MatchPublicInfo.LobbyInfo.Players.size(), 1u);
  EXPECT_EQ(info.MatchPublicInfo.LobbyInfo.Players[0].Name, "Ann");
  // The first match gets the first port the fixture configured, 21000.
  EXPECT_EQ(VornhelmNetworkManager::MatchAddress, (Address{"127.0.0.1", 21000}));
  EXPECT_EQ(LoadScene::CurrentScene, "LVL_CITY");
  EXPECT_EQ(LoadScene::CurrentScenario, "2");
  // The chosen level is only recorded in LoadScene at this point; the active scene is the lobby.
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "Lobby");
}

// The first Play fills the static match state, so that there is something to clear. The second
// asks for a different level, which lets the checks tell the old values from the new.
TEST_F(MissionStartServiceTest, TheOfflineLevelAfterAFailedStartClearsTheEarlierMatch) {
  Play({kCity});
  ASSERT_TRUE(MatchmakingPlayerConroller::ClientSideInfo.has_value());
  ASSERT_TRUE(VornhelmNetworkManager::MatchAddress.has_value());

  // The service is gone: the request fails.
  service.Stop();
  Play({{"LVL_SWAMP", "Clearing", "Night", "0"}});
  std::vector<OneButtonDialog*> boxes = engine::FindObjectsOfType<OneButtonDialog>();
  ASSERT_EQ(boxes.size(), 1u);
  // A refused ping or a failed request: either names its flag.
  const std::string message = boxes[0]->Message();
  EXPECT_TRUE(message == "Failed: TimeoutException" || message == "Failed: ServerNotFound") << message;
  // Nothing changes before the player chooses the offline game.
  EXPECT_TRUE(MatchmakingPlayerConroller::ClientSideInfo.has_value());
  EXPECT_EQ(LoadScene::CurrentScene, "LVL_CITY");

  // The checks follow with no frame stepped between, so the click itself must clear the old match
  // and set the new level.
  boxes[0]->ClickButton();
  EXPECT_FALSE(MatchmakingPlayerConroller::ClientSideInfo.has_value());
  EXPECT_FALSE(VornhelmNetworkManager::MatchAddress.has_value());
  EXPECT_EQ(LoadScene::CurrentScene, "LVL_SWAMP");
  EXPECT_EQ(LoadScene::CurrentArrangement, "Night");
}

// Needs no fixture, since ReplyOf is static and works on a hand-made reply.
TEST(MissionStartServiceReply, TheFlagsOfAReplyAreReadAsTheStartNeedsThem) {
  struct Case {
    std::int32_t flags;
    bool success, joined, created;
    const char* text;
  };
  const Case cases[] = {
      {Result::Success | Result::JoinedTheMatch, true, true, false, "Success, JoinedTheMatch"},
      {Result::Success | Result::CretedNewMatch, true, false, true, "Success, CretedNewMatch"},
      // Without the success bit a created match is still a failure.
      {Result::CretedNewMatch, false, false, true, "CretedNewMatch"},
      {Result::TimeoutException, false, false, false, "TimeoutException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MatchConnectionInfo info;
    info.MessageResult = c.flags;
    info.MatchPublicInfo.Scene = "LVL_CITY";
    info.MatchPublicInfo.Address = {"10.1.1.1", 20005};
    MatchmakingStart::Reply reply = MissionStartService::ReplyOf(info);
    EXPECT_EQ(reply.Success, c.success);
    EXPECT_EQ(reply.JoinedTheMatch, c.joined);
    EXPECT_EQ(reply.CretedNewMatch, c.created);
    EXPECT_EQ(reply.Result, c.text);
    // The level and address are expected in every row, so they are carried over even when the
    // flags mean failure.
    EXPECT_EQ(reply.Level.Scene, "LVL_CITY");
    EXPECT_EQ(reply.Address, (Address{"10.1.1.1", 20005}));
  }
}

}  // namespace
