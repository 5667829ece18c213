// The map's cards and windows: a mission card's name, release state, completion mark, download
// text and click; the missions window's list of a chapter with one button per game mode, locked
// or open; the map window's chapters; and the order in which local maps open.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "content/PlayerConfig.h"
#include "flow/LoadScene.h"
#include "flow/LocalMapOpener.h"
#include "foundations/Localization.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/TextAsset.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/TutorialAPI.h"
#include "tests/support/AnalyticsFixture.h"
#include "ui/MissionItem.h"
#include "ui/MissionView.h"
#include "ui/MissionsWindow.h"

namespace {

using Level = MapsConfig::LevelInfo;
using Address = VornhelmNetworkManager::MatchServerAddress;

// Joins scene, mode, arrangement and scenario with slashes so that one comparison covers the four
// and a mismatch prints readably, as in "LVL_HARBOUR/Boss/Night/3". An empty field still keeps its
// slash, so the parts don't shift.
std::string Describe(const Level& level) {
  return level.Scene + "/" + level.GameMode + "/" + level.Arrangement + "/" + level.Scenario;
}

// Matchmaking that finds a match of the first requested level at once.
class InstantMatchmaking final : public MatchmakingStart {
 public:
  // Requests in order of arrival. Tests use the size to count starts; an empty list shows that a
  // click never reached matchmaking.
  std::vector<Request> requests;
  engine::Task<bool> Ping() override { return engine::FromResult(true); }
  // The request is copied into the record first and then read for the reply. Precondition: at
  // least one level, since front() on an empty list is undefined. The returned task is already
  // complete, so the caller has its match without waiting.
  engine::Task<Reply> StartGame(Request request) override {
    requests.push_back(request);
    return engine::FromResult(Reply{.Success = true, .Level = request.Levels.front(), .Address = {"10.0.0.1", 20000}});
  }
  // Calls the fallback on the spot, within the caller's own step.
  void PlayOfflineAfterFailedStart(std::function<void()> playOffline) override { playOffline(); }
};

// Several of the things these tests touch are static: the matchmaking service, the match address,
// the current scene and the registered resources. They outlive a test, so the fixture sets them on
// entry and puts them back on exit.
class MapTest : public testsupport::AnalyticsTest {
 protected:
  MapTest() {
    // The static service points at a member of this fixture. The destructor has to null it, or the
    // next user would call a dead object.
    MatchmakingStart::Service = &matchmaking;
    VornhelmNetworkManager::MatchAddress.reset();
    LoadScene::CurrentScene.clear();
    // The builders are empty: the scenes can be loaded by name but bring no objects of their own.
    for (const char* name : {"StartScene", "LoadingScene", "Lobby", "LVL_BASE"}) {
      engine::SceneManager::RegisterScene(name, [](engine::Scene&) {});
    }
    // One "key|text" pair per line. The cards' name "Harbour" and the window title "The swamp"
    // come from here; CITY has no entry.
    Localization::Instanse()->Rewrite(
        "MapWindow.Harbour|Harbour\nMapWindow.Missions|missions\nMapWindow.SWAMP|The swamp\n");
    // An earlier data controller is destroyed and given a step to go before the fixture adds its
    // own, so that two are not alive together.
    if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
    Step();
    // Starting a level replaces the scene. The components on this object outlive that, so the
    // fixture's pointers to them stay usable after a click.
    keep = engine::GameObject::Create("Kept");
    engine::DontDestroyOnLoad(keep);
    player = keep->AddComponent<EmptyPlayerDataConroller>();
    maps = keep->AddComponent<MapsConfig>();
    // Has to match a scene name registered above.
    maps->SystemScenes.LevelBase = "LVL_BASE";
  }
  ~MapTest() override {
    MatchmakingStart::Service = nullptr;
    // A test may have installed a lambda that captures its local variables by reference; left in
    // place, it would refer to a dead stack frame.
    TutorialLevelLoader::Play = nullptr;
    VornhelmNetworkManager::MatchAddress.reset();
    LoadScene::CurrentScene.clear();
    // Drops the registered window templates and map order. The test of a missing "UI/Missions"
    // depends on no earlier test having left one behind.
    engine::Resources::Clear();
  }

