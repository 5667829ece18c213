// The mission start: the order in which levels are requested, a start through matchmaking that
// stores the match and opens its level through the lobby, and the offline offer after a failed
// ping or a refused request, which clears the stored match before the level plays.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/LoadScene.h"
#include "foundations/Localization.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "seams/AbstractUIManager.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/AnalyticsFixture.h"
#include "ui/MissionView.h"

namespace {

using Level = MapsConfig::LevelInfo;
using Address = VornhelmNetworkManager::MatchServerAddress;

// What the overlays of a test did: the clones of the template write here.
struct OverlayLog {
  // Filled by SetMessage only; the localization key an overlay opens with is not listed here.
  std::vector<std::string> messages;
  // Counts the calls that set a localization key, which the flow makes once per overlay.
  int opened = 0;
  int disposed = 0;
};
// The flow clones the template by itself, so a test can't hand the clones a log; they reach it
// through this pointer. It is null outside a test, and each write checks for that.
OverlayLog* overlays = nullptr;

class RecordingOverlay : public engine::Component, public ILoadingWindow {
 public:
  std::string Message() const override { return _message; }
  void SetMessage(std::string message) override {
    // The member takes a copy first, because the argument is moved into the log on the next line.
    _message = message;
    if (overlays) overlays->messages.push_back(std::move(message));
  }
  void SetLocalizationKey(const std::string& key) override {
    _message = key;
    if (overlays) ++overlays->opened;
  }
  void Dispose() override {
    // A repeated call changes nothing, so the log counts closed overlays rather than calls.
    if (_disposed) return;
    _disposed = true;
    if (overlays) ++overlays->disposed;
  }

 private:
  std::string _message;
  bool _disposed = false;
};

// Matchmaking as the flow sees it, answering from a script.
class ScriptedMatchmaking final : public MatchmakingStart {
 public:
  bool pingAnswers = true;
  bool startFaults = false;
  Reply reply;
  std::vector<Request> requests;
  // Points to the fixture's call log. It has to be set before the first call, since the methods
  // use it without checking.
  std::vector<std::string>* calls = nullptr;

  engine::Task<bool> Ping() override {
    calls->push_back("ping");
    return engine::FromResult(pingAnswers);
  }
  engine::Task<Reply> StartGame(Request request) override {
    // Request and call are recorded before the scripted error, so a faulted start still leaves its
    // trace.
    requests.push_back(request);
    calls->push_back("start");
    if (startFaults) throw std::runtime_error("broken service");
    Reply answer = reply;
    std::vector<std::string>* log = calls;
    // The callback captures the log pointer and not the object, and writes only when the flow runs
    // it. Its place in the log therefore shows when the client info was stored.
    answer.StoreClientSideInfo = [log] { log->push_back("store client info"); };
    return engine::FromResult(answer);
  }
  // The address is reset before the level is played, so the offline game can't find the old match.
  void PlayOfflineAfterFailedStart(std::function<void()> playOffline) override {
    calls->push_back("clear match");
    VornhelmNetworkManager::MatchAddress.reset();
    playOffline();
  }
};

class NamedPlayer : public EmptyPlayerDataConroller {
 public:
  std::string DisplayName() const override { return "Ann"; }
};

std::string ActiveScene() {
  engine::Scene* active = engine::SceneManager::GetActiveScene();
  return active != nullptr ? active->name() : "";
}

class MissionStartTest : public testsupport::AnalyticsTest {
 protected:
  // Points the static service at the scripted one, registers empty scenes under the names the flow
  // loads, and replaces the player data and the overlay with recording or fixed versions.
  MissionStartTest() {
    overlays = &overlayLog;
    matchmaking.calls = &calls();
    MatchmakingStart::Service = &matchmaking;
    VornhelmNetworkManager::MatchAddress.reset();
    LoadScene::CurrentScene.clear();
    for (const char* name : {"StartScene", "LoadingScene", "Lobby", "LVL_BASE"}) {
      engine::SceneManager::RegisterScene(name, [](engine::Scene&) {});
    }
    Localization::Instanse()->Rewrite(
        "DialogWindows.MatchmakingStartGame.Joined|Joined\n"
        "DialogWindows.MatchmakingStartGame.Creted|Created\n"
        "DialogWindows.MatchmakingSingleStartGame.Header|No match\n"
        "DialogWindows.MatchmakingSingleStartGame.Button|Play alone\n"
        "DialogWindows.MatchmakingSingleStartGame.Message|Matchmaking failed: {error}\n");
    engine::GameObject* keep = engine::GameObject::Create("Kept");
    engine::DontDestroyOnLoad(keep);
    keep->AddComponent<MapsConfig>()->SystemScenes.LevelBase = "LVL_BASE";
    // Asking for the instance may itself create a controller. It is destroyed, and a step lets
    // that take effect, before the named player is added, so that only one is left to be found.
    if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
    Step();
    keep->AddComponent<NamedPlayer>();
    overlayTemplate = engine::GameObject::Create("LoadingWindow");
    overlayTemplate->AddComponent<RecordingOverlay>();
    engine::DontDestroyOnLoad(overlayTemplate);
    // The flow looks the overlay up under this path, so its clones are recording overlays.
    engine::Resources::RegisterObject("UI/LoadingWindow", overlayTemplate);
  }
  ~MissionStartTest() override {
    // The service is a member of this fixture, so the static pointer must not outlive it. The
    // other statics are reset so that no test sees the match or scene of the one before.
    MatchmakingStart::Service = nullptr;
    VornhelmNetworkManager::MatchAddress.reset();
    LoadScene::CurrentScene.clear();
    engine::Resources::Clear();
    overlays = nullptr;
  }

