// The multiplayer tutorial battles: the maps catalogue's tutorial scenes exist on both peers,
// built alike, each battle's client scene carries its tutorial and the first its wave recorder, and each
// battle's shipped scenario plays on the dedicated server's scene through to its victory.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/MapsConfig.h"
#include "levels/TutorialLevels.h"
#include "match/AtackWavesManager.h"
#include "match/ClientAvatar.h"
#include "match/Location.h"
#include "rules/Arrangement.h"
#include "seams/PlayerDataController.h"
#include "server/GameServer.h"
#include "server/RecordingRewardSender.h"
#include "tests/levels/GoalLevelFixture.h"
#include "tutorial/TutorialLevel1.h"
#include "tutorial/TutorialLevelScenes.h"
#include "tutorial/TutorialManager.h"
#include "units/Unit.h"

namespace {

using LevelProgress = PlayerIndicatorsController::LevelProgress;

// Takes the tutorial battles from their catalogue entries to a won match. The fixture registers
// the tutorial scenes for both peers, and the tests load a level plan through LoadLevel, with true
// for the server's scene and false for the client's. Catalogue and scenarios are read from the
// asset mirror under this path, so a test fails when the shipped data and the plans in code drift
// apart. The parameterized fixture installs a battle's scenario before its test loads the level,
// and the waves counted afterwards must be those of that scenario.
const std::filesystem::path kMirror = std::filesystem::path(TARNBY_ASSETS) / "mirror" / "tarnby" / "1.0.0" / "1";

class TutorialLevelsTest : public leveltest::TestLevelTest {
 protected:
  // Registers with both values of the flag, because the tests load server and client scenes and
  // compare the two in one run.
  TutorialLevelsTest() {
    Tutorial::TutorialLevelScenes::RegisterAll(true);
    Tutorial::TutorialLevelScenes::RegisterAll(false);
  }
  // Resources is static and outlives the fixture, so what one test registered would still be there
  // for the next if it were not emptied here.
  ~TutorialLevelsTest() override { engine::Resources::Clear(); }

