// The scene loader: which scene a load opens, the selection it stores, and the scenario and
// rules it fetches for that selection.

#include <gtest/gtest.h>

#include <string>

#include "flow/LoadScene.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Scene.h"
#include "platform/net/LoopbackTransport.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/config/ScenarioMirror.h"

namespace {

// The selection is static and survives from one test to the next. The fixtures clear it before and
// after a test, so a leftover scene or config can neither satisfy an expectation here nor leak
// into other suites.
void ResetSelection() {
  LoadScene::CurrentScene.clear();
  LoadScene::CurrentScenario.clear();
  LoadScene::CurrentGamemode.clear();
  LoadScene::CurrentArrangement.clear();
  LoadScene::CurrentConfig.reset();
  LoadScene::CurrentGameRules.reset();
  LoadScene::ConfigsIsLoaded = false;
  LoadScene::Simple = false;
}

void RegisterFlowScenes() {
  // Registration order is the build index: the first scene is 0.
  for (const char* name : {"StartScene", "LoadingScene", "Lobby", "LVL_BASE", "Level1"}) {
    // The scenes are built empty: these tests ask which scene becomes active, not what it
    // contains.
    engine::SceneManager::RegisterScene(name, [](engine::Scene&) {});
  }
}

// Gives an empty name when no scene is active, so a comparison fails with readable text instead of
// dereferencing null.
std::string ActiveScene() {
  engine::Scene* active = engine::SceneManager::GetActiveScene();
  return active != nullptr ? active->name() : "";
}

class LoadSceneTest : public testsupport::AnalyticsTest {
 protected:
  LoadSceneTest() {
    ResetSelection();
    RegisterFlowScenes();
  }
  ~LoadSceneTest() override { ResetSelection(); }

