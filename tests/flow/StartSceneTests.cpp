// The first scene: its three gates hold the start until each opens, the content of the next
// scene and the login hold the load, and the player's tutorial keys choose the route and what
// is queued for download first.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "flow/LoadScene.h"
#include "flow/StartScene.h"
#include "foundations/Localization.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/services/RecordingAnalyticsService.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/config/ScenarioMirror.h"

namespace {

// A store whose login and user state the test opens.
class GatedPlayer : public EmptyPlayerDataConroller {
 public:
  // Both flags start open, so a test closes only the gate it is about. The scene asks for them
  // again on later frames, which lets a test open a gate midway.
  bool loggedIn = true;
  bool userState = true;
  bool Authenticated() const override { return loggedIn; }
  bool UserStateIsLoaded() const override { return userState; }
};

class StartSceneTest : public testsupport::ScenarioDownloadTest {
 protected:
  StartSceneTest() {
    analytics = std::make_shared<engine::RecordingAnalyticsService>();
    engine::AnalyticsServices::Install(analytics, nullptr);
    // The start event is sent once per run, and that memory is static. Without the reset, only the
    // first test of the process could see the event.
    StartScene::ResetForTests();
    LoadScene::CurrentScene.clear();
    // The configuration's start made the offline store; this test's store takes its place.
    if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
    Step();
    // Tutorial1 and Tutorial2 are left out: the routes only queue their downloads and never open
    // them here.
    for (const char* name : {"StartScene", "LoadingScene", "Lobby", "LVL_BASE", "Tutorial0"}) {
      engine::SceneManager::RegisterScene(name, [](engine::Scene&) {});
    }
    engine::GameObject* keep = engine::GameObject::Create("Kept");
    // The start opens other scenes, which would take ordinary objects with them. The store and the
    // catalogue have to survive that, as the start reads them again afterwards.
    engine::DontDestroyOnLoad(keep);
    player = keep->AddComponent<GatedPlayer>();
    maps = keep->AddComponent<MapsConfig>();
    // The system scenes are named but the catalogue has no chapter yet, so the first gate stays
    // closed until FillCatalogue is called.
    maps->SystemScenes.LevelBase = "LVL_BASE";
    maps->SystemScenes.Tutorial0 = {.Scene = "Tutorial0"};
    maps->SystemScenes.Tutorial1 = {.Scene = "Tutorial1"};
    maps->SystemScenes.Tutorial2 = {.Scene = "Tutorial2"};
  }
  // The service registry is static, so the recorder is taken out again and later suites do not
  // report into it.
  ~StartSceneTest() override {
    engine::AnalyticsServices::Install(nullptr, nullptr);
    LoadScene::CurrentScene.clear();
  }

  // The catalogue's missions; `baseContent` gives the home base a bundle nothing has downloaded.
  void FillCatalogue(bool baseContent = false) {
    MapsConfig::Mission base;
    base.Scene = "LVL_BASE";
    if (baseContent) base.DLCList = {"base_bundle"};
    // Appends a chapter on each call. A test that wants to replace the content must clear the
    // chapters first, or the mission with the missing bundle would remain.
    maps->Chapters.push_back({.Name = "system", .Missions = {base}});
  }

  StartScene* OpenScene() {
    engine::GameObject* root = engine::GameObject::Create("StartScene");
    auto* scene = root->AddComponent<StartScene>();
    // The bar and the text are assigned after the component is added but before a frame runs, so
    // the scene finds both when it starts.
    scene->ProgressBar = engine::GameObject::Create("Bar", root->transform())->AddComponent<engine::Image>();
    scene->ProgressText = engine::GameObject::Create("Status", root->transform())->AddComponent<engine::Text>();
    return scene;
  }

  std::string ActiveScene() const {
    engine::Scene* active = engine::SceneManager::GetActiveScene();
    return active != nullptr ? active->name() : "";
  }

  // Counts exact names only, so other events recorded during the start do not disturb the result.
  int Reported(const std::string& name) const {
    return static_cast<int>(std::count_if(analytics->events().begin(), analytics->events().end(),
                                          [&](const auto& event) { return event.name == name; }));
  }

  std::shared_ptr<engine::RecordingAnalyticsService> analytics;
  GatedPlayer* player = nullptr;
  MapsConfig* maps = nullptr;
};

struct RouteCase {
  const char* name;
  std::vector<std::string> keys;
  const char* opened;  // the scene the load opens
  const char* target;  // the selection's scene
  std::vector<std::string> queued;
  friend void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }
};

