// The client's scenes as the program builds them: each holds its controller with its widgets,
// a returning player's start runs from the first scene through the loading scene to the home
// base, and the windows the base opens are records under the window manager whose buttons a
// bot presses, up to the mission start.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/HTTPConfigsController.h"
#include "content/DLCManager.h"
#include "content/MapsConfig.h"
#include "content/PlayerConfig.h"
#include "flow/BaseLevel.h"
#include "flow/ClientScenes.h"
#include "flow/LoadScene.h"
#include "flow/LoadingSceneProgress.h"
#include "flow/MatchmakingStart.h"
#include "flow/StartScene.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/OneButtonDialog.h"
#include "tests/support/EngineFixture.h"
#include "tests/ui/PlatformScope.h"
#include "tools/mirror/MirrorServer.h"
#include "ui/ClientWindows.h"
#include "ui/MissionItem.h"
#include "ui/MissionsWindow.h"
#include "ui/ResultWindow.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCatalogue = R"({
  "SystemScenes": {"LevelBase": "LVL_BASE"},
  "Chapters": [
    {"Name": "system", "Missions": [{"Name": "Base", "Scene": "LVL_BASE", "Relesed": true}]},
    {"Name": "CITY", "Missions": [
      {"Name": "Test", "Scene": "TestLevel", "UseMatchmaking": true, "Relesed": true,
       "GameModes": [{"GameMode": "Clearing", "Arrangements": [{"Arrangement": "Clearing", "Scenarios": ["TestLevel"]}]}]}
    ]}
  ]
})";
constexpr const char* kPlatform = "Android";
constexpr const char* kLevelRewards =
    R"([{"level": 0, "rewards": {"maps": [{"scene": "TestLevel", "gameModes": ["Clearing"]}]}}])";

// A player who finished the tutorial: the start goes to the home base.
class ReturningPlayer : public EmptyPlayerDataConroller {
 public:
  ReturningPlayer() {
    for (const char* key : {"TutorialArenaCompleted", "TutorialMPLevel1", "TutorialMPLevel2"}) {
      TutorialMainState.MutableValue().Add(key);
    }
  }
  std::string ID() const override { return "alice"; }
};

// The matchmaking service as the mission start sees it: records the request and has no match.
class NoMatch final : public MatchmakingStart {
 public:
  std::vector<Request> requests;
  engine::Task<bool> Ping() override { return engine::FromResult(true); }
  engine::Task<Reply> StartGame(Request request) override {
    requests.push_back(std::move(request));
    return engine::FromResult(Reply{.Result = "ServerNotFound"});
  }
  void PlayOfflineAfterFailedStart(std::function<void()> playOffline) override { playOffline(); }
};

class ClientScenesTest : public testsupport::EngineTest {
 protected:
  ClientScenesTest() : _root(fs::temp_directory_path() / ("tarnby-client-scenes-" + std::to_string(getpid()))) {
    // Preferences and downloads of this test's own, apart from the other tests running at the
    // same time (the shipped resources come from the program's environment).
    _oldData = engine::Application::persistentDataPath();
    fs::create_directories(_root / "data");
    engine::Application::SetPersistentDataPath(_root / "data");
    Write(std::string(kPlatform) + ".json", R"({"NeedUpdate": false, "DLCVersion": "A"})");
    Write("A/MapsConfig.json", kCatalogue);
    Write("A/PlayerLevelRewardsConfig.json", kLevelRewards);
    Write("A/PlayerTasksConfig.json", "{}");
    Write("A/DLCList[" + std::string(kPlatform) + "].json", R"({"DLCList": []})");
    mirror = std::make_unique<tools::MirrorServer>(tools::MirrorOptions{.root = _root});
    EXPECT_TRUE(mirror->Start());
    StartScene::ResetForTests();
    LoadScene::CurrentScene.clear();
    MatchmakingStart::Service = &matchmaking;
    // The configuration's start made the offline store; this test's player takes its place.
    if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
    Step();
    engine::GameObject* kept = engine::GameObject::Create("Player");
    engine::DontDestroyOnLoad(kept);
    kept->AddComponent<ReturningPlayer>();
    auto* loader = engine::GameObject::Create("Configs")->AddComponent<HTTPConfigsController>();
    loader->ConfigsUrls = {mirror->baseUrl()};
    engine::DontDestroyOnLoad(loader->gameObject());
    EXPECT_TRUE(StepUntilWorkersFinish([] { return HTTPConfigsController::Instanse()->IsReady(); }));

    engine::SceneManager::RegisterScene("StartScene", ClientScenes::BuildStartScene);
    engine::SceneManager::RegisterScene("LoadingScene", ClientScenes::BuildLoadingScene);
    engine::SceneManager::RegisterScene("LVL_BASE", ClientScenes::BuildBaseScene);
    engine::SceneManager::RegisterScene("Lobby", [](engine::Scene&) {});
    ClientWindows::RegisterTemplates();
    _sceneChanges = engine::SceneManager::activeSceneChanged().Add(
        [this](engine::Scene*, engine::Scene* next) { scenes.push_back(next != nullptr ? next->name() : ""); });
  }
  ~ClientScenesTest() override {
    engine::SceneManager::activeSceneChanged().Remove(_sceneChanges);
    MatchmakingStart::Service = nullptr;
    LoadScene::CurrentScene.clear();
    mirror->Stop();
    fs::remove_all(_root);
    engine::Application::SetPersistentDataPath(_oldData);
  }

