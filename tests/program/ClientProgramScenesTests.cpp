// The program's client scenes: the client registers the scenes of its flow (a server none of
// them), and the lobby scene it builds holds a lobby whose own row and bar are wired, which
// loads the level behind it and follows it into the level's scene. The home base and the levels'
// client scenes hold the loadout, the adverts and the HUD; the client's first scene makes the
// experience controller that the task engine hears.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "content/MapsConfig.h"
#include "economy/AdsManager.h"
#include "economy/ExperienceController.h"
#include "economy/Inventory.h"
#include "economy/RewardManager.h"
#include "flow/BaseLevel.h"
#include "flow/LoadScene.h"
#include "matchmaking/Lobby.h"
#include "matchmaking/MatchmakingConfig.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/Task.h"
#include "platform/core/Transform.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "program/GameProgram.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/TutorialAPI.h"
#include "tasks/PlayerTaskEngine.h"
#include "tasks/TaskViews.h"
#include "tests/support/StateReset.h"
#include "tests/support/config/ScenarioMirror.h"
#include "tutorial/TutorialAuthoring.h"
#include "tutorial/TutorialManager.h"
#include "tutorial/TutorialStepParts.h"
#include "ui/BoosterBlock.h"
#include "ui/GameplayHUD.h"
#include "ui/HudAlerts.h"
#include "ui/HudWeaponSelector.h"
#include "ui/PiggyBank.h"
#include "ui/PlayerBadgeView.h"
#include "ui/SaveForManager.h"