class StartSceneRouteTest : public StartSceneTest, public ::testing::WithParamInterface<RouteCase> {};

// A route shows in three places: the scene that opens, the scene that is selected, and the
// downloads queued ahead. The opened scene is the lobby for the tutorial level and the loading
// scene for the base.
TEST_P(StartSceneRouteTest, TheTutorialKeysChooseTheRouteAndTheDownloadsQueuedFirst) {
  const RouteCase& c = GetParam();
  FillCatalogue();
  for (const std::string& key : c.keys) player->TutorialMainState.MutableValue().Add(key);
  // Captures before the scene is opened, since the queueing is observed only through its log
  // lines.
  testsupport::LogCapture log;
  OpenScene();
  StepFrames(3);
  EXPECT_EQ(ActiveScene(), c.opened);
  EXPECT_EQ(LoadScene::CurrentScene, c.target);
  // All three candidates are checked in both directions, so a download queued without need fails
  // just like a missing one. The searched text must match the logged line letter for letter.
  for (const char* scene : {"LVL_BASE", "Tutorial1", "Tutorial2"}) {
    bool expected = std::find(c.queued.begin(), c.queued.end(), scene) != c.queued.end();
    EXPECT_EQ(log.Has(engine::LogType::Log, std::string("Misson loaded completed:") + scene), expected) << scene;
  }
}