  static OneButtonDialog* OnlyBox() {
    std::vector<OneButtonDialog*> boxes = engine::FindObjectsOfType<OneButtonDialog>();
    // A non-fatal check, because the fatal ones need a function that returns void; callers test
    // the result for null instead.
    EXPECT_EQ(boxes.size(), 1u);
    return boxes.empty() ? nullptr : boxes[0];
  }

  // Runs the flow to its end within a bounded wait and demands that it didn't fault. A test that
  // expects an error has to call MissionView::Play itself.
  void Play(std::vector<Level> levels, bool anyMatch = false, MatchPlayersGroup group = MatchPlayersGroup::All) {
    engine::Task<void> play = MissionView::Play(std::move(levels), anyMatch, group);
    StepUntil([&] { return play.IsCompleted(); }, 10);
    ASSERT_TRUE(play.IsCompleted());
    ASSERT_FALSE(play.IsFaulted());
    Step();  // a scene load takes effect at the end of a frame
  }

  OverlayLog overlayLog;
  ScriptedMatchmaking matchmaking;
  engine::GameObject* overlayTemplate = nullptr;
};

// The fields are scene, game mode, arrangement and scenario, in that order.
const Level kCityBoss{"LVL_CITY", "Boss", "Default", "2"};
const Level kSwampClearing{"LVL_SWAMP", "Clearing", "Night", "0"};

TEST(MissionStartOrder, TheLastGameModeIsLeftOutAndTheLastSceneGoesLast) {
  struct Case {
    const char* name;
    std::vector<Level> levels;
    const char* lastScene;
    const char* lastMode;
    std::vector<std::string> expected;  // scenes in request order
  };
  // In the last case no level has the mode Boss, so nothing is dropped; both A levels move behind
  // B and C and keep their own order. In the second case dropping Boss would leave nothing, so the
  // list comes back as it was, and A isn't moved to the end either.
  const Case cases[] = {
      {"the last mode is left out", {{"A", "Boss"}, {"B", "Clearing"}, {"C", "Boss"}}, "", "Boss", {"B"}},
      {"nothing left: unchanged", {{"A", "Boss"}, {"C", "Boss"}}, "A", "Boss", {"A", "C"}},
      {"one level is never filtered", {{"A", "Boss"}}, "A", "Boss", {"A"}},
      {"the last scene goes last, the rest keep their order",
       {{"A", "Clearing"}, {"B", "Samples"}, {"A", "Supplies"}, {"C", "Clearing"}},
       "A",
       "Boss",
       {"B", "C", "A", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> scenes;
    for (const Level& level : MissionView::OrderLevels(c.levels, c.lastScene, c.lastMode))
      scenes.push_back(level.Scene);
    EXPECT_EQ(scenes, c.expected);
  }
}

TEST_F(MissionStartTest, AMatchFoundIsStoredAndItsLevelOpensThroughTheLobby) {
  // Neither level has this mode, so both stay in the request and keep their order.
  engine::PlayerPrefs::SetString("LastGameModePlayed", "Samples");
  // The reply names a level that wasn't requested. The checks below show that the flow opens the
  // reply's level and not the first of its own list.
  matchmaking.reply = {.Success = true,
                       .JoinedTheMatch = true,
                       .Result = "Success, JoinedTheMatch",
                       .Level = {"LVL_HARBOUR", "Supplies", "Storm", "7"},  // any match was allowed
                       .Address = {"10.0.0.5", 20001}};

  Play({kCityBoss, kSwampClearing}, true, MatchPlayersGroup::Tutorial);

  ASSERT_EQ(matchmaking.requests.size(), 1u);
  const MatchmakingStart::Request& request = matchmaking.requests[0];
  EXPECT_EQ(request.ClientName, "Ann");
  EXPECT_TRUE(request.AllowConnectionToAnyMatch);
  // The group travels as a number, and Tutorial is 1.
  EXPECT_EQ(request.PlayersGroup, 1u);
  ASSERT_EQ(request.Levels.size(), 2u);
  EXPECT_EQ(request.Levels[0].Scene, "LVL_CITY");
  EXPECT_EQ(request.Levels[1].Arrangement, "Night");
  EXPECT_EQ(calls(), (std::vector<std::string>{"ping", "start", "store client info"}));

  EXPECT_EQ(VornhelmNetworkManager::MatchAddress, (Address{"10.0.0.5", 20001}));
  EXPECT_EQ(LoadScene::LastScenePlayed(), "LVL_HARBOUR");
  EXPECT_EQ(LoadScene::LastGameModePlayed(), "Supplies");
  EXPECT_EQ(LoadScene::CurrentScene, "LVL_HARBOUR");
  EXPECT_EQ(LoadScene::CurrentScenario, "7");
  EXPECT_EQ(LoadScene::CurrentArrangement, "Storm");
  // The level is only noted as the current scene; the scene that actually opens is the lobby.
  EXPECT_EQ(ActiveScene(), "Lobby");
  EXPECT_EQ(overlayLog.messages, (std::vector<std::string>{"Joined\nLVL_HARBOUR"}));
  EXPECT_EQ(overlayLog.opened, 1);
  EXPECT_EQ(overlayLog.disposed, 1);
}

TEST_F(MissionStartTest, TheOverlayNamesANewMatchAndNothingElse) {
  struct Case {
    bool joined, created;
    std::vector<std::string> messages;
  };
  // A new match shows its own text followed by the scene on a second line. With neither flag set
  // the overlay gets no message but is still closed.
  const Case cases[] = {{false, true, {"Created\nLVL_CITY"}}, {false, false, {}}};
  for (const Case& c : cases) {
    // The log is emptied for each case, since one fixture serves both.
    overlayLog = {};
    matchmaking.reply = {.Success = true, .JoinedTheMatch = c.joined, .CretedNewMatch = c.created, .Level = kCityBoss};
    Play({kCityBoss});
    EXPECT_EQ(overlayLog.messages, c.messages);
    EXPECT_EQ(overlayLog.disposed, 1);
  }
}

TEST_F(MissionStartTest, AFailedPingOffersTheFirstLevelOfflineAndClearsTheOldMatchFirst) {
  // Left from an earlier matchmaking game.
  VornhelmNetworkManager::MatchAddress = Address{"10.0.0.9", 20000};
  // Boss was played last, so the city level is dropped and the swamp level becomes the first of
  // the list, the one offered offline.
  engine::PlayerPrefs::SetString("LastGameModePlayed", "Boss");
  matchmaking.pingAnswers = false;

  Play({kCityBoss, kSwampClearing});

  // The ping comes first, and when it fails no request is sent.
  EXPECT_TRUE(matchmaking.requests.empty());
  EXPECT_EQ(overlayLog.disposed, 1);
  OneButtonDialog* box = OnlyBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Header(), "NO MATCH");
  // The reason takes the place of {error} in the localized message.
  EXPECT_EQ(box->Message(), "Matchmaking failed: TimeoutException");
  EXPECT_TRUE(box->ShowButton());
  EXPECT_TRUE(box->ShowCloseButton());
  // Nothing is loaded before the press.
  StepFrames(2);
  EXPECT_EQ(LoadScene::CurrentScene, "");
  EXPECT_TRUE(VornhelmNetworkManager::MatchAddress.has_value());

  // Only the press hands over to the service, which clears the match and then plays the level; the
  // call log checks that nothing else happened.
  box->ClickButton();
  Step();
  EXPECT_EQ(calls(), (std::vector<std::string>{"ping", "clear match"}));
  EXPECT_FALSE(VornhelmNetworkManager::MatchAddress.has_value());
  // The first of the ordered list: the Boss level was left out.
  EXPECT_EQ(LoadScene::CurrentScene, "LVL_SWAMP");
  EXPECT_EQ(LoadScene::CurrentGamemode, "Clearing");
  EXPECT_EQ(ActiveScene(), "Lobby");
}

TEST_F(MissionStartTest, ARefusedRequestNamesItsFlagsAndClosingStaysPut) {
  matchmaking.reply = {.Success = false, .CretedNewMatch = true, .Result = "CretedNewMatch, ServerNotFound"};

  // Remembered because closing the box has to leave the player in whatever scene was active.
  const std::string before = ActiveScene();
  Play({kCityBoss});

  OneButtonDialog* box = OnlyBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Message(), "Matchmaking failed: CretedNewMatch, ServerNotFound");
  // A refused request must not count as played, or it would change the order of levels at the next
  // start.
  EXPECT_EQ(LoadScene::LastScenePlayed(), "");
  box->ClickCloseButton();
  StepFrames(2);
  EXPECT_EQ(LoadScene::CurrentScene, "");
  EXPECT_EQ(ActiveScene(), before);
  // Closing leaves no "clear match" entry, so the stored match is dropped only when the offline
  // game is accepted.
  EXPECT_EQ(calls(), (std::vector<std::string>{"ping", "start"}));
}

TEST_F(MissionStartTest, AnErrorInsideTheStartFaultsItsTaskAfterTheOverlayWent) {
  matchmaking.startFaults = true;
  // Called without the helper, which would fail the test on a faulted task.
  engine::Task<void> play = MissionView::Play({kCityBoss}, false, MatchPlayersGroup::All);
  StepUntil([&] { return play.IsCompleted(); }, 10);
  ASSERT_TRUE(play.IsCompleted());
  EXPECT_TRUE(play.IsFaulted());
  // The overlay is closed even though the start threw, and no offline offer appears in its place.
  EXPECT_EQ(overlayLog.disposed, 1);
  EXPECT_TRUE(engine::FindObjectsOfType<OneButtonDialog>().empty());
}

TEST_F(MissionStartTest, WithoutMatchmakingTheOfflineOfferStillClearsTheAddress) {
  // Without a service the flow reports ServerNotFound and has to clear the address itself, as the
  // scripted service isn't there to do it.
  MatchmakingStart::Service = nullptr;
  VornhelmNetworkManager::MatchAddress = Address{"10.0.0.9", 20000};
  Play({kCityBoss});
  OneButtonDialog* box = OnlyBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Message(), "Matchmaking failed: ServerNotFound");
  box->ClickButton();
  EXPECT_FALSE(VornhelmNetworkManager::MatchAddress.has_value());
  EXPECT_EQ(LoadScene::CurrentScene, "LVL_CITY");
}

TEST_F(MissionStartTest, AStartWithoutALevelStartsNothing) {
  Play({});
  // An empty list stops the flow before the ping. The overlay is closed all the same, and an error
  // is logged.
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(overlayLog.disposed, 1);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "without a level"));
}

}  // namespace