namespace {

class NamedPlayer : public EmptyPlayerDataConroller {
 public:
  std::string ID() const override { return "alice"; }
};

// Still logging in: what waits for the login stays as it was placed.
class LoggingInPlayer : public EmptyPlayerDataConroller {
 public:
  engine::TaskCompletionSource<void> login;
  engine::Task<void> AuthenticatedTask() override { return login.Task(); }
};

class ClientProgramScenesTest : public testsupport::ScenarioDownloadTest {
 protected:
  ClientProgramScenesTest() {
    engine::SceneManager::ClearRegisteredScenes();
    VornhelmNetworkManager::MatchAddress.reset();
    LoadScene::CurrentScene.clear();
  }
  ~ClientProgramScenesTest() override {
    engine::PlayerPrefs::DeleteKey("LastReward");
    engine::SceneManager::ClearRegisteredScenes();
    LoadScene::CurrentScene.clear();
  }
};

TEST_F(ClientProgramScenesTest, TheClientRegistersTheScenesOfItsFlowAndAServerNoneOfThem) {
  struct Case {
    bool server;
    const char* scene;
    bool registered;
  };
  const Case cases[] = {
      {false, "StartScene", true}, {false, "LoadingScene", true}, {false, "Lobby", true}, {false, "LVL_BASE", true},
      {true, "StartScene", true},  {true, "LoadingScene", false}, {true, "Lobby", false}, {true, "LVL_BASE", false},
  };
  for (const Case& c : cases) {
    engine::SceneManager::ClearRegisteredScenes();
    GameProgram::RegisterScenes(c.server);
    EXPECT_EQ(engine::SceneManager::IsSceneRegistered(c.scene), c.registered)
        << (c.server ? "server " : "client ") << c.scene;
  }
}

// The maps catalogue's two multiplayer tutorial battles: each side has its twin of both, and
// only a client sends its player into them.
TEST_F(ClientProgramScenesTest, EachSideRegistersItsTwinOfTheTutorialBattlesAndOnlyAClientChoosesThem) {
  for (bool server : {false, true}) {
    engine::SceneManager::ClearRegisteredScenes();
    TutorialLevelLoader::Play = nullptr;
    GameProgram::RegisterScenes(server);
    for (std::string scene : {"LVL_TUTORIAL_1", "LVL_TUTORIAL_2"}) {
      EXPECT_EQ(engine::SceneManager::IsSceneRegistered(scene), !server) << scene;
      EXPECT_EQ(engine::SceneManager::IsSceneRegistered("Server." + scene), server) << scene;
    }
    EXPECT_EQ(static_cast<bool>(TutorialLevelLoader::Play), !server) << (server ? "server" : "client");
  }
  TutorialLevelLoader::Play = nullptr;
}

// Scene content names its tutorial triggers and listeners: the program makes them known.
TEST_F(ClientProgramScenesTest, TheProgramMakesTheTutorialTriggerAndListenerKindsKnownByName) {
  using Triggers = tutorial::StepPartKinds<tutorial::AbstractTrigger>;
  using Listeners = tutorial::StepPartKinds<tutorial::AbstractEventListener>;
  Triggers::Clear();
  Listeners::Clear();
  GameProgram::RegisterScenes(false);
  for (const char* kind : {"StepCheckTrigger", "MobSeeTrigger", "WaveEndTrigger", "EnterWeaponsShopTrigger"})
    EXPECT_TRUE(Triggers::Has(kind)) << kind;
  for (const char* kind : {"ClickEventListener", "PhysicalTriggerEventListener", "RespawnEventListener"})
    EXPECT_TRUE(Listeners::Has(kind)) << kind;
}

TEST_F(ClientProgramScenesTest, TheLobbySceneHoldsAWiredLobbyThatFollowsTheLevelIntoItsScene) {
  if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
  Step();
  engine::GameObject* kept = engine::GameObject::Create("Player");
  engine::DontDestroyOnLoad(kept);
  kept->AddComponent<NamedPlayer>()->ActualDisplayName.SetValue("Alice");
  kept->AddComponent<MapsConfig>()->SystemScenes.LevelBase = "LVL_BASE";  // a level then opens through the lobby
  GameProgram::RegisterScenes(false);
  engine::SceneManager::RegisterScene("Level1", [](engine::Scene&) {});

  // Offline: no match address, so no poll; the level's units never come, so the lobby stays.
  LoadScene::Load("Level1", false, "Level1", "Clearing", "Clearing");
  ASSERT_TRUE(StepUntilWorkersFinish([] {
    engine::Scene* active = engine::SceneManager::GetActiveScene();
    return active != nullptr && active->name() == "Level1";
  }));
  StepFrames(5);
  auto* lobby = engine::FindObjectOfType<Lobby>();
  ASSERT_NE(lobby, nullptr);
  EXPECT_EQ(lobby->gameObject()->scene()->name(), "Level1");
  EXPECT_TRUE(Lobby::LobbyIsActive());
  EXPECT_FALSE(lobby->loadingReady());
  ASSERT_TRUE(lobby->_playerSlotTemplate);
  EXPECT_TRUE(lobby->_playerSlotTemplate->gameObject()->activeInHierarchy());
  EXPECT_EQ(lobby->_playerSlotTemplate->PlayerInfo().PublicID, "alice");
  EXPECT_EQ(lobby->_playerSlotTemplate->_playerNameText->text, "Alice");
  EXPECT_TRUE(lobby->_playerSlotTemplate->isCurrentPlayer());
  EXPECT_TRUE(lobby->_playerSlotTemplate->_frame->activeSelf());
  // The bar moved towards the level's own load, and the text follows it.
  ASSERT_TRUE(lobby->_progressBar);
  EXPECT_GT(lobby->_progressBar->fillAmount(), 0.f);
  EXPECT_EQ(lobby->_progressText->text.back(), '%');
  EXPECT_TRUE(lobby->playerSlots().empty());
}

TEST_F(ClientProgramScenesTest, TheHomeBaseAndTheLevelsClientScenesCarryTheHudAndTheServersNone) {
  struct Case {
    bool server;
    const char* scene;
    bool hud;
    bool badge;  // the player's badge, the task views and the play button's lock, on the home base only
  };
  const Case cases[] = {{false, "LVL_BASE", true, true},
                        {false, "TestLevel", true, false},
                        {false, "TestDelivery", true, false},
                        {true, "Server.TestLevel", false, false}};
  engine::Debug::SetConsoleOutput(false);
  for (const Case& c : cases) {
    engine::SceneManager::ClearRegisteredScenes();
    GameProgram::RegisterScenes(c.server);
    engine::SceneManager::LoadScene(c.scene);
    Step();
    EXPECT_EQ(engine::FindObjectOfType<GameGUIManager>() != nullptr, c.hud) << c.scene;
    EXPECT_EQ(engine::FindObjectOfType<PlayerBadgeView>(true) != nullptr, c.badge) << c.scene;
    // The pending coins and the boosters show on every HUD.
    EXPECT_EQ(engine::FindObjectOfType<PiggyBank>(true) != nullptr, c.hud) << c.scene;
    EXPECT_EQ(engine::FindObjectOfType<BoosterBlock>(true) != nullptr, c.hud) << c.scene;
    EXPECT_EQ(engine::FindObjectOfType<PlayerTaskBarViewController>(true) != nullptr, c.badge) << c.scene;
    EXPECT_EQ(engine::FindObjectOfType<PlayerTasksAlertView>(true) != nullptr, c.badge) << c.scene;
    EXPECT_EQ(engine::FindObjectOfType<BlockButtonTimerView>(true) != nullptr, c.badge) << c.scene;
  }
  engine::Debug::SetConsoleOutput(true);
}

// The shipped assets (the weapon catalogue and definitions) under the game's own loaders.
class ShippedAssets {
 public:
  ShippedAssets() : _previous(engine::Application::dataPath()) {
    engine::Application::SetDataPath(TARNBY_ASSETS);
    GameProgram::RegisterAssetKinds();
  }
  ~ShippedAssets() {
    engine::Resources::Clear();
    engine::Application::SetDataPath(_previous);
  }