  // Released and offline by default. Download list and game modes stay empty until a test adds
  // them, so a plain Harbour() has no content to wait for.
  static MapsConfig::Mission Harbour(bool released = true, bool matchmaking = false) {
    MapsConfig::Mission mission;
    mission.Name = "Harbour";
    mission.Scene = "LVL_HARBOUR";
    mission.Relesed = released;
    mission.UseMatchmaking = matchmaking;
    return mission;
  }

  // Plain pointers into the current scene. Read what is needed from them before a click that loads
  // a level, because the card goes with its scene.
  struct Card {
    MissionView* view;
    engine::Button* button;
  };
  // A card with all of its widgets; `variant` sets its arrangement, scenario and mode.
  Card MakeCard(MapsConfig::Mission mission, const Level& variant = {}) {
    engine::GameObject* root = engine::GameObject::Create("Card");
    auto* button = root->AddComponent<engine::Button>();
    auto* card = root->AddComponent<MissionView>();
    // Mission, variant and widgets are all assigned before the step at the end, since the tests
    // read the card's name and texts straight after it.
    card->Mission = std::move(mission);
    card->GameMode = variant.GameMode;
    card->Arrangement = variant.Arrangement;
    card->Scenario = variant.Scenario;
    auto child = [&](const char* name) { return engine::GameObject::Create(name, root->transform()); };
    card->ButtonText = child("Text")->AddComponent<engine::Text>();
    card->NotRelesedName = child("NotReleasedName")->AddComponent<engine::Text>();
    card->MissionScreenShotImage = child("Shot")->AddComponent<engine::Image>();
    card->SecretIcon = child("Secret");
    // Hidden here so that a later check for a visible icon proves the card switched it on. The
    // completion mark below starts hidden for the same reason.
    card->SecretIcon->SetActive(false);
    card->Relesed = child("Released");
    card->NotRelesed = child("NotReleased");
    card->IconPassedLocation = child("Passed");
    card->IconPassedLocation->SetActive(false);
    Step();
    return {card, button};
  }