  // The catalogue, with the home base named `base`; `baseContent` gives the base a bundle,
  // which nothing has downloaded.
  MapsConfig* MakeCatalogue(const std::string& base = "LVL_BASE", bool baseContent = false) {
    auto* maps = engine::GameObject::Create("Maps")->AddComponent<MapsConfig>();
    maps->SystemScenes.LevelBase = base;
    // A base counts as missing content only through a mission that names it and lists a bundle.
    // Without this block the catalogue has no chapters, so there is nothing to look up for the
    // base.
    if (baseContent) {
      MapsConfig::Mission mission;
      mission.Scene = base;
      mission.DLCList = {"base_bundle"};
      maps->Chapters.push_back({.Name = "system", .Missions = {mission}});
    }
    return maps;
  }
};

// The loader compares the requested scene with the catalogue's base and with the start scene. Thus
// "LVL_BASE" goes through the loading scene while the catalogue calls the base that, but is
// treated as an ordinary level and opens the lobby once the catalogue names "OtherBase".
TEST_F(LoadSceneTest, ALevelOpensTheLobbyAndEveryOtherSceneTheLoadingScene) {
  struct Case {
    const char* scene;
    bool catalogue;
    const char* base;
    const char* opened;
  };
  const Case cases[] = {
      {"Level1", true, "LVL_BASE", "Lobby"},
      {"LVL_BASE", true, "LVL_BASE", "LoadingScene"},
      {"StartScene", true, "LVL_BASE", "LoadingScene"},
      // The catalogue's own name of the base counts, not the constant.
      {"OtherBase", true, "OtherBase", "LoadingScene"},
      {"LVL_BASE", true, "OtherBase", "Lobby"},
      // Without a catalogue every load goes through the loading scene.
      {"Level1", false, "", "LoadingScene"},
  };
  for (const Case& c : cases) {
    MapsConfig* maps = c.catalogue ? MakeCatalogue(c.base) : nullptr;
    LoadScene::Load(c.scene, false, "S", "Clearing", "Arr");
    // The selection is stored during the call, but the scene change needs a frame before the
    // active scene can be compared.
    Step();
    EXPECT_EQ(ActiveScene(), c.opened) << c.scene << " base " << c.base;
    EXPECT_EQ(LoadScene::CurrentScene, c.scene);
    // Destroyed immediately so that the next row does not find this catalogue. The last row
    // depends on there being none at all.
    if (maps != nullptr) engine::DestroyImmediate(maps->gameObject());
  }
}

TEST_F(LoadSceneTest, ALoadStoresTheSelectionAndForgetsTheLastConfig) {
  MakeCatalogue();
  // These four values play the part of a finished earlier load. Each differs from what a new load
  // must leave behind, so a forgotten reset would fail below.
  LoadScene::CurrentConfig = std::make_shared<LevelsConfig::LevelConfig>();
  LoadScene::CurrentGameRules = Arrangement::GameRulesConfig{};
  LoadScene::ConfigsIsLoaded = true;
  LoadScene::Simple = true;

  // No step follows: the selection and the resets are done when the call returns, whatever the
  // scene change still needs.
  LoadScene::Load(
      MapsConfig::LevelInfo{.Scene = "Level1", .GameMode = "Boss", .Arrangement = "Night", .Scenario = "Hard"});

  EXPECT_EQ(LoadScene::CurrentScene, "Level1");
  EXPECT_EQ(LoadScene::CurrentScenario, "Hard");
  EXPECT_EQ(LoadScene::CurrentGamemode, "Boss");
  EXPECT_EQ(LoadScene::CurrentArrangement, "Night");
  // The layers below read the same values through the seam.
  EXPECT_EQ(MatchSelection::CurrentGamemode, "Boss");
  EXPECT_FALSE(LoadScene::Simple);
  EXPECT_EQ(LoadScene::CurrentConfig, nullptr);
  EXPECT_FALSE(LoadScene::CurrentGameRules.has_value());
  EXPECT_FALSE(LoadScene::ConfigsIsLoaded);
  // The gameplay statistics hear of the level load first (a started match), then analytics.
  EXPECT_EQ(first->names(), (std::vector<std::string>{"Statistics.Rounds.Started", "LoadScene.Level1"}));
}

// The text is split at its colons and the second part replaces the scenario argument. "Level1:"
// has a second part, an empty one, so it still overrides "Given"; only a text without a colon
// keeps the argument. Parts after the second are dropped.
TEST_F(LoadSceneTest, AScenarioInTheSceneTextOverridesTheScenarioArgument) {
  MakeCatalogue();
  struct Case {
    const char* text;
    const char* scene;
    const char* scenario;
  };
  const Case cases[] = {
      {"Level1:Hard", "Level1", "Hard"},
      {"Level1:Hard:ignored", "Level1", "Hard"},
      {"Level1:", "Level1", ""},
      {"Level1", "Level1", "Given"},
  };
  for (const Case& c : cases) {
    LoadScene::Load(c.text, false, "Given", "Samples", "Arr");
    EXPECT_EQ(LoadScene::CurrentScene, c.scene) << c.text;
    EXPECT_EQ(LoadScene::CurrentScenario, c.scenario) << c.text;
  }
  // One step after four loads: they all select "Level1", so the lobby is the expected scene
  // whichever of them the frame carries out.
  Step();
  EXPECT_EQ(ActiveScene(), "Lobby");
  EXPECT_EQ(first->names().back(), "LoadScene.Level1");
}

TEST_F(LoadSceneTest, ASimpleLoadHasScenarioZeroAndNoModeOrArrangement) {
  MakeCatalogue();
  // A full selection comes first, so the simple load has to overwrite the mode and the arrangement
  // rather than find them empty.
  LoadScene::Load("Level1", false, "Hard", "Boss", "Night");
  LoadScene::LoadSimple("LVL_BASE");
  EXPECT_EQ(LoadScene::CurrentScene, "LVL_BASE");
  EXPECT_EQ(LoadScene::CurrentScenario, "0");
  EXPECT_EQ(LoadScene::CurrentGamemode, "");
  EXPECT_EQ(LoadScene::CurrentArrangement, "");
  EXPECT_TRUE(LoadScene::Simple);
  Step();
  EXPECT_EQ(ActiveScene(), "LoadingScene");
}

// With an undownloaded bundle the selection falls back to "StartScene". Otherwise it is the base,
// also when no catalogue exists. In each row the scene that opens is the loading scene, because
// this is a simple load.
TEST_F(LoadSceneTest, LoadBaseOpensTheFirstSceneWhileTheBaseContentIsMissing) {
  struct Case {
    bool catalogue;
    bool baseContent;
    const char* selected;
  };
  const Case cases[] = {
      {true, true, "StartScene"},
      {true, false, "LVL_BASE"},  // no mission names the base: nothing to download
      {false, false, "LVL_BASE"},
  };
  for (const Case& c : cases) {
    MapsConfig* maps = c.catalogue ? MakeCatalogue("LVL_BASE", c.baseContent) : nullptr;
    LoadScene::LoadBase();
    Step();
    // The two flags are printed one after the other, so a failure names its row: "11" is the
    // catalogue with missing base content.
    EXPECT_EQ(LoadScene::CurrentScene, c.selected) << c.catalogue << c.baseContent;
    EXPECT_TRUE(LoadScene::Simple);
    EXPECT_EQ(ActiveScene(), "LoadingScene");
    if (maps != nullptr) engine::DestroyImmediate(maps->gameObject());
  }
}

TEST_F(LoadSceneTest, LoadStartSceneKeepsTheSelectionAndClearsSimple) {
  MakeCatalogue();
  // Loaded with the simple flag set, so that the later check shows LoadStartScene clearing it.
  LoadScene::Load("Level1", true, "Hard", "Boss", "Night");
  Step();
  ASSERT_EQ(ActiveScene(), "Lobby");
  // Drops the reports of the load above. Without this the final check for an empty list would fail
  // on events that LoadStartScene did not send.
  first->Clear();

  LoadScene::LoadStartScene();
  Step();
  EXPECT_EQ(ActiveScene(), "StartScene");
  EXPECT_FALSE(LoadScene::Simple);
  EXPECT_EQ(LoadScene::CurrentScene, "Level1");
  EXPECT_EQ(LoadScene::CurrentScenario, "Hard");
  EXPECT_EQ(LoadScene::CurrentGamemode, "Boss");
  EXPECT_EQ(LoadScene::CurrentArrangement, "Night");
  // Not a level load: nothing is reported.
  EXPECT_TRUE(first->names().empty());
}

// Two directions are covered: a load shuts down the running game, and the network manager, which
// sits below the loader, reaches it through the installed routes.
TEST_F(LoadSceneTest, ALoadClosesTheGamesConnectionAndTheManagerLoadsThroughTheLoader) {
  MakeCatalogue();
  auto network = engine::LoopbackNetwork::Create();
  auto* manager = engine::GameObject::Create("Network")->AddComponent<VornhelmNetworkManager>();
  // The local game and the transport factory must be set before the step, as the manager starts
  // its network during that frame. The factory holds its own shared pointer to the loopback
  // network and so keeps it alive.
  manager->LocalGame = true;
  manager->transportFactory = [network] { return network->CreateTransport(); };
  Step();
  ASSERT_TRUE(manager->isNetworkActive());

  LoadScene::Load("Level1", false, "Hard", "Boss", "Night");
  // Checked without a step: the connection is closed and the manager disabled by the time the load
  // returns.
  EXPECT_FALSE(manager->isNetworkActive());
  EXPECT_FALSE(manager->enabled());

  // The network manager's rejoin and its way home come here, once the program installs them.
  LoadScene::InstallNetworkRoutes();
  // Asserted because the pointer is dereferenced right after. A failure here ends the test instead
  // of crashing the whole run.
  ASSERT_NE(VornhelmNetworkManager::SceneRoutes, nullptr);
  // The catalogue gives the base no bundle, so this route selects the base itself and not the
  // start scene.
  VornhelmNetworkManager::SceneRoutes->LoadBase();
  EXPECT_EQ(LoadScene::CurrentScene, "LVL_BASE");
  EXPECT_TRUE(LoadScene::Simple);
  // The previous route left the simple flag set. Loading a level through the routes must clear it
  // again, just as a direct load does.
  VornhelmNetworkManager::SceneRoutes->Load(
      {.Scene = "Level1", .GameMode = "Samples", .Arrangement = "Day", .Scenario = "Easy"});
  EXPECT_EQ(LoadScene::CurrentScene, "Level1");
  EXPECT_EQ(LoadScene::CurrentScenario, "Easy");
  EXPECT_EQ(LoadScene::CurrentGamemode, "Samples");
  EXPECT_EQ(LoadScene::CurrentArrangement, "Day");
  EXPECT_FALSE(LoadScene::Simple);
}

TEST_F(LoadSceneTest, TheLastChoicesLiveInTheirPreferences) {
  LoadScene::SetLastScenePlayed("Level7");
  LoadScene::SetLastGameModePlayed("Supplies");
  EXPECT_EQ(engine::PlayerPrefs::GetString("LastScenePlayed"), "Level7");
  EXPECT_EQ(engine::PlayerPrefs::GetString("LastGameModePlayed"), "Supplies");
  // Deleting the preference behind the loader's back shows that the getter reads the store on the
  // call and keeps no copy. The game mode has its own key and stays.
  engine::PlayerPrefs::DeleteKey("LastScenePlayed");
  EXPECT_EQ(LoadScene::LastScenePlayed(), "");
  EXPECT_EQ(LoadScene::LastGameModePlayed(), "Supplies");
}

// The mirror serves the scenario "Level1" with a Clearing section of 300 coins.
class ConfigsLoadTest : public testsupport::ScenarioDownloadTest {
 protected:
  ConfigsLoadTest() {
    ResetSelection();
    RegisterFlowScenes();
  }
  ~ConfigsLoadTest() override { ResetSelection(); }
};

// The scenario name picks the document and the mode picks the section inside it: scenario "Level1"
// supplies the waves, and its Clearing section becomes the rules with 300 coins.
TEST_F(ConfigsLoadTest, FetchesTheScenarioAndTheRulesOfTheSelectedMode) {
  LoadScene::Load("Level1", false, "Level1", "Clearing", "Arr");
  int errors = 0;
  // The callback counts reported errors by reference; the counter is a local that stays alive
  // until the load has finished. A successful load must not call it.
  engine::Task<void> load = LoadScene::ConfigsLoad([&errors] { ++errors; });
  EXPECT_TRUE(LoadScene::ConfigsIsLoaded);  // at once, before anything arrived
  // The download finishes on worker threads while its continuation needs frames, so both must
  // advance. The assertion stops the test before it reads results that never came.
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return load.IsCompleted(); }));
  EXPECT_FALSE(load.IsFaulted());
  ASSERT_NE(LoadScene::CurrentConfig, nullptr);
  ASSERT_EQ(LoadScene::CurrentConfig->WavesManagers.size(), 1u);
  EXPECT_EQ(LoadScene::CurrentConfig->WavesManagers[0].WaveOffset, 2);
  ASSERT_TRUE(LoadScene::CurrentGameRules.has_value());
  EXPECT_EQ(LoadScene::CurrentGameRules->RewardCoins, 300);
  EXPECT_EQ(LoadScene::CurrentGameRules->Goal, Arrangement::Goal::KillAll);
  EXPECT_EQ(errors, 0);
}