 private:
  std::filesystem::path _previous;
};

// A player who owns the rifle and has it selected in its slot.
class RiflePlayer : public NamedPlayer {
 public:
  RiflePlayer() {
    PurchasedWeapons.MutableValue().Add("AK47");
    SelectedWeapons.MutableValue().assign(10, "");
    SelectedWeapons.MutableValue()[1] = "AK47";
  }
};

GUISelector* SelectorOfSlot(int slot) {
  for (GUISelector* selector : engine::FindObjectsOfType<GUISelector>(true)) {
    if (selector->SlotID == slot) return selector;
  }
  return nullptr;
}

TEST_F(ClientProgramScenesTest, TheClientsScenesOfPlayHoldTheLoadoutAndTheAdvertsAndTheServersNone) {
  struct Case {
    bool server;
    const char* scene;
    bool parts;
  };
  const Case cases[] = {{false, "LVL_BASE", true},
                        {false, "TestLevel", true},
                        {false, "TestUnits", true},
                        {false, "LVL_TUTORIAL_1", true},
                        {false, "LVL_TUTORIAL_2", true},
                        {true, "Server.TestLevel", false},
                        {true, "Server.LVL_TUTORIAL_1", false}};
  engine::Debug::SetConsoleOutput(false);
  if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
  Step();
  engine::GameObject* kept = engine::GameObject::Create("Player");
  engine::DontDestroyOnLoad(kept);
  kept->AddComponent<RiflePlayer>();
  ShippedAssets assets;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    // A server's run has none left from the client scenes before it.
    if (AdsManager* earlier = AdsManager::instance(); earlier != nullptr && c.server) {
      engine::DestroyImmediate(earlier->gameObject());
    }
    engine::SceneManager::ClearRegisteredScenes();
    GameProgram::RegisterScenes(c.server);
    engine::SceneManager::LoadScene(c.scene);
    StepFrames(2);
    const std::vector<Inventory*> loadouts = engine::FindObjectsOfType<Inventory>(true);
    ASSERT_EQ(loadouts.size(), c.parts ? 1u : 0u);
    AdsManager::AdsItem* video = AdsManager::rewardedVideo();
    EXPECT_EQ(video != nullptr, c.parts);
    if (!c.parts) continue;
    // Set up from the shipped catalogue, with the player's rifle in its slot, which the HUD's
    // button of that slot shows.
    Inventory* loadout = loadouts.front();
    EXPECT_EQ(Inventory::Instanse(), loadout);
    ASSERT_TRUE(loadout->ShopData) << "the catalogue \"ShopData\" was not loaded";
    WeaponSettings* rifle = loadout->FindWeapon("AK47");
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(loadout->ActiveWeapons[1].get(), rifle);
    GUISelector* button = SelectorOfSlot(1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->SelectedWeapon(), rifle);
    EXPECT_TRUE(button->gameObject()->activeSelf());
    // The manager started its rewarded video's placement and lasts for the run: one only.
    EXPECT_FALSE(video->placementId().empty());
    EXPECT_EQ(engine::FindObjectsOfType<AdsManager>().size(), 1u);
  }
  engine::Debug::SetConsoleOutput(true);
}