  InstantMatchmaking matchmaking;
  engine::GameObject* keep = nullptr;
  PlayerDataController* player = nullptr;
  MapsConfig* maps = nullptr;
};

// The name is "Arrangement[Scenario]" in front of the localised mission name, but just for a card
// with a game mode and a scenario other than "0". Boss, Night and "3" give "Night[3]Harbour"; with
// scenario "0", or with an empty mode, the same card is plain "Harbour".
TEST_F(MapTest, ACardIsNamedByItsMissionAndItsVariant) {
  struct Case {
    Level variant;
    const char* name;
  };
  const Case cases[] = {
      {{}, "Harbour"},
      {{.GameMode = "Boss", .Arrangement = "Night", .Scenario = "3"}, "Night[3]Harbour"},
      {{.GameMode = "Boss", .Arrangement = "Night", .Scenario = "0"}, "Harbour"},
      {{.GameMode = "", .Arrangement = "Night", .Scenario = "3"}, "Harbour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An unreleased mission, so the loop also covers the other half of the release state: the
    // object NotRelesed is on and Relesed is off.
    Card card = MakeCard(Harbour(false), c.variant);
    // One string goes to three places: the object's own name and both texts, whichever of the two
    // is on show.
    EXPECT_EQ(card.view->name(), c.name);
    EXPECT_EQ(card.view->ButtonText->text, c.name);
    EXPECT_EQ(card.view->NotRelesedName->text, c.name);
    EXPECT_TRUE(card.view->NotRelesed->activeSelf());
    EXPECT_FALSE(card.view->Relesed->activeSelf());
  }
}

TEST_F(MapTest, ACardShowsTheCompletionOfItsScene) {
  Card card = MakeCard(Harbour());
  EXPECT_FALSE(card.view->IconPassedLocation->activeSelf());
  // No step follows the assignment: the card listens to the value and changes its mark within
  // SetValue.
  player->CompletedMaps.SetValue({{"LVL_HARBOUR", 1}});
  EXPECT_TRUE(card.view->IconPassedLocation->activeSelf());
  // An entry with count 0 is not a completion, and the 4 of LVL_CITY doesn't count for a card of
  // LVL_HARBOUR.
  player->CompletedMaps.SetValue({{"LVL_HARBOUR", 0}, {"LVL_CITY", 4}});
  EXPECT_FALSE(card.view->IconPassedLocation->activeSelf());
}

TEST_F(MapTest, AReleasedCardShowsItsDownloadAndLoadsOnlyWithoutTheSecretIcon) {
  MapsConfig::Mission mission = Harbour();
  mission.DLCList = {"harbour_bundle"};  // no content manager: nothing is downloaded
  Card missing = MakeCard(mission);
  EXPECT_TRUE(missing.view->Relesed->activeSelf());
  EXPECT_FALSE(missing.view->NotRelesed->activeSelf());
  // The secret icon was shown; while it is, the card neither updates nor loads.
  EXPECT_TRUE(missing.view->SecretIcon->activeSelf());
  Step();
  EXPECT_EQ(missing.view->ButtonText->text, "Harbour");
  // Once the icon is hidden by hand, a single step is enough for the card to refresh its text, and
  // the share of the missing bundle appears as "[0%]".
  missing.view->SecretIcon->SetActive(false);
  Step();
  EXPECT_EQ(missing.view->ButtonText->text, "Harbour[0%]");
  // Content missing: the click starts nothing.
  VornhelmNetworkManager::MatchAddress = Address{"10.0.0.9", 20000};
  missing.button->Press();
  Step();
  EXPECT_EQ(LoadScene::CurrentScene, "");
  EXPECT_TRUE(VornhelmNetworkManager::MatchAddress.has_value());

  // No download list, so the secret icon is the one thing left that can hold this card back.
  Card ready = MakeCard(Harbour(), {.GameMode = "Boss", .Arrangement = "Night", .Scenario = "3"});
  ready.button->Press();  // the secret icon is still up
  Step();
  EXPECT_EQ(LoadScene::CurrentScene, "");
  ready.view->SecretIcon->SetActive(false);
  Step();
  EXPECT_EQ(ready.view->ButtonText->text, "Night[3]Harbour");
  ready.button->Press();
  Step();
  // An offline mission: the old match address goes, the card's variant plays.
  EXPECT_FALSE(VornhelmNetworkManager::MatchAddress.has_value());
  EXPECT_EQ(LoadScene::CurrentScene, "LVL_HARBOUR");
  EXPECT_EQ(LoadScene::CurrentArrangement, "Night");
  EXPECT_EQ(LoadScene::CurrentScenario, "3");
  EXPECT_TRUE(matchmaking.requests.empty());
}

TEST_F(MapTest, AMatchmakingCardStartsItsLevelThroughMatchmaking) {
  Card card = MakeCard(Harbour(true, true), {.GameMode = "Samples", .Arrangement = "Day", .Scenario = "1"});
  card.view->SecretIcon->SetActive(false);
  // Load() is called directly instead of through the button, so that the test holds the task and
  // can wait for its end.
  engine::Task<void> load = card.view->Load();
  StepUntil([&] { return load.IsCompleted(); }, 10);
  ASSERT_EQ(matchmaking.requests.size(), 1u);
  const MatchmakingStart::Request& request = matchmaking.requests[0];
  // The request is narrow: this one level and no other match, though open to all player groups.
  EXPECT_FALSE(request.AllowConnectionToAnyMatch);
  EXPECT_EQ(request.PlayersGroup, static_cast<std::uint64_t>(MatchPlayersGroup::All));
  ASSERT_EQ(request.Levels.size(), 1u);
  EXPECT_EQ(Describe(request.Levels[0]), "LVL_HARBOUR/Samples/Day/1");
  // The address in the reply becomes the game's match address; an offline card clears it instead.
  EXPECT_EQ(VornhelmNetworkManager::MatchAddress, (Address{"10.0.0.1", 20000}));
}

// Adds what the player has opened. Level 0 rewards the mode Boss in LVL_HARBOUR and nothing else,
// so another mode there, or another scene, is locked in these tests.
class MissionsWindowTest : public MapTest {
 protected:
  MissionsWindowTest() {
    config = keep->AddComponent<PlayerConfig>();
    PlayerConfig::Reward opened;
    opened.maps = {{.scene = "LVL_HARBOUR", .gameModes = {"Boss"}}};
    config->playerLevels.push_back({.level = 0, .rewards = opened});
  }

  // The window's template: the list, with an item template that holds a mode-button template.
  engine::GameObject* MakeWindowTemplate() {
    engine::GameObject* root = engine::GameObject::Create("Missions");
    auto* window = root->AddComponent<MissionsWindow>();
    window->backButton = engine::GameObject::Create("Back", root->transform())->AddComponent<engine::Button>();
    window->chapterText = engine::GameObject::Create("Chapter", root->transform())->AddComponent<engine::Text>();
    engine::GameObject* list = engine::GameObject::Create("List", root->transform());
    // Starts at 700 by 10, so a test can tell that the window sets the height and leaves the width
    // alone.
    list->AddComponent<engine::RectTransform>()->SetSizeDelta({700.f, 10.f});
    // The item template has to be a direct child of the list, because the list is found as the
    // template's parent.
    engine::GameObject* itemObject = engine::GameObject::Create("Item", list->transform());
    auto* item = itemObject->AddComponent<MissionItem>();
    item->missionName = engine::GameObject::Create("Name", itemObject->transform())->AddComponent<engine::Text>();
    item->downloadIcon = engine::GameObject::Create("Download", itemObject->transform())->AddComponent<engine::Image>();
    engine::GameObject* modes = engine::GameObject::Create("Modes", itemObject->transform());
    engine::GameObject* modeObject = engine::GameObject::Create("Mode", modes->transform());
    modeObject->AddComponent<engine::Button>();
    auto* mode = modeObject->AddComponent<MissionItemGameMode>();
    mode->icon = engine::GameObject::Create("Icon", modeObject->transform())->AddComponent<engine::AtlasImage>();
    // The templates are nested: the mode button hangs on the item and the item on the window, so
    // copying an item brings its own mode template along.
    item->gamemodeTemplate = mode;
    window->itemTemplate = item;
    return root;
  }

  // A mode with one arrangement and one scenario, so it stands for exactly one level. The scene is
  // not part of it and comes from the mission: with LVL_HARBOUR, Mode("Boss", "Night", "3")
  // becomes "LVL_HARBOUR/Boss/Night/3".
  static MapsConfig::GameModeLevelInfo Mode(std::string mode, std::string arrangement, std::string scenario) {
    return {.GameMode = std::move(mode), .Arrangements = {{.Arrangement = arrangement, .Scenarios = {scenario}}}};
  }

  // The window switches its item template off, so the active flag tells the rows from the template
  // they were copied from. Tests index the result, relying on rows being found in mission order.
  std::vector<MissionItem*> Items() const {
    std::vector<MissionItem*> items;
    for (MissionItem* item : engine::FindObjectsOfType<MissionItem>()) {
      if (item->gameObject()->activeSelf()) items.push_back(item);
    }
    return items;
  }

  PlayerConfig* config = nullptr;
};

TEST_F(MissionsWindowTest, TheMapOpensAChaptersMissionsOnePerRow) {
  MapsConfig::Chapter swamp{.Name = "SWAMP"};
  for (int i = 0; i < 5; ++i) {
    MapsConfig::Mission mission = Harbour();
    // Distinct scenes, so that the order of the rows can be checked and not just their number.
    mission.Scene = "LVL_SWAMP_" + std::to_string(i);
    swamp.Missions.push_back(mission);
  }
  // CITY stands first and has a mission of its own, so opening the first chapter in place of the
  // named one would be noticed.
  maps->Chapters = {{.Name = "CITY", .Missions = {Harbour()}}, swamp};
  engine::GameObject* windowTemplate = MakeWindowTemplate();
  // Switched off before the first step, so that the template doesn't start as a window of its own
  // beside the one opened from it.
  windowTemplate->SetActive(false);
  engine::Resources::RegisterObject("UI/Missions", windowTemplate);

  engine::GameObject* mapObject = engine::GameObject::Create("Map");
  auto* swampButton = engine::GameObject::Create("Swamp", mapObject->transform())->AddComponent<engine::Button>();
  auto* map = mapObject->AddComponent<MapWindow>();
  // Assigned before the step in which the map starts, so that the press below finds a listener.
  map->swampButton = swampButton;
  Step();
  swampButton->Press();
  // The press merely begins the opening; two frames later the window and its rows have to be
  // there.
  StepFrames(2);

  std::vector<MissionsWindow*> windows = engine::FindObjectsOfType<MissionsWindow>();
  ASSERT_EQ(windows.size(), 1u);
  MissionsWindow* window = windows[0];
  EXPECT_EQ(window->Chapter, "SWAMP");
  EXPECT_EQ(window->chapterText->text, "The swamp");
  EXPECT_EQ(first->names().back(), "GUI.OpenWindow.MissionsWindow");
  EXPECT_FALSE(window->itemTemplate->gameObject()->activeSelf());
  auto* list = window->itemTemplate->transform()->parent()->GetComponent<engine::RectTransform>();
  // Five rows stretch the list from 10 to 1970, while the width keeps the template's 700.
  EXPECT_EQ(list->sizeDelta().y, 1970.f);
  EXPECT_EQ(list->sizeDelta().x, 700.f);
  std::vector<std::string> scenes;
  for (MissionItem* item : Items()) scenes.push_back(item->Data.Scene);
  EXPECT_EQ(scenes,
            (std::vector<std::string>{"LVL_SWAMP_0", "LVL_SWAMP_1", "LVL_SWAMP_2", "LVL_SWAMP_3", "LVL_SWAMP_4"}));

  window->backButton->Press();
  Step();
  EXPECT_TRUE(engine::FindObjectsOfType<MissionsWindow>().empty());
}

TEST_F(MissionsWindowTest, WithoutItsTemplateTheMissionsWindowIsNoneAndTheMapStaysUsable) {
  // The map's buttons are left unset here, and ClickCity is called directly in place of a press.
  auto* map = engine::GameObject::Create("Map")->AddComponent<MapWindow>();
  engine::Task<void> open = map->ClickCity();
  Step();
  // A missing template ends the opening with a warning; the task completes without a fault, so the
  // map can carry on.
  EXPECT_TRUE(open.IsCompleted() && !open.IsFaulted());
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "the template UI/Missions is missing"));
  // A template that holds some other component is no window either.
  engine::GameObject* wrong = engine::GameObject::Create("NotAWindow");
  wrong->AddComponent<engine::Button>();
  engine::Resources::RegisterObject("UI/Missions", wrong);
  engine::Task<engine::Ref<MissionsWindow>> opened = MissionsWindow::Open();
  Step();
  ASSERT_TRUE(opened.IsCompleted());
  // The task itself succeeds, but its reference is empty. A caller has to test the result before
  // using the window.
  EXPECT_FALSE(opened.Result());
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "The template UI/Missions is no window"));
}