  void Write(const std::string& file, const std::string& text) {
    fs::path path = _root / "tarnby" / "1.0.0" / file;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  std::string ActiveScene() const {
    engine::Scene* active = engine::SceneManager::GetActiveScene();
    return active != nullptr ? active->name() : "";
  }

  // From the first scene to the home base, its start sequence done and the progression rules in
  // (they open the game modes of the missions window).
  bool StartToBase() {
    engine::SceneManager::LoadScene("StartScene");
    return StepUntilWorkersFinish([this] {
      return ActiveScene() == "LVL_BASE" && BaseLevel::instance && BaseLevel::instance->started().IsCompleted() &&
             PlayerConfig::instanse() != nullptr && PlayerConfig::instanse()->Loaded();
    });
  }

  std::unique_ptr<tools::MirrorServer> mirror;
  fs::path _oldData;
  NoMatch matchmaking;
  std::vector<std::string> scenes;

 private:
  // The documents are named by the platform: it is set here, whatever a test before left.
  uitest::PlatformScope _platform{kPlatform};
  fs::path _root;
  int _sceneChanges = 0;
};

TEST_F(ClientScenesTest, EachSceneHoldsItsControllerWithItsWidgets) {
  LoadScene::CurrentScene = "LVL_BASE";  // what the loading scene loads
  struct Case {
    const char* scene;
    std::function<bool()> built;
  };
  const Case cases[] = {
      {"StartScene",
       [] {
         auto* start = engine::FindObjectOfType<StartScene>();
         return start != nullptr && start->ProgressBar && start->ProgressText && MapsConfig::Instanse() != nullptr &&
                PlayerConfig::instanse() != nullptr && engine::FindObjectOfType<BuildVersionView>() != nullptr;
       }},
      {"LoadingScene",
       [] {
         auto* loading = engine::FindObjectOfType<LoadingSceneProgress>();
         return loading != nullptr && loading->ProgressBar;
       }},
      {"LVL_BASE",
       [] {
         auto* menu = engine::FindObjectOfType<BaseMenu>();
         return engine::FindObjectOfType<BaseLevel>() != nullptr && menu != nullptr && menu->mapButton;
       }},
  };
  for (const Case& c : cases) {
    engine::SceneManager::LoadScene(c.scene);
    Step();
    EXPECT_EQ(ActiveScene(), c.scene);
    EXPECT_TRUE(c.built()) << c.scene;
  }
}

TEST_F(ClientScenesTest, AReturningPlayersStartGoesThroughTheLoadingSceneToTheHomeBase) {
  ASSERT_TRUE(StartToBase()) << "stuck in " << ActiveScene();
  EXPECT_EQ(scenes, (std::vector<std::string>{"StartScene", "LoadingScene", "LVL_BASE"}));
  // The catalogue from the mirror and the progression rules outlive the first scene.
  ASSERT_NE(MapsConfig::Instanse(), nullptr);
  EXPECT_EQ(MapsConfig::Instanse()->Chapters.size(), 2u);
  ASSERT_NE(PlayerConfig::instanse(), nullptr);
  EXPECT_TRUE(PlayerConfig::instanse()->GetOpenedSceneModes().count("TestLevelClearing"));
  EXPECT_TRUE(LoadScene::Simple);
  // The test mirror has no texts: only their lookups fail.
  EXPECT_EQ(logs().ErrorCount(), logs().Count(engine::LogType::Error, "Localization error key"));
}

TEST_F(ClientScenesTest, LeavingALevelAndReopeningTheFirstSceneLeadBackToAFreshBaseWithTheRunsServicesKept) {
  engine::SceneManager::RegisterScene("Level1", [](engine::Scene&) {});
  ASSERT_TRUE(StartToBase());
  // By instance id: a new base may be made where the destroyed one was.
  int lastBase = BaseLevel::instance->GetInstanceID();
  // A level's end (the result's leave, a lost connection) goes home through the loading scene;
  // a kicked player is sent to the first scene, whose gates lead home again.
  const std::vector<std::function<void()>> ways = {[] { LoadScene::LoadBase(); }, [] { LoadScene::LoadStartScene(); }};
  for (const auto& leave : ways) {
    engine::SceneManager::LoadScene("Level1");
    Step();
    scenes.clear();
    leave();
    ASSERT_TRUE(StepUntilWorkersFinish([this] {
      return ActiveScene() == "LVL_BASE" && BaseLevel::instance && BaseLevel::instance->started().IsCompleted();
    }));
    EXPECT_EQ(scenes.back(), "LVL_BASE");
    EXPECT_NE(BaseLevel::instance->GetInstanceID(), lastBase);
    lastBase = BaseLevel::instance->GetInstanceID();
    // One catalogue, one content manager and one set of progression rules for the whole run.
    EXPECT_EQ(engine::FindObjectsOfType<MapsConfig>().size(), 1u);
    EXPECT_EQ(engine::FindObjectsOfType<DLCManager>().size(), 1u);
    EXPECT_EQ(engine::FindObjectsOfType<PlayerConfig>().size(), 1u);
    EXPECT_EQ(engine::FindObjectsOfType<BaseLevel>().size(), 1u);
  }
  EXPECT_EQ(scenes, (std::vector<std::string>{"StartScene", "LoadingScene", "LVL_BASE"}));
}

// A base without content may be reached before the content manager has hashed its files, when
// it refuses every activation: the loading scene waits for it rather than fail the load.
TEST_F(ClientScenesTest, TheLoadingSceneWaitsForTheContentManagerToStartUp) {
  ASSERT_TRUE(StartToBase());
  for (DLCManager* started : engine::FindObjectsOfType<DLCManager>()) engine::DestroyImmediate(started->gameObject());
  engine::GameObject* holder = engine::GameObject::Create("DLCManager");
  engine::DontDestroyOnLoad(holder);
  auto* manager = holder->AddComponent<DLCManager>();
  ASSERT_FALSE(manager->Initialized());
  scenes.clear();
  LoadScene::LoadBase();
  StepFrames(30);
  EXPECT_EQ(ActiveScene(), "LoadingScene");
  EXPECT_TRUE(ClientWindows::Open().empty())
      << "a box over the loading scene: " << ClientWindows::Describe(*ClientWindows::Open().back());
  engine::Task<void> init = manager->Init({});
  ASSERT_TRUE(StepUntilWorkersFinish([this] {
    return ActiveScene() == "LVL_BASE" && BaseLevel::instance && BaseLevel::instance->started().IsCompleted();
  })) << "stuck in "
      << ActiveScene();
  EXPECT_EQ(scenes, (std::vector<std::string>{"LoadingScene", "LVL_BASE"}));
}

TEST_F(ClientScenesTest, TheBasesWindowsArePressedFromTheMapToTheMissionStart) {
  ASSERT_TRUE(StartToBase());
  auto* menu = engine::FindObjectOfType<BaseMenu>();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(ClientWindows::Open().empty());
  ASSERT_TRUE(ClientWindows::Press(*menu->gameObject(), "MAP"));
  Step();
  auto* map = ClientWindows::Find<MapWindow>();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(ClientWindows::Describe(*map->gameObject()), "MapWindow(Clone) [Back] [SWAMP] [CITY]");

  ASSERT_TRUE(ClientWindows::Press(*map->gameObject(), "CITY"));
  StepFrames(3);
  auto* missions = ClientWindows::Find<MissionsWindow>();
  ASSERT_NE(missions, nullptr);
  EXPECT_EQ(missions->Chapter, "CITY");
  auto* item = missions->GetComponentInChildren<MissionItem>();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Data.Scene, "TestLevel");
  ASSERT_EQ(item->modes().size(), 1u);
  EXPECT_FALSE(item->modes().front()->IsLocked);
  ASSERT_TRUE(ClientWindows::Press(*item->gameObject(), "Clearing"));
  StepFrames(3);