TEST_F(ClientProgramScenesTest, TheClientsFirstSceneMakesTheExperienceControllerThatTheTaskEngineHearsForTheRun) {
  engine::Debug::SetConsoleOutput(false);
  GameProgram::RegisterScenes(false);
  engine::SceneManager::LoadScene("StartScene");
  StepFrames(2);
  auto* controller = dynamic_cast<ExperienceController*>(RPGController::instance());
  ASSERT_NE(controller, nullptr);
  ASSERT_NE(PlayerTaskEngine::Engine(), nullptr);
  EXPECT_FALSE(controller->MissionCompleted.Empty()) << "the task engine does not hear the missions";
  // It lasts for the run: the home base and the first scene again keep the one controller.
  for (const char* scene : {"LVL_BASE", "StartScene"}) {
    engine::SceneManager::LoadScene(scene);
    StepFrames(2);
    EXPECT_EQ(RPGController::instance(), controller) << scene;
    EXPECT_EQ(engine::FindObjectsOfType<RPGController>().size(), 1u) << scene;
  }
  engine::Debug::SetConsoleOutput(true);
}

TEST_F(ClientProgramScenesTest, TheHomeBasePlacesTheSaveForGoalOnItsHud) {
  if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
  Step();
  engine::GameObject* kept = engine::GameObject::Create("Player");
  engine::DontDestroyOnLoad(kept);
  kept->AddComponent<LoggingInPlayer>();
  engine::PlayerPrefs::SetInt("LastReward", 30);  // back from a match
  GameProgram::RegisterScenes(false);
  engine::SceneManager::LoadScene("LVL_BASE");
  StepFrames(2);
  auto* window = engine::FindObjectOfType<SaveForManager>(true);
  ASSERT_NE(window, nullptr);
  GameGUIManager* hud = GameplayHUD::Find();
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(window->transform()->parent(), hud->transform());
  EXPECT_FALSE(window->loaded()) << "it waits for the login";
}

TEST_F(ClientProgramScenesTest, TheHomeBaseKeepsOneRewardManagerForTheRunAndItsAwardsQueueThere) {
  testsupport::StateReset<RewardManager::ResetRun> reset;
  engine::Debug::SetConsoleOutput(false);
  GameProgram::RegisterScenes(false);
  for (int visit = 1; visit <= 2; ++visit) {
    engine::SceneManager::LoadScene("LVL_BASE");
    StepFrames(2);
    EXPECT_EQ(engine::FindObjectsOfType<RewardManager>().size(), 1u) << "visit " << visit;
  }
  ASSERT_TRUE(BaseLevel::AwardPlayer);
  BaseLevel::AwardPlayer(PlayerConfig::RewardType::TaskComplete, PlayerConfig::Reward{}, false, -1);
  EXPECT_EQ(RewardManager::RewardQueue.rewards.size(), 1u);
  EXPECT_EQ(BaseLevel::RewardQueue, &RewardManager::RewardQueue);
  engine::Debug::SetConsoleOutput(true);
}

// The setting for one test, restored after it.
class HostSetting {
 public:
  explicit HostSetting(const char* value) {
    if (const char* old = std::getenv(MatchmakingConfig::kHostSetting)) _old = old;
    if (value != nullptr) {
      setenv(MatchmakingConfig::kHostSetting, value, 1);
    } else {
      unsetenv(MatchmakingConfig::kHostSetting);
    }
  }
  ~HostSetting() {
    if (_old) {
      setenv(MatchmakingConfig::kHostSetting, _old->c_str(), 1);
    } else {
      unsetenv(MatchmakingConfig::kHostSetting);
    }
  }