TEST_F(MissionsWindowTest, EachGameModeGetsAButtonOpenOnlyWhenThePlayerHasOpenedIt) {
  MapsConfig::Mission mission = Harbour();
  mission.GameModes = {Mode("Boss", "Night", "3"), Mode("Samples", "Day", "1")};
  maps->Chapters = {{.Name = "CITY", .Missions = {mission}}};
  engine::GameObject* windowTemplate = MakeWindowTemplate();
  auto* window = windowTemplate->GetComponent<MissionsWindow>();
  // The template serves as the live window here. The chapter, which the map would hand over, has
  // to be set before the first frame builds the rows.
  window->Chapter = "CITY";
  StepFrames(3);  // the window, its items, their buttons

  std::vector<MissionItem*> items = Items();
  ASSERT_EQ(items.size(), 1u);
  MissionItem* item = items[0];
  EXPECT_TRUE(item->available());
  EXPECT_EQ(item->missionName->text, "LVL_HARBOUR") << "no localisation helper: the scene's name";
  EXPECT_FALSE(item->gamemodeTemplate->gameObject()->activeSelf());
  ASSERT_EQ(item->modes().size(), 2u);
  // References, not plain pointers: the button dies with its scene below, and a reference can
  // still be asked whether it is alive.
  engine::Ref<MissionItemGameMode> boss = item->modes()[0];
  engine::Ref<MissionItemGameMode> samples = item->modes()[1];
  EXPECT_EQ(Describe(boss->Data), "LVL_HARBOUR/Boss/Night/3");
  // The player's reward names Boss and not Samples. An open mode shows a sprite of its own, a
  // locked one the sprite "locked".
  EXPECT_FALSE(boss->IsLocked);
  EXPECT_EQ(boss->icon->spriteName(), "mode-boss");
  EXPECT_TRUE(samples->IsLocked);
  EXPECT_EQ(samples->icon->spriteName(), "locked");
  // No content to wait for: the download mark is gone.
  EXPECT_EQ(item->downloadIcon->fillAmount(), 0.f);

  // A locked mode does nothing when clicked.
  samples->GetComponent<engine::Button>()->Press();
  StepFrames(2);
  EXPECT_TRUE(matchmaking.requests.empty());

  // Taken before the click, because the button and its data are gone once the scene changes.
  const std::string level = Describe(boss->Data);
  boss->GetComponent<engine::Button>()->Press();
  StepFrames(2);
  ASSERT_EQ(matchmaking.requests.size(), 1u);
  ASSERT_EQ(matchmaking.requests[0].Levels.size(), 1u);
  EXPECT_EQ(Describe(matchmaking.requests[0].Levels[0]), level);
  EXPECT_FALSE(boss) << "the lobby replaced the window's scene";
  std::vector<std::string> names = first->names();
  // Searched for in the whole list, since further events may follow these two while the level
  // loads.
  EXPECT_NE(std::find(names.begin(), names.end(), "GUI.MapWindow.StartScene"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "GUI.MapWindow.StartGameMode"), names.end());
  EXPECT_EQ(LoadScene::CurrentScene, "LVL_HARBOUR");
}