TEST_F(ConfigsLoadTest, ADocumentThatArrivesAfterTheSelectionChangedIsNotKept) {
  LoadScene::Load("Level1", false, "Level1", "Clearing", "Arr");
  engine::Task<void> stale = LoadScene::ConfigsLoad([] {});
  // Changes the selection before a frame has run, so the first document is still on its way. On
  // arrival it no longer matches the current selection and is dropped with a warning; the task
  // ends normally rather than faulting.
  LoadScene::Load("Level2", false, "Other", "Boss", "Arr");
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return stale.IsCompleted(); }));
  EXPECT_FALSE(stale.IsFaulted());
  EXPECT_EQ(LoadScene::CurrentConfig, nullptr);
  EXPECT_FALSE(LoadScene::CurrentGameRules.has_value());
  // The second load cleared the flag and nobody asked for its configs. The late arrival must not
  // set it again.
  EXPECT_FALSE(LoadScene::ConfigsIsLoaded);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "arrived after another load"));
}

// The flag only says that a fetch was begun. It is raised before the name is turned into a key, so
// it stays set though the task faults and no config exists. Code that needs the config has to look
// at the config.
TEST_F(ConfigsLoadTest, AScenarioNameUnfitForAKeyFaultsTheTaskAndKeepsTheFlag) {
  LoadScene::Load("Level1", false, "../secret", "Clearing", "Arr");
  engine::Task<void> load = LoadScene::ConfigsLoad([] {});
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return load.IsCompleted(); }));
  EXPECT_TRUE(load.IsFaulted());
  EXPECT_TRUE(LoadScene::ConfigsIsLoaded);
  EXPECT_EQ(LoadScene::CurrentConfig, nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no scenario document"));
}