  // Goes from a location's index to its wave director without any check on the way: the index must
  // be below ProgressObjects.size(), and a level must have been loaded, which the tests assert
  // first.
  AtackWavesManager* Waves(int location) const {
    return level->ProgressObjects[location].AtackWavesLocation->WavesManager.get();
  }
};

TEST_F(TutorialLevelsTest, TheCataloguesTutorialBattlesAreScenesOfBothPeersWithTheirScenarios) {
  MapsConfig::SystemScenesClass system =
      leveltest::ReadJson(kMirror / "MapsConfig.json").at("SystemScenes").get<MapsConfig::SystemScenesClass>();
  // Each catalogue entry is paired by hand with the plan it must match. Entries are copied, while
  // plans are held by address, which works because the accessors return references.
  const std::vector<std::pair<MapsConfig::LevelInfo, const GoalLevels::LevelPlan*>> battles = {
      {system.Tutorial1, &TutorialLevels::First()},
      {system.Tutorial2, &TutorialLevels::Second()},
      {system.TutorialMP, &TutorialLevels::Multiplayer()}};
  for (const auto& [entry, plan] : battles) {
    SCOPED_TRACE(entry.Scene);
    EXPECT_EQ(entry.Scene, plan->sceneName);
    EXPECT_EQ(entry.Scenario, plan->scenario);
    EXPECT_EQ(entry.GameMode, plan->gameMode);
    EXPECT_EQ(entry.Arrangement, plan->arrangement);
    EXPECT_TRUE(engine::SceneManager::IsSceneRegistered(entry.Scene));
    // The server's scene is registered under the client's name with "Server." in front, so one
    // catalogue name leads to both.
    EXPECT_TRUE(engine::SceneManager::IsSceneRegistered("Server." + entry.Scene));
    // A server told the scene alone plays the battle's scenario, which ships.
    EXPECT_EQ(GameServer::DefaultScenarioOf(entry.Scene), entry.Scenario);
    // The catalogue holds the bare scenario name; folder and extension are added here.
    EXPECT_TRUE(std::filesystem::exists(kMirror / "scenarios" / (entry.Scenario + ".json")));
  }
}

// The first scene sends a new player to the catalogue's first tutorial level: the first battle,
// whose scenario ships, played through matchmaking as the catalogue's mission of it says.
TEST_F(TutorialLevelsTest, TheFirstScenesTutorialLevelIsTheFirstBattleThroughMatchmaking) {
  const auto catalogue = leveltest::ReadJson(kMirror / "MapsConfig.json");
  const auto first = catalogue.at("SystemScenes").at("Tutorial0").get<MapsConfig::LevelInfo>();
  EXPECT_EQ(first.Scene, TutorialLevels::First().sceneName);
  EXPECT_EQ(first.Scenario, TutorialLevels::First().scenario);
  EXPECT_EQ(first.GameMode, TutorialLevels::First().gameMode);
  EXPECT_TRUE(std::filesystem::exists(kMirror / "scenarios" / (first.Scenario + ".json")));
  const MapsConfig::Mission* mission = nullptr;
  // Kept in a named variable because mission points into this vector and is still read after the
  // loops.
  const auto chapters = catalogue.at("Chapters").get<std::vector<MapsConfig::Chapter>>();
  for (const MapsConfig::Chapter& chapter : chapters) {
    for (const MapsConfig::Mission& each : chapter.Missions) {
      // The first mission of the scene wins. The element is taken by reference, since the address
      // of a loop copy would dangle.
      if (each.Scene == first.Scene && mission == nullptr) mission = &each;
    }
  }
  ASSERT_NE(mission, nullptr) << "the catalogue has no mission of " << first.Scene;
  EXPECT_TRUE(mission->UseMatchmaking);
}

TEST_F(TutorialLevelsTest, BothPeersBuildEachBattleAlikeAndOnlyTheFirstBattlesClientRecordsItsWaves) {
  for (const GoalLevels::LevelPlan* plan : TutorialLevels::Levels()) {
    SCOPED_TRACE(plan->sceneName);
    ASSERT_NE(LoadLevel(true, *plan), nullptr);
    // Taken by value before the client's level is loaded below, as the comparison needs both sets
    // of ids.
    std::map<std::string, std::uint32_t> server = leveltest::SceneIds();
    EXPECT_EQ(engine::FindObjectOfType<Tutorial::TutorialLevel1>(true), nullptr) << "the server has no player";
    EXPECT_EQ(tutorial::TutorialManager::Instance(), nullptr) << "nor a tutorial";
    ASSERT_NE(LoadLevel(false, *plan), nullptr);
    // Equal maps mean the same object paths with the same ids: an object that only one peer has,
    // or one with another id, fails here.
    EXPECT_EQ(leveltest::SceneIds(), server);
    // Two empty maps would also be equal, so one known path has to be present.
    EXPECT_TRUE(server.contains("/[GameModeManager]/Tutorial/LevelProgress/Yard"));
    EXPECT_EQ(engine::FindObjectOfType<Arrangement>()->GameMode, "Tutorial");

    // Each battle's client runs its tutorial, the first with its main branch of the arena.
    auto* runner = tutorial::TutorialManager::Instance();
    ASSERT_NE(runner, nullptr);
    EXPECT_FALSE(runner->otherTutorialBranches.empty()) << "the hints";
    tutorial::TutorialBranch* main = runner->MainBranch();
    // A missing main branch counts as 0 steps, so the second battle passes without one. Plans are
    // told apart by address, which relies on Levels() handing out the same objects as First() and
    // Multiplayer().
    EXPECT_EQ(main != nullptr ? main->steps().size() : 0u, plan == &TutorialLevels::First()         ? 8u
                                                           : plan == &TutorialLevels::Multiplayer() ? 1u
                                                                                                    : 0u);
    auto* recorder = engine::FindObjectOfType<Tutorial::TutorialLevel1>(true);
    if (plan != &TutorialLevels::First()) {
      EXPECT_EQ(recorder, nullptr);
      // Goes on to the next plan instead of returning, so that the battles after this one are
      // still checked.
      continue;
    }
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->Waves.get(), Waves(0));
    EXPECT_FALSE(recorder->Weapon1.empty());
    EXPECT_FALSE(recorder->Weapon2.empty());
  }
}