TEST_F(MissionsWindowTest, AMissionWaitingForContentShowsTheShareDownloaded) {
  MapsConfig::Mission waiting = Harbour();
  waiting.DLCList = {"harbour_bundle"};  // no content manager holds it yet
  waiting.GameModes = {Mode("Boss", "Night", "3")};
  // Differs from the first mission in its scene alone, for which the player has opened nothing.
  // Any difference between the two rows therefore comes from the lock.
  MapsConfig::Mission locked = waiting;
  locked.Scene = "LVL_LOCKED";
  maps->Chapters = {{.Name = "CITY", .Missions = {waiting, locked}}};
  engine::GameObject* windowTemplate = MakeWindowTemplate();
  windowTemplate->GetComponent<MissionsWindow>()->Chapter = "CITY";
  StepFrames(4);

  std::vector<MissionItem*> items = Items();
  ASSERT_EQ(items.size(), 2u);
  // The mark's fill runs against the share: 0% downloaded gives a full 1, while a mission with
  // nothing to wait for shows 0.
  EXPECT_EQ(items[0]->missionName->text, "LVL_HARBOUR[0%]");
  EXPECT_EQ(items[0]->downloadIcon->fillAmount(), 1.f);
  // A mission with no open mode neither counts its download nor lowers its mark.
  EXPECT_FALSE(items[1]->available());
  EXPECT_EQ(items[1]->missionName->text, "LVL_LOCKED");
  EXPECT_EQ(items[1]->downloadIcon->fillAmount(), 1.f);
}