  ASSERT_EQ(matchmaking.requests.size(), 1u);
  ASSERT_EQ(matchmaking.requests.front().Levels.size(), 1u);
  const MapsConfig::LevelInfo& asked = matchmaking.requests.front().Levels.front();
  EXPECT_EQ(asked.Scene + "/" + asked.GameMode + "/" + asked.Arrangement + "/" + asked.Scenario,
            "TestLevel/Clearing/Clearing/TestLevel");
  // No match: the offer of the offline game is a box among the records, over both windows.
  std::vector<engine::GameObject*> open = ClientWindows::Open();
  ASSERT_EQ(open.size(), 3u);
  auto* box = open.back()->GetComponent<OneButtonDialog>();
  ASSERT_NE(box, nullptr);
  const std::string seen = ClientWindows::Describe(*open.back());
  EXPECT_EQ(seen, "OneButtonDialog \"" + box->Header() + "\" \"" + box->Message() + "\" [" + box->ButtonCaption() +
                      "] [Close]");
  EXPECT_FALSE(box->ButtonCaption().empty());

  // The box covers the windows below it: their buttons take no touch until it is answered.
  EXPECT_FALSE(ClientWindows::Press(*missions->gameObject(), "Back"));
  EXPECT_FALSE(ClientWindows::Press(*map->gameObject(), "Back"));
  Step();
  ASSERT_EQ(ClientWindows::Open().size(), 3u);
  // The box's action plays the level offline: through the lobby.
  ASSERT_TRUE(ClientWindows::Press(*box->gameObject(), box->ButtonCaption()));
  StepFrames(2);
  EXPECT_EQ(ActiveScene(), "Lobby");
  EXPECT_EQ(LoadScene::CurrentScene, "TestLevel");
}