// A client of the battle's server hears the wave director's values from the server: a player
// who passed two waves before still sees the server's first wave, and counts passed waves from
// there, while keeping the weapons of the waves behind.
TEST_F(TutorialLevelsTest, AClientOfTheServerLeavesTheWaveDirectorToItAndCountsFromItsWave) {
  ASSERT_NE(LoadLevel(true, TutorialLevels::First()), nullptr);
  // The server's manager and wave director are kept in locals now, because after the client's
  // scene is loaded there are two of each.
  VornhelmNetworkManager* server = manager;
  ASSERT_NE(server->server(), nullptr);
  AtackWavesManager* served = Waves(0);
  // Has to be set before the client's recorder resumes, as this saved progress is what it must
  // weigh against the server's wave.
  PlayerDataController::Instanse()->TutorialMainState.MutableValue() = {"Wave1Completed", "Wave2Completed"};

  VornhelmNetworkManager* client = nullptr;
  // Port and transport are filled in from the load event, before the frames stepped below give the
  // client time to connect.
  int hook = engine::SceneManager::sceneLoaded().Add([&](engine::Scene& scene, engine::LoadSceneMode) {
    for (auto* found : engine::FindObjectsOfType<VornhelmNetworkManager>(true)) {
      // The search also finds the server's manager, which must keep its settings, so only the one
      // that belongs to the scene just loaded is taken.
      if (found->gameObject()->scene() == &scene) client = found;
    }
    if (client == nullptr) return;
    client->networkPort = server->server()->port();
    client->sendInterval = 0.f;
    // Both peers need transports of the same network to reach each other. The lambda keeps its own
    // copy of the handle.
    client->transportFactory = [net = network] { return net->CreateTransport(); };
  });
  // Additive loading leaves the server's scene running next to the client's.
  engine::SceneManager::LoadScene(TutorialLevels::kFirstScene, engine::LoadSceneMode::Additive);
  StepFrames(2);
  // The hook refers to locals of this test by reference, so it must not stay registered after they
  // are gone.
  engine::SceneManager::sceneLoaded().Remove(hook);
  auto* recorder = engine::FindObjectOfType<Tutorial::TutorialLevel1>(true);
  ASSERT_NE(recorder, nullptr);
  std::vector<std::string> granted;
  // Must be in place before the recorder resumes, or the grants would be missed and the list stay
  // empty.
  recorder->TryAddWeapons = [&](const std::string& weapon) { granted.push_back(weapon); };
  AtackWavesManager* copy = recorder->Waves.get();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, served);
  ASSERT_TRUE(StepUntil([&] { return copy->isClient() && recorder->resumed(); }, 100, 0.1f));
  // Another half second lets a late change of the wave or a repeated grant show up in the checks.
  StepFrames(5, 0.1f);

  EXPECT_EQ(copy->CurrentWave(), served->CurrentWave());
  EXPECT_EQ(copy->NetworkActive(), served->NetworkActive());
  EXPECT_EQ(recorder->startedWave(), 0);
  // Comparing whole lists demands both weapons in this order and each of them once.
  EXPECT_EQ(granted, (std::vector<std::string>{recorder->Weapon1, recorder->Weapon2}));
}