TEST_F(MissionsWindowTest, AModeButtonLeavesTheStartToTheTutorialOrToTheDownload) {
  std::vector<std::string> tutorialModes;
  // Returning true means the tutorial has taken over the start, and the button then sends no
  // request to matchmaking.
  TutorialLevelLoader::Play = [&](const std::string& mode) {
    tutorialModes.push_back(mode);
    return true;
  };
  auto* button = engine::GameObject::Create("Mode")->AddComponent<MissionItemGameMode>();
  button->Data = {"LVL_HARBOUR", "Clearing", "Day", "1"};
  // No chapters are configured yet, so no content can be missing and the start gets as far as the
  // tutorial.
  engine::Task<void> start = button->StartGame();
  Step();
  EXPECT_EQ(tutorialModes, (std::vector<std::string>{"Clearing"}));
  EXPECT_TRUE(matchmaking.requests.empty());

  // The scene's content is missing (no content manager has it): only the report.
  MapsConfig::Mission mission = Harbour();
  mission.DLCList = {"harbour_bundle"};
  maps->Chapters = {{.Name = "CITY", .Missions = {mission}}};
  start = button->StartGame();
  Step();
  EXPECT_EQ(first->names().back(), "GUI.MapWindow.DLCIsNotDownloaded");
  // The tutorial hook is still installed but was not called again: the check for content comes
  // before it.
  EXPECT_EQ(tutorialModes.size(), 1u);
}