// A pointer's press, as the UI event system gives it to a control.
class PointerDownRecorder final : public engine::Component, public engine::IPointerDownHandler {
 public:
  int downs = 0;
  void OnPointerDown(engine::PointerEventData&) override { ++downs; }
};

TEST_F(ClientScenesTest, ControlsArePressedThroughTheEventSystemTheFirstSceneKeepsForTheRun) {
  ASSERT_TRUE(StartToBase());
  EXPECT_EQ(engine::FindObjectsOfType<engine::EventSystem>().size(), 1u);
  ASSERT_NE(engine::EventSystem::current(), nullptr);
  auto* menu = engine::FindObjectOfType<BaseMenu>();
  ASSERT_NE(menu, nullptr);
  auto* pointer = menu->mapButton->gameObject()->AddComponent<PointerDownRecorder>();
  ASSERT_TRUE(ClientWindows::Press(*menu->gameObject(), "MAP"));
  Step();
  EXPECT_EQ(pointer->downs, 1);
  EXPECT_NE(ClientWindows::Find<MapWindow>(), nullptr);
}

TEST_F(ClientScenesTest, TheResultWindowsGetButtonTakesThePlayerFromTheLevelBackToTheHomeBase) {
  engine::SceneManager::RegisterScene("Level1", [](engine::Scene&) {});
  ASSERT_TRUE(StartToBase());
  LoadScene::Load("Level1", false, "Level1", "Clearing", "Clearing");
  engine::SceneManager::LoadScene("Level1");
  Step();
  ResultStatistics result;
  result.Victory = true;
  result.Players.resize(1);
  result.Players.front().Name = "alice";
  result.Players.front().Online = true;
  engine::Task<engine::Ref<ResultWindow>> shown = ResultWindow::StartResult(result);
  ASSERT_TRUE(shown.IsCompleted() && shown.Result());
  StepFrames(2);
  auto* window = ClientWindows::Find<ResultWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ClientWindows::Describe(*window->gameObject()),
            "ResultWindow(Clone) \"VICTORY\" \"alice\" \"x 0\" [GET] [X2]");
  scenes.clear();
  ASSERT_TRUE(ClientWindows::Press(*window->gameObject(), "GET"));
  ASSERT_TRUE(StepUntilWorkersFinish([this] {
    return ActiveScene() == "LVL_BASE" && BaseLevel::instance && BaseLevel::instance->started().IsCompleted();
  })) << "stuck in "
      << ActiveScene();
  EXPECT_EQ(scenes, (std::vector<std::string>{"LoadingScene", "LVL_BASE"}));
  EXPECT_EQ(ClientWindows::Find<ResultWindow>(), nullptr) << "the home base's scene ends the window";
}