// The dedicated server's load: the selection, the scenario's rules, then the level's server scene.
TEST_F(ConfigsLoadTest, TheServerLoadStoresTheSelectionFetchesItsRulesAndOpensTheServerScene) {
  // The server scene is registered in addition to the level: the first argument is the scene to
  // open, while the selection keeps the plain level name.
  engine::SceneManager::RegisterScene("Server.Level1", [](engine::Scene&) {});
  // Set beforehand because the load below passes no arrangement; a missing value leaves the stored
  // one alone instead of clearing it.
  LoadScene::CurrentArrangement = "Kept";
  engine::Task<void> load = LoadScene::LoadServerScene("Server.Level1", "Level1", "Level1", std::nullopt, "Clearing");
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return load.IsCompleted(); }));
  EXPECT_FALSE(load.IsFaulted());
  // The task is finished once the scene has been requested, so frames are still needed for it to
  // become active.
  StepFrames(2);
  EXPECT_EQ(ActiveScene(), "Server.Level1");
  EXPECT_EQ(LoadScene::CurrentScene, "Level1");
  EXPECT_EQ(LoadScene::CurrentScenario, "Level1");
  EXPECT_EQ(LoadScene::CurrentGamemode, "Clearing");
  EXPECT_EQ(LoadScene::CurrentArrangement, "Kept") << "a value not given keeps the one before";
  ASSERT_TRUE(LoadScene::CurrentGameRules.has_value());
  EXPECT_EQ(LoadScene::CurrentGameRules->RewardCoins, 300);
}

// The scene is looked up before anything else happens. An unregistered name faults the task with
// the selection, the flag and the config untouched, so there is no half-made selection to undo.
TEST_F(ConfigsLoadTest, AServerSceneThisBuildLacksFaultsTheLoadBeforeAnyDownload) {
  engine::Task<void> load = LoadScene::LoadServerScene("Server.Nowhere", "Nowhere", "Level1", "Arr", "Clearing");
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return load.IsCompleted(); }));
  EXPECT_TRUE(load.IsFaulted());
  EXPECT_EQ(LoadScene::CurrentScene, "") << "nothing of the selection is stored";
  EXPECT_FALSE(LoadScene::ConfigsIsLoaded);
  EXPECT_EQ(LoadScene::CurrentConfig, nullptr);
}

}  // namespace