TEST(LocalMapOpenerTest, TheFirstIterationOpensWholeThenOneSceneAtATime) {
  LocalMapOpener opener;
  // The second iteration is empty on purpose: with A and B open, the search has to pass over it to
  // reach C. Prices differ, yet opening takes no balance and ignores them.
  opener.Iterations = {
      {.Price = 0, .Scenes = {"A", "B"}}, {.Price = 50, .Scenes = {}}, {.Price = 90, .Scenes = {"C", "D"}}};
  struct Case {
    const char* name;
    std::set<std::string> opened;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"nothing open: the whole first iteration", {}, {"A", "B"}},
      {"the first scene open: the next one not open", {"A"}, {"A", "B"}},
      {"the first iteration open: the next iteration's first", {"A", "B"}, {"A", "B", "C"}},
      {"a gap is filled first", {"A", "B", "D"}, {"A", "B", "C", "D"}},
      {"everything open: unchanged", {"A", "B", "C", "D"}, {"A", "B", "C", "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // OpenNextMap adds to the set it is given, so each case works on a copy.
    std::set<std::string> opened = c.opened;
    opener.OpenNextMap(opened);
    EXPECT_EQ(opened, c.expected);
  }
}

TEST_F(MapTest, OpenedMapsAreSavedAsAJsonArrayAndTheOrderComesFromTheResource) {
  auto text = std::make_shared<engine::TextAsset>(R"({"Iterations":[{"Price":10,"Scenes":["A","B"]}]})");
  engine::Resources::Register("MapOpener", text);
  std::optional<LocalMapOpener> opener = LocalMapOpener::LoadFromResource();
  ASSERT_TRUE(opener.has_value());
  ASSERT_EQ(opener->Iterations.size(), 1u);
  EXPECT_EQ(opener->Iterations[0].Price, 10);

  std::set<std::string> opened;
  opener->OpenNextMap(opened);
  // OpenNextMap saves the whole set by itself; no separate save call is needed.
  EXPECT_EQ(engine::PlayerPrefs::GetString("LocalOpenedMaps"), R"(["A","B"])");
  // Removes the saved key alone. The set held by the caller is untouched, which is why the test
  // assigns it anew below.
  LocalMapOpener::ClearLocalOpenedMap();
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("LocalOpenedMaps"));

  // An iteration without a scene list is skipped.
  engine::Resources::Register("MapOpener", std::make_shared<engine::TextAsset>(
                                               R"({"Iterations":[{"Price":1,"Scenes":null},{"Scenes":["C"]}]})"));
  // The order is read from the resource again on each call, so the text registered last under the
  // name counts.
  opener = LocalMapOpener::LoadFromResource();
  ASSERT_TRUE(opener.has_value());
  // Not empty, because an empty set would take the path that opens a whole iteration. A is in
  // neither list; the null list is passed over and C opens.
  opened = {"A"};
  opener->OpenNextMap(opened);
  EXPECT_EQ(opened, (std::set<std::string>{"A", "C"}));

  engine::Resources::Register("MapOpener", std::make_shared<engine::TextAsset>("not json"));
  // Text that can't be parsed gives an empty optional, so callers have to check it before use.
  EXPECT_FALSE(LocalMapOpener::LoadFromResource().has_value());
}

}  // namespace