// A message box as the window manager shows one: on a screen canvas, under the event system.
OneButtonDialog* BoxOnScreen() {
  if (engine::EventSystem::current() == nullptr) {
    engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
  }
  engine::GameObject* screen = engine::GameObject::Create("Screen");
  screen->AddComponent<engine::Canvas>();
  return OneButtonDialog::Build(*engine::GameObject::Create("OneButtonDialog", screen->transform()));
}

TEST_F(ClientScenesTest, AMessageBoxIsPressedByItsActionOrClosedAndPressedOnlyOnce) {
  struct Case {
    const char* press;
    bool pressed;
    int actions;
    int closes;
  };
  for (const Case& c : {Case{"RETRY", true, 1, 0}, Case{"Close", true, 0, 1}, Case{"Other", false, 0, 0}}) {
    int actions = 0;
    int closes = 0;
    OneButtonDialog* box = BoxOnScreen();
    engine::GameObject* object = box->gameObject();
    box->Init("DOWNLOAD ERROR", "No settings", "RETRY", [&] { ++actions; });
    box->CloseButtonCallback = [&] { ++closes; };
    EXPECT_EQ(ClientWindows::Describe(*object), "OneButtonDialog \"DOWNLOAD ERROR\" \"No settings\" [RETRY] [Close]");
    EXPECT_EQ(ClientWindows::Press(*object, c.press), c.pressed) << c.press;
    ClientWindows::Press(*object, c.press);  // a second press of a closing box does nothing more
    Step();
    EXPECT_EQ(actions, c.actions) << c.press;
    EXPECT_EQ(closes, c.closes) << c.press;
    if (!c.pressed) engine::Destroy(object);
  }
}

TEST_F(ClientScenesTest, ABoxIsAnsweredAsAPlayerAnswersItByItsActionElseByItsCloseButton) {
  struct Case {
    const char* name;
    bool action;
    bool close;
    std::string pressed;
    int actions;
    int closes;
  };
  const Case cases[] = {
      {"a retry box", true, true, "RETRY", 1, 0},
      {"a notice with only its close button", false, true, "Close", 0, 1},
      {"a message window without buttons", false, false, "", 0, 0},
  };
  for (const Case& c : cases) {
    int actions = 0;
    int closes = 0;
    OneButtonDialog* box = BoxOnScreen();
    engine::GameObject* object = box->gameObject();
    box->Init("DOWNLOAD ERROR", "No settings", "RETRY", [&] { ++actions; });
    box->SetShowButton(c.action);
    box->SetShowCloseButton(c.close);
    box->CloseButtonCallback = [&] { ++closes; };
    engine::Ref<engine::GameObject> alive(object);
    EXPECT_EQ(ClientWindows::Answer(*object), c.pressed) << c.name;
    Step();
    EXPECT_EQ(actions, c.actions) << c.name;
    EXPECT_EQ(closes, c.closes) << c.name;
    EXPECT_EQ(static_cast<bool>(alive), c.pressed.empty()) << c.name << ": an answered box goes";
    if (alive) engine::Destroy(alive.get());
  }
}

TEST_F(ClientScenesTest, AButtonThatIsMissingOrOffIsNotPressed) {
  engine::GameObject* root = engine::GameObject::Create("Window");
  bool pressed = false;
  auto* off = engine::GameObject::Create("Off", root->transform())->AddComponent<engine::Button>();
  off->SetInteractable(false);
  off->onClick.AddListener([&] { pressed = true; });
  Step();
  for (const char* name : {"Off", "Nothing"}) {
    EXPECT_FALSE(ClientWindows::Press(*root, name)) << name;
  }
  EXPECT_FALSE(pressed);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "No button \"Nothing\""));
  EXPECT_EQ(ClientWindows::Describe(*root), "Window [Off (off)]");
}

}  // namespace