 private:
  std::optional<std::string> _old;
};

TEST_F(ClientProgramScenesTest, TheClientsFirstSceneKeepsTheMatchmakingServiceOfTheSettingForTheRun) {
  HostSetting setting("http://127.0.0.1:7000");
  GameProgram::RegisterScenes(false);
  engine::SceneManager::LoadScene("StartScene");
  Step();
  MatchmakingConfig* config = MatchmakingConfig::Instanse();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->MatchmakingHost, "http://127.0.0.1:7000/") << "the player id follows the base directly";
  // The mission start at the base, the lobby and a reconnection in the level all find it.
  for (const char* scene : {"LVL_BASE", "Lobby", "StartScene"}) {
    engine::SceneManager::LoadScene(scene);
    StepFrames(2);
    EXPECT_EQ(MatchmakingConfig::Instanse(), config) << scene;
    EXPECT_EQ(engine::FindObjectsOfType<MatchmakingConfig>().size(), 1u) << scene;
  }
}

TEST(MatchmakingHostSettingTest, IsAnHttpAddressEndingInTheSlashThePlayerIdNeeds) {
  struct Case {
    const char* name;
    const char* value;
    std::string host;
  };
  const Case cases[] = {
      {"unset", nullptr, ""},
      {"empty", "", ""},
      {"without the slash", "http://127.0.0.1:7000", "http://127.0.0.1:7000/"},
      {"with a path and the slash", "https://mm.example.org/api/", "https://mm.example.org/api/"},
      {"no address", "127.0.0.1:7000", ""},
  };
  for (const Case& c : cases) {
    HostSetting setting(c.value);
    EXPECT_EQ(MatchmakingConfig::HostFromSettings(), c.host) << c.name;
  }
}

}  // namespace

namespace {

// Back from the tutorial battle: the arena's keys are held.
class BackFromTheBattle : public EmptyPlayerDataConroller {
 public:
  void Awake() override {
    EmptyPlayerDataConroller::Awake();
    for (const char* key : {"Step1Completed", "Wave1Completed", "Step3Completed", "Wave2Completed", "Step5Completed",
                            "Wave3Completed", "Step8Completed", "TutorialArenaCompleted"}) {
      TutorialMainState.MutableValue().Add(key);
    }
  }
};

// The home base as the program builds it, back from the tutorial battle: its tutorial's first
// highlighted place is the one a touch there reaches, above the HUD and the goal the match left.
TEST_F(ClientProgramScenesTest, TheHomeBasesTutorialHighlightsAPlaceThatATouchReaches) {
  if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
  Step();
  engine::GameObject* kept = engine::GameObject::Create("Player");
  engine::DontDestroyOnLoad(kept);
  kept->AddComponent<BackFromTheBattle>();
  kept->AddComponent<engine::EventSystem>();  // the first scene's
  engine::PlayerPrefs::SetInt("LastReward", 30);
  GameProgram::RegisterScenes(false);
  engine::SceneManager::LoadScene("LVL_BASE");
  tutorial::TutorialManager* runner = nullptr;
  std::optional<engine::Vector2> highlight;
  for (int frame = 0; frame < 400 && !highlight; ++frame) {
    Step(0.05f);
    runner = tutorial::TutorialManager::Instance();
    if (auto* goal = engine::FindObjectOfType<SaveForManager>();
        goal != nullptr && goal->loaded() && goal->closeButton) {
      goal->closeButton->Press();
    }
    if (runner != nullptr) highlight = tutorial::authoring::Read(*runner->tutorialWindowController).highlight;
  }
  ASSERT_TRUE(highlight.has_value()) << "no step highlighted anything";
  engine::EventSystem* events = engine::EventSystem::current();
  ASSERT_NE(events, nullptr);
  engine::RaycastResult hit = events->Raycast(*highlight);
  ASSERT_NE(hit.gameObject, nullptr);
  EXPECT_EQ(hit.gameObject->name(), "MapsShopPlace");
}

}  // namespace