// The shipped scenario of each battle on the dedicated server's scene: a match of quick kills
// runs every wave of every location and is won, with the player's grants recorded.
struct BattleCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // A function instead of a plan, so the plan is asked for when the test is constructed and run.
  const GoalLevels::LevelPlan& (*plan)();
  int waves;  // of all its locations
};

class TutorialBattleMatchTest : public TutorialLevelsTest, public ::testing::WithParamInterface<BattleCase> {
 protected:
  // GetParam() can already be used here, since gtest sets the parameter before it constructs the
  // fixture.
  TutorialBattleMatchTest() {
    types = leveltest::RegisterShippedTypeStandIns(kindOf);
    auto scenario = std::make_shared<LevelsConfig::LevelConfig>(
        leveltest::ReadJson(kMirror / "scenarios" / (std::string(GetParam().plan().scenario) + ".json"))
            .get<LevelsConfig::LevelConfig>());
    // The lambda shares ownership of the scenario, which therefore outlives this constructor.
    MatchServices::CurrentConfig = [scenario] { return scenario; };
  }
  std::vector<std::shared_ptr<unittest::TestUnitType>> types;
  std::map<std::string, std::string> kindOf;
};

TEST_P(TutorialBattleMatchTest, AMatchOfQuickKillsRunsEveryWaveAndIsWon) {
  const GoalLevels::LevelPlan& plan = GetParam().plan();
  ASSERT_NE(LoadLevel(true, plan), nullptr);
  // The id must be the one GrantsOf is asked for at the end.
  ClientAvatar* record = ClientAvatar::CreateInServer("player-1", nullptr, "One", "", 0);
  ASSERT_NE(record, nullptr);
  auto* sender = engine::FindObjectOfType<RecordingRewardSender>();
  ASSERT_NE(sender, nullptr);

  ASSERT_TRUE(StepUntil([&] { return level->State() == LevelProgress::Playing; }, 50, 0.1f));
  int waves = 0;
  for (int i = 0; i < static_cast<int>(level->ProgressObjects.size()); ++i) {
    waves += static_cast<int>(Waves(i)->Waves.size());
  }
  EXPECT_EQ(waves, GetParam().waves) << "the scenario's waves are the level's";

  bool won = false;
  // The limit is 90 simulated seconds, about 900 steps; a battle that hangs ends the loop with won
  // still false.
  for (float seconds = 0.f; seconds < 90.f && !won; seconds += 0.1f) {
    for (int i = 0; i < static_cast<int>(level->ProgressObjects.size()); ++i) {
      // Walks a copy, so a change to the director's own list cannot upset the loop.
      for (const auto& unit : std::vector<engine::Ref<Unit>>(Waves(i)->ActiveEnemy())) {
        // Clearing the flag is the kill. The cast gives null for a unit of another class, which is
        // then left alone.
        if (auto* test = dynamic_cast<unittest::TestUnit*>(unit.get())) test->active = false;
      }
    }
    Step(0.1f);
    won = level->State() == LevelProgress::Victory;
  }
  ASSERT_TRUE(won) << "state " << static_cast<int>(level->State()) << ", location " << level->CurrentLocation();
  // The grants need not be there in the frame of the victory, so they are waited for.
  ASSERT_TRUE(StepUntil([&] { return !sender->GrantsOf("player-1").empty(); }, 30, 0.1f));
}

// The number is the sum over all locations of a battle. The last argument replaces gtest's numeric
// suffix with the name, as in ".../First".
INSTANTIATE_TEST_SUITE_P(Battles, TutorialBattleMatchTest,
                         ::testing::Values(BattleCase{"First", &TutorialLevels::First, 3},
                                           BattleCase{"Second", &TutorialLevels::Second, 2},
                                           BattleCase{"Multiplayer", &TutorialLevels::Multiplayer, 2}),
                         [](const ::testing::TestParamInfo<BattleCase>& info) { return std::string(info.param.name); });

}  // namespace