// Each finished step moves the queue on by one: a new player gets the base and Tutorial1 queued,
// after the arena only Tutorial1 is left, after the first multiplayer level it is Tutorial2, and
// after both nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, StartSceneRouteTest,
    ::testing::Values(RouteCase{"NewPlayer", {}, "Lobby", "Tutorial0", {"LVL_BASE", "Tutorial1"}},
                      RouteCase{"ArenaDone", {"TutorialArenaCompleted"}, "LoadingScene", "LVL_BASE", {"Tutorial1"}},
                      RouteCase{"FirstMultiplayerLevelDone",
                                {"TutorialArenaCompleted", "TutorialMPLevel1"},
                                "LoadingScene",
                                "LVL_BASE",
                                {"Tutorial2"}},
                      RouteCase{"BothMultiplayerLevelsDone",
                                {"TutorialArenaCompleted", "TutorialMPLevel1", "TutorialMPLevel2"},
                                "LoadingScene",
                                "LVL_BASE",
                                {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The gates are opened one by one, with three frames between to show that the start really waits.
// An empty selection is the sign that no load has begun.
TEST_F(StartSceneTest, EachGateHoldsTheStartUntilItOpens) {
  // With the arena done the next scene is the base, so the base's bundle decides whether the
  // content gate opens.
  player->TutorialMainState.MutableValue().Add("TutorialArenaCompleted");
  player->userState = false;
  StartScene* scene = OpenScene();
  StepFrames(3);
  EXPECT_EQ(LoadScene::CurrentScene, "") << "no chapter in the catalogue yet";
  FillCatalogue(/*baseContent=*/true);
  StepFrames(3);
  EXPECT_EQ(LoadScene::CurrentScene, "") << "the user state is not loaded";
  player->userState = true;
  // The login closes in the same moment as the user state opens. The content is now what holds the
  // start, and the login is ready to hold it next.
  player->loggedIn = false;
  StepFrames(3);
  EXPECT_EQ(LoadScene::CurrentScene, "") << "the base's content is missing";
  EXPECT_NE(scene->ProgressText->text.find("[0%]"), std::string::npos) << scene->ProgressText->text;

  // Content present, login still missing: the content's progress shows and nothing loads.
  maps->Chapters.clear();
  FillCatalogue(/*baseContent=*/false);
  StepFrames(3);
  EXPECT_EQ(LoadScene::CurrentScene, "");
  // Content that is complete shows as 90 percent while the login is missing, so the bar does not
  // look finished before the load can begin.
  EXPECT_NE(scene->ProgressText->text.find("[90%]"), std::string::npos) << scene->ProgressText->text;
  EXPECT_GT(scene->ProgressBar->fillAmount(), 0.f);

  player->loggedIn = true;
  StepFrames(2);
  EXPECT_EQ(ActiveScene(), "LoadingScene");
  EXPECT_EQ(LoadScene::CurrentScene, "LVL_BASE");
}

// A new player's first tutorial level: a level the catalogue plays through matchmaking goes to
// the mission start (when one is installed), any other is loaded through the lobby.
struct TutorialStartCase {
  const char* name;
  bool useMatchmaking;       // the catalogue's mission of the level
  bool missionStart;         // a mission start is installed
  const char* matchedLevel;  // the level the mission start was asked for ("" for none)
  const char* loaded;        // the scene loader's selection
  friend void PrintTo(const TutorialStartCase& c, std::ostream* os) { *os << c.name; }
};

class StartSceneTutorialStartTest : public StartSceneTest, public ::testing::WithParamInterface<TutorialStartCase> {
 protected:
  // The static hook captures a local list of the test by reference and must not outlive it.
  ~StartSceneTutorialStartTest() override { StartScene::PlayMatchmakingLevel = nullptr; }
};

TEST_P(StartSceneTutorialStartTest, AMatchmakingLevelGoesToTheMissionStart) {
  const TutorialStartCase& c = GetParam();
  FillCatalogue();
  MapsConfig::Mission tutorial;
  tutorial.Scene = "Tutorial0";
  tutorial.UseMatchmaking = c.useMatchmaking;
  // Added to the existing chapter, because the start finds out from the catalogue's mission
  // whether the level is played through matchmaking.
  maps->Chapters.front().Missions.push_back(tutorial);
  // The scenario is set on the system scene, not on the mission. Seeing it in the hook's argument
  // shows that the level handed over is the system scene's entry.
  maps->SystemScenes.Tutorial0.Scenario = "Tutorial0Scenario";
  std::vector<std::string> asked;
  if (c.missionStart) {
    StartScene::PlayMatchmakingLevel = [&](const MapsConfig::LevelInfo& level) {
      asked.push_back(level.Scene + ":" + level.Scenario);
    };
  }
  OpenScene();
  StepFrames(3);
  std::vector<std::string> expected;
  if (*c.matchedLevel != '\0') expected.push_back(c.matchedLevel);
  EXPECT_EQ(asked, expected) << "asked once, for the catalogue's level";
  // A level given to the mission start leaves the loader's selection untouched, so the lobby load
  // and the mission start never both happen. With no hook installed, a matchmaking level falls
  // back to the ordinary load.
  EXPECT_EQ(LoadScene::CurrentScene, c.loaded);
}

INSTANTIATE_TEST_SUITE_P(Levels, StartSceneTutorialStartTest,
                         ::testing::Values(TutorialStartCase{"MatchmakingLevel", true, true,
                                                             "Tutorial0:Tutorial0Scenario", ""},
                                           TutorialStartCase{"OfflineLevel", false, true, "", "Tutorial0"},
                                           TutorialStartCase{"NoMissionStart", true, false, "", "Tutorial0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The catalogue stays empty, so the start is held at its first gate and the event still goes out:
// it does not wait for the gates. Reloading the scene gives a second component in the same run,
// which must stay silent.
TEST_F(StartSceneTest, TheStartEventGoesOutOncePerRun) {
  OpenScene();
  StepFrames(2);
  engine::SceneManager::LoadScene("StartScene");
  Step();
  OpenScene();
  StepFrames(2);
  EXPECT_EQ(Reported("StartScene.Init"), 1);
}

TEST_F(StartSceneTest, ANetworkErrorShowsTheConnectionLossWithTheStartUpProgress) {
  player->userState = false;  // the first start: the bar and the full status are shown
  StartScene* scene = OpenScene();
  player->InitProgress.SetValue(40);
  // The error flag is static and shared by all stores. It is lowered again before the check, so a
  // failed expectation cannot leave it raised for later tests; no frame runs in between, so the
  // text still shows the loss.
  PlayerDataController::HasNetworkError.SetValue(true);
  StepFrames(2);
  PlayerDataController::HasNetworkError.SetValue(false);
  // The start-up progress of 40 takes the place of the code in the localized message.
  EXPECT_EQ(scene->ProgressText->text,
            Localization::Instanse()->Item("System.ConnectionLoss", "{code}", std::to_string(40)));
}

TEST(StartSceneSeconds, WholeSecondsExactUpToTenThenEven) {
  // Fractions are cut, so 7.9 gives 7. Above ten the value drops to the even second below: 11
  // gives 10, 25 gives 24 and 26.5 is cut to 26, which is already even. Long waits therefore
  // produce half as many distinct values.
  const std::pair<float, int> cases[] = {{0.f, 0}, {7.9f, 7}, {10.f, 10}, {11.f, 10}, {25.f, 24}, {26.5f, 26}};
  for (auto [seconds, reported] : cases) EXPECT_EQ(StartScene::ReportedSeconds(seconds), reported) << seconds;
}

}  // namespace
