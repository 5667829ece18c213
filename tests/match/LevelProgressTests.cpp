// The level progress on a host (server and local client in one process): its chain of
// locations, the pool sized for the waves and herds, the clients' loading, and how each goal
// ends the match.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "foundations/AtackWavesEvents.h"
#include "foundations/MatchSelection.h"
#include "foundations/Role.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/AtackWavesManager.h"
#include "match/ClientAvatar.h"
#include "match/Herd.h"
#include "match/LevelProgressManager.h"
#include "match/LevelProgressView.h"
#include "match/Location.h"
#include "match/MatchServices.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "player/RemotePersonConroller.h"
#include "rules/Arrangement.h"
#include "seams/Performance.h"
#include "seams/PlayerDataController.h"
#include "seams/RewardController.h"
#include "tests/match/RecordingRewardController.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/match/MatchState.h"
#include "tests/support/units/TestUnitKind.h"
#include "units/UnitsPool.h"

namespace {

using LevelProgress = PlayerIndicatorsController::LevelProgress;
using Wave = AtackWavesManager::AtackWave;
using unittest::TestUnitType;

using matchtest::RecordingRewardController;

// One location of the level as a scene builds it: the location object with its wave director,
// a door, a start position and named herds.
struct LocationSpec {
  // Spawn records such as "Walker", "Walker:2" or "Walker:2:samples". An empty list still leaves
  // the location with a wave director, just one without waves.
  std::vector<Wave> waves;
  std::vector<std::vector<std::string>> herds;  // each herd's spawn records
  // Decides how the location begins. Without a trigger it follows the last wave of the location
  // before it, or, for location 0, a direct SetLocation(0). With one it waits for the trigger's
  // OnEnter.
  bool startTrigger = false;
  // When false, Build leaves the location's WavesManager null, so Waves() for that index returns
  // null and must not be dereferenced.
  bool wavesManager = true;
};

// Public: the tables below drive a test's level through these.
class LevelProgressTest : public testsupport::AnalyticsTest {
 public:
  using EngineTest::Step;
  using EngineTest::StepFrames;

  // Fills the process-wide state the level reads: unit types registered under "Zombies/" by name,
  // the player-record template and the MatchServices hooks. The hooks only append to or count in
  // the fixture's members, so a test can check both how often and in what order the level called
  // them.
  LevelProgressTest() {
    engine::Debug::SetConsoleOutput(false);
    for (const char* name : {"Walker", "Runner", "Soldier", "Ogre"}) {
      auto type = std::make_shared<TestUnitType>(name);
      types[name] = type;
      engine::Resources::Register(std::string("Zombies/") + name, type);
    }
    // Ogre is the only boss type here. The boss tests win by killing one, and the pool tests use
    // it as an ordinary herd unit.
    types["Ogre"]->SetIsBoss(true);
    recordTemplate = engine::GameObject::CreateTemplate("Record");
    recordTemplate->AddComponent<engine::NetworkIdentity>();
    recordTemplate->AddComponent<ClientAvatar>();
    sender = engine::GameObject::Create("Rewards")->AddComponent<RecordingRewardController>();
    // Reads the member at the time of the call, so a test may still add Samples, Supplies or
    // Clearing sections to config after construction, as long as it does so before the match loads
    // them.
    MatchServices::CurrentConfig = [this] { return config; };
    MatchServices::SendRemainingWaves = [this](int remaining) { reported.push_back(remaining); };
    MatchServices::StartResult = [this](const ResultStatistics& result) { results.push_back(result); };
    MatchServices::CloseMatchConnection = [this] { ++closed; };
    MatchServices::DisableMenuCamera = [this] { ++cameraOff; };
    config->ConfigVersion = "scene";  // the scene's own waves and herds stay
  }
  ~LevelProgressTest() override {
    // The process role and the resource registry are static and outlive the fixture. Without this
    // cleanup a test that set DedicatedServer, or the types registered here, would leak into the
    // next test.
    Role::Reset();
    engine::DestroyImmediate(recordTemplate);
    engine::Resources::Clear();
  }

  // The level of the arrangement "Arrangement A" with these locations, under a network manager
  // that has not started yet.
  LevelProgressManager* Build(const std::vector<LocationSpec>& specs, const std::string& mode = "Clearing") {
    // The mode is set twice, here as the selected game mode and below on the Arrangement, and the
    // two must agree for the level to belong to the match. Calling Build again replaces manager
    // and level and appends to starts, so a test with two peers has to keep the first pointers
    // itself.
    MatchSelection::CurrentGamemode = mode;
    auto* root = engine::GameObject::Create("network");
    manager = root->AddComponent<engine::NetworkManager>();
    manager->worldRoot = root->transform();
    manager->spawnTemplates = {recordTemplate};
    // Port 0 leaves the choice to the transport. A separate client therefore has to read the
    // server's port after the server has started.
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    // No player object appears on connecting. Tests add their player records through Record(), so
    // the number of players is exactly what the test asks for.
    manager->autoCreatePlayer = false;
    // The shared pointer is captured by value, so the factory keeps the network alive by itself.
    // Managers from several Build calls share this one network and can reach one another.
    manager->transportFactory = [net = network] { return net->CreateTransport(); };

    auto* arrangementObject = engine::GameObject::Create("Arrangement A", root->transform());
    arrangementObject->AddComponent<Arrangement>()->GameMode = mode;
    auto* levelObject = engine::GameObject::Create("Level", arrangementObject->transform());
    // A fixed scene id gives the level the same identity in each Build, which lets a client's copy
    // be matched with the server's copy when both live in one process.
    levelObject->AddComponent<engine::NetworkIdentity>()->ForceSceneId(1);
    std::vector<LevelProgressManager::ProgressItem> items;
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const LocationSpec& spec = specs[i];
      auto* go = engine::GameObject::Create("Location " + std::to_string(i), levelObject->transform());
      auto* location = go->AddComponent<Location>();
      LevelProgressManager::ProgressItem item;
      item.AtackWavesLocation = location;
      if (spec.wavesManager) {
        location->WavesManager = go->AddComponent<AtackWavesManager>();
        location->WavesManager->Waves = spec.waves;
      }
      // The start position hangs under its location, while triggers and doors hang under the
      // level. Switching a location object off therefore leaves its trigger and door in an active
      // hierarchy, so the trigger of a location that has not begun can still be used.
      starts.push_back(engine::GameObject::Create("Start " + std::to_string(i), go->transform())
                           ->AddComponent<NetworkStartPosition>());
      for (std::size_t h = 0; h < spec.herds.size(); ++h) {
        auto* herd = engine::GameObject::Create("Herd " + std::to_string(h), go->transform())->AddComponent<Herd>();
        herd->Mobs = spec.herds[h];
        item.Herds.push_back(herd);
      }
      if (spec.startTrigger) {
        item.StartTrigger = engine::GameObject::Create("Trigger " + std::to_string(i), levelObject->transform())
                                ->AddComponent<LocationStartTrigger>();
      }
      item.CompleteDoor = engine::GameObject::Create("Door " + std::to_string(i), levelObject->transform());
      items.push_back(item);
    }
    level = levelObject->AddComponent<LevelProgressManager>();
    // Assigned only after AddComponent, so whatever the component does while being added cannot
    // see these items yet. They have to be in place before the host starts.
    level->ProgressObjects = items;
    return level;
  }
  // Returns void because ASSERT macros can only be used in functions that return nothing. The step
  // afterwards lets the freshly started server and local client run one frame.
  void StartHost() {
    ASSERT_NE(manager->StartHost(), nullptr);
    Step();
  }
  // Host started and the match playing (nobody to wait for in the lobby).
  void Play() {
    // Playing is reached only after configuration, pool sizing and the lobby check, which take
    // several frames. Hence a bounded wait of up to 20 steps instead of a fixed count.
    StartHost();
    ASSERT_TRUE(StepUntil([&] { return level->State() == LevelProgress::Playing; }, 20));
  }
  AtackWavesManager* Waves(int i) const { return level->ProgressObjects[i].AtackWavesLocation->WavesManager.get(); }
  engine::GameObject* LocationObject(int i) const { return level->ProgressObjects[i].AtackWavesLocation->gameObject(); }
  // The id doubles as the third argument, so a record can be recognised by the same string in both
  // places. It creates the record on the server side, so the host must already be running;
  // AwaitRecords then waits for the client side.
  ClientAvatar* Record(const std::string& id) { return ClientAvatar::CreateInServer(id, nullptr, id, "", 0); }
  // Steps until every record is known on this peer too.
  void AwaitRecords(std::size_t count) {
    ASSERT_TRUE(StepUntil([&] { return ClientAvatar::ClientAll().size() == count; }, 10));
  }
  // The state as the local client's HUD holds it. Tests of the client's ending wait on this,
  // whereas level->State() is used for the server's decision.
  LevelProgress HudState() const {
    return PlayerIndicatorsController::Instance()->LocalLevelState.LevelProgress.Value();
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  std::map<std::string, std::shared_ptr<TestUnitType>> types;
  // Shared with the CurrentConfig hook, so edits made through this pointer are what the level
  // sees.
  std::shared_ptr<LevelsConfig::LevelConfig> config = std::make_shared<LevelsConfig::LevelConfig>();
  engine::GameObject* recordTemplate = nullptr;
  RecordingRewardController* sender = nullptr;
  engine::NetworkManager* manager = nullptr;
  LevelProgressManager* level = nullptr;
  std::vector<NetworkStartPosition*> starts;
  // The remaining-locations values in the order they were sent. Comparing the whole list also
  // catches a repeated or skipped report.
  std::vector<int> reported;
  std::vector<ResultStatistics> results;
  int closed = 0;
  int cameraOff = 0;
  // Constructed before the constructor body installs its hooks and, as the last member, destroyed
  // first, while the members those hooks refer to still exist.
  testsupport::MatchState _matchState;
};

// The limit comes before the infinite and allied lists, so a wave with fillers or allies has to
// spell it out.
Wave MakeWave(std::vector<std::string> zombies, int max = 15, std::vector<std::string> infinite = {},
              std::vector<std::string> allies = {}) {
  Wave wave;
  wave.Zombies = std::move(zombies);
  wave.InfiniteZombies = std::move(infinite);
  wave.Allies = std::move(allies);
  wave.MaxZombieCount = max;
  return wave;
}

// ---- Locations ----

TEST_F(LevelProgressTest, TheLocationChainHandsOverHerdsDoorsStartsAndReportsWhatIsLeft) {
  Role::SetProcess(Role::Process::DedicatedServer);
  // Three locations, the last one with a trigger. The remaining count starts at 3 and drops by one
  // with each finished location, down to 0.
  Build({{{MakeWave({"Walker"})}, {{"Walker"}}},
         {{MakeWave({"Walker"})}, {{"Runner"}, {"Runner"}}},
         {{MakeWave({"Walker"})}, {{"Ogre"}}, true}});
  Play();
  EXPECT_EQ(reported, std::vector<int>{3});
  EXPECT_EQ(Waves(0)->Herds(), level->ProgressObjects[0].Herds) << "the first location's herds at once";
  EXPECT_TRUE(Waves(1)->Herds().empty());
  StepFrames(5);
  EXPECT_EQ(level->CurrentLocation(), -1) << "the first location without a trigger waits for a scene event";

  level->SetLocation(0);
  Step();
  EXPECT_TRUE(LocationObject(0)->activeSelf());
  EXPECT_TRUE(Waves(0)->NetworkActive());
  EXPECT_FALSE(LocationObject(1)->activeSelf());
  EXPECT_FALSE(Waves(1)->NetworkActive());
  EXPECT_TRUE(starts[0]->gameObject()->activeSelf());
  EXPECT_FALSE(starts[1]->gameObject()->activeSelf());

  // The event is handled synchronously: progress, the next index, the herd handover and the report
  // are all checked before any frame passes. The switching of objects and network activity is
  // checked only after the Step below.
  Waves(0)->LastWaveCompleted.Invoke();
  EXPECT_EQ(level->CompletedLocationProgress(), 0);
  EXPECT_EQ(level->CurrentLocation(), 1) << "no trigger: the next location follows the last wave";
  EXPECT_EQ(Waves(1)->Herds(), level->ProgressObjects[1].Herds);
  EXPECT_EQ(reported, (std::vector<int>{3, 2}));
  Step();
  EXPECT_FALSE(LocationObject(0)->activeSelf());
  EXPECT_TRUE(LocationObject(1)->activeSelf());
  EXPECT_TRUE(Waves(1)->NetworkActive());
  EXPECT_FALSE(level->ProgressObjects[0].CompleteDoor->activeSelf());
  EXPECT_TRUE(level->ProgressObjects[1].CompleteDoor->activeSelf());

  Waves(1)->LastWaveCompleted.Invoke();
  Step();
  EXPECT_EQ(level->CurrentLocation(), 1) << "a location with a trigger waits for a player to enter";
  // The herds are handed over as soon as the previous location is done, before the player enters.
  // Only the start of the location itself waits for the trigger.
  EXPECT_EQ(Waves(2)->Herds(), level->ProgressObjects[2].Herds);
  level->ProgressObjects[2].StartTrigger->OnEnter.Invoke();
  Step();
  EXPECT_EQ(level->CurrentLocation(), 2);
  EXPECT_TRUE(LocationObject(2)->activeSelf());

  int lastWaveEvents = 0;
  int id = AtackWavesIndicatorEvents::LastWaveCompleted.Add([&] { ++lastWaveEvents; });
  // Finishing the last location has no successor to switch to. The count reaches 0, the shared
  // last-wave event fires once, and start positions that were off come back on.
  Waves(2)->LastWaveCompleted.Invoke();
  Step();
  AtackWavesIndicatorEvents::LastWaveCompleted.Remove(id);
  EXPECT_EQ(reported, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(lastWaveEvents, 1);
  for (NetworkStartPosition* start : starts) EXPECT_TRUE(start->gameObject()->activeSelf()) << "every start again";
  EXPECT_EQ(level->State(), LevelProgress::PreparingToEndTheGame) << "clearing the last location wins";
}

TEST_F(LevelProgressTest, ALocationWithoutAWaveDirectorIsLoggedAndLeftOutOfTheCount) {
  Role::SetProcess(Role::Process::DedicatedServer);
  LocationSpec broken;
  broken.wavesManager = false;
  // Location 0 is whole and location 1 has no director. The error is logged while the match still
  // starts, the first report is 2, and finishing location 0 brings it to 1.
  Build({{{MakeWave({"Walker"})}}, broken});
  Play();
  StepFrames(3);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "AtackWavesLocation or WavesManager is null"));
  Waves(0)->LastWaveCompleted.Invoke();
  EXPECT_EQ(reported, (std::vector<int>{2, 1}));
  EXPECT_EQ(level->CompletedLocationProgress(), 0);
}

TEST_F(LevelProgressTest, EachWaveIsAnnouncedOnceWithItsKind) {
  // Two locations of two waves make four announcements. Location 0 wave 0 is "first", location 0
  // wave 1 and location 1 wave 0 are plain "wave", and location 1 wave 1 is "last". First and last
  // refer to the whole level, so the closing wave of location 0 does not count as last.
  Build({{{MakeWave({"Walker"}), MakeWave({"Walker"})}}, {{MakeWave({"Walker"}), MakeWave({"Walker"})}}});
  std::vector<std::string> heard;
  int first = AtackWavesIndicatorEvents::FirstWaveStarted.Add([&] { heard.push_back("first"); });
  int any = AtackWavesIndicatorEvents::WaveStarted.Add([&] { heard.push_back("wave"); });
  int last = AtackWavesIndicatorEvents::LastWaveStarted.Add([&] { heard.push_back("last"); });
  Play();
  level->SetLocation(0);
  StepFrames(3);
  // Moves the wave index directly instead of killing the mobs of the wave. The frames stepped
  // after each change let it be announced before the next one, and would also expose a repeated
  // announcement.
  Waves(0)->NetworkCurrentWave(1);
  StepFrames(3);
  level->SetLocation(1);
  StepFrames(3);
  Waves(1)->NetworkCurrentWave(1);
  StepFrames(3);
  // The events are static and the handlers capture the local vector by reference, so they must be
  // gone before the test returns.
  AtackWavesIndicatorEvents::FirstWaveStarted.Remove(first);
  AtackWavesIndicatorEvents::WaveStarted.Remove(any);
  AtackWavesIndicatorEvents::LastWaveStarted.Remove(last);
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "wave", "wave", "last"}));
}

// ---- The unit pool ----

struct PoolCase {
  const char* name;
  bool waveMobsSpawnInPool;
  // Has to list each type with a nonzero count, because the sum of these numbers is compared with
  // the level's MobsCount: 5 + 2 + 3 + 1 = 11 with waves, and 2 + 1 = 3 with herds only.
  std::map<std::string, int> needed;
};

class LevelPoolTest : public LevelProgressTest, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(LevelPoolTest, ThePoolIsSizedPerTypeForTheWavesAndTheFirstWavesHerds) {
  const PoolCase& c = GetParam();
  config->Clearing = std::make_shared<Arrangement::ClearingConfig>();
  config->Clearing->WaveMobsSpawnInPool = c.waveMobsSpawnInPool;
  // The records mix plain names, counts and suffixes to show that they are pooled by type name.
  // The second wave's Walker record does not raise the 3 Walkers the first wave needs. The second
  // location has herds but no waves, so its two Runners add nothing.
  Build({{{MakeWave({"Walker", "Walker", "Walker", "Walker", "Walker:2:samples"}, 3, {"Runner"}, {"Soldier"}),
           MakeWave({"Walker:2", "Ghost"}, 15, {}, {"Soldier", "Soldier"})},
          {{"Walker", "Walker::samples"}, {"Ogre"}}},
         {{}, {{"Runner", "Runner"}}}});
  StartHost();
  // The count holds a special unknown value until the server has sized the pool. Reading NeedCount
  // earlier would compare against a pool that is not set up yet.
  ASSERT_TRUE(StepUntil([&] { return level->MobsCount() != LevelProgressManager::kMobsCountUnknown; }, 20));
  int total = 0;
  for (const auto& [name, count] : c.needed) {
    EXPECT_EQ(UnitsPool::Instance()->NeedCount(types[name].get()), count) << name;
    total += count;
  }
  EXPECT_EQ(level->MobsCount(), total);
  // Ghost is not registered as a resource. It is reported only if the waves' mobs are pooled,
  // since it occurs in a wave and in no herd, and it adds nothing to the total.
  EXPECT_EQ(HasLog(engine::LogType::Error, "Unit type Ghost of location 0 is unknown"), c.waveMobsSpawnInPool);
}

// Walker: five records (one with a suffix) capped at 3, plus the first wave's two herd records.
// Runner: the filler asks for MaxZombieCount - 1. Soldier: allies ask for 3. A location without
// waves sizes nothing for its herds.
INSTANTIATE_TEST_SUITE_P(
    Rules, LevelPoolTest,
    ::testing::Values(PoolCase{"WavesAndHerds", true, {{"Walker", 5}, {"Runner", 2}, {"Soldier", 3}, {"Ogre", 1}}},
                      PoolCase{"HerdsOnly", false, {{"Walker", 2}, {"Runner", 0}, {"Soldier", 0}, {"Ogre", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Client loading ----

TEST_F(LevelProgressTest, AClientWaitsForThePooledUnitsBeforeItsLoadingEnds) {
  // Holds back the Walkers until FinishAssembly, so the test can look at a pool that is sized but
  // not yet full.
  types["Walker"]->holdAssembly = true;
  engine::TaskCompletionSource<void> configReady;
  // The task stays pending until SetResult, which keeps the server from sizing the pool and so
  // shows the client's state before any count is known.
  MatchServices::LoadSelectedConfig = [&] { return configReady.Task(); };
  Build({{{MakeWave({"Walker", "Walker", "Walker"})}}});
  // Two finished units of a type that no wave asks for. They are the 2 in the 2/3 checked below,
  // so progress counts ready units of any type against the 3 mobs needed.
  types["Runner"]->MakeUnit();
  types["Runner"]->MakeUnit();
  StartHost();
  StepFrames(10);
  EXPECT_EQ(level->MobsCount(), LevelProgressManager::kMobsCountUnknown);
  EXPECT_FLOAT_EQ(LevelProgressManager::UnitPoolProgressLoading(), 0.f) << "no progress before the server sized";
  EXPECT_FALSE(level->unitPoolLoaded());

  configReady.SetResult();
  ASSERT_TRUE(StepUntil([&] { return level->MobsCount() == 3; }, 20));
  StepFrames(2);
  EXPECT_FLOAT_EQ(LevelProgressManager::UnitPoolProgressLoading(), 2.f / 3.f);
  types["Walker"]->FinishAssembly();
  StepFrames(2);
  EXPECT_FLOAT_EQ(LevelProgressManager::UnitPoolProgressLoading(), 1.f);
  EXPECT_FALSE(level->unitPoolLoaded()) << "a second more";
  // Three frames of 0.25 s make 0.75 s, short of the one-second delay after full progress. The
  // next three bring it to 1.5 s, and loading has ended.
  StepFrames(3, 0.25f);
  EXPECT_FALSE(level->unitPoolLoaded());
  StepFrames(3, 0.25f);
  EXPECT_TRUE(level->unitPoolLoaded());
  EXPECT_EQ(cameraOff, 1);
}

TEST_F(LevelProgressTest, NothingToPoolEndsTheLoadingAfterASecond) {
  Build({{{}, {}}});
  StartHost();
  // Zero is a valid size and differs from the unknown value. With nothing to divide by, progress
  // must still read 1, or the client would wait for units that will not come.
  ASSERT_TRUE(StepUntil([&] { return level->MobsCount() == 0; }, 20));
  StepFrames(2);
  EXPECT_FLOAT_EQ(LevelProgressManager::UnitPoolProgressLoading(), 1.f);
  StepFrames(6, 0.25f);
  EXPECT_TRUE(level->unitPoolLoaded());
}

// One row per kind of peer. The flag is expected only on a pure client, since a host is a client
// too but must not set it.
struct AfterBattleCase {
  const char* name;
  bool host;    // else a client of a server of its own
  bool marked;  // the player is marked as back from a battle
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failure would print the parameter as raw bytes.
void PrintTo(const AfterBattleCase& c, std::ostream* os) { *os << c.name; }

class LevelAfterBattleTest : public LevelProgressTest, public ::testing::WithParamInterface<AfterBattleCase> {};

TEST_P(LevelAfterBattleTest, OnlyAClientMarksThePlayerAsBackFromABattleOnceItsLevelStarts) {
  const AfterBattleCase& c = GetParam();
  PlayerDataController::PlayerAfterBattle = false;
  // The peer's own level is built first, so that it is the active one.
  LevelProgressManager* own = Build({{{MakeWave({"Walker"})}}});
  engine::NetworkManager* peer = manager;
  if (c.host) {
    StartHost();
  } else {
    Build({{{MakeWave({"Walker"})}}});  // the server's copy of the level's objects
    ASSERT_TRUE(manager->StartServer());
    // The server's port is known only after StartServer, so the client's address is completed
    // here, between the two starts.
    peer->networkPort = manager->server()->port();
    ASSERT_NE(peer->StartClient(), nullptr);
  }
  // Waits until the peer is a client and has received the rules, which marks the start of its
  // level. The five frames after that give the host case time to set the flag wrongly, so that its
  // false means something.
  ASSERT_TRUE(
      StepUntil([&] { return own->isClient() && PlayerIndicatorsController::Instance()->GameRules.Value(); }, 30));
  StepFrames(5);
  EXPECT_EQ(PlayerDataController::PlayerAfterBattle, c.marked);
  // The flag is static; clearing it here as well as at the start keeps the other tests independent
  // of the order they run in.
  PlayerDataController::PlayerAfterBattle = false;
}

INSTANTIATE_TEST_SUITE_P(Peers, LevelAfterBattleTest,
                         ::testing::Values(AfterBattleCase{"Client", false, true},
                                           AfterBattleCase{"Host", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelProgressTest, APeerThatIsNeitherServerNorClientSaysSoAndWaits) {
  Build({{{MakeWave({"Walker"})}}});
  StepFrames(5);
  // One message over five frames: the level keeps waiting but does not log again in each frame.
  // Starting the host afterwards shows that the wait can still end normally.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "not server and not client error"), 1);
  EXPECT_EQ(level->State(), LevelProgress::Preparing);
  StartHost();
  EXPECT_TRUE(StepUntil([&] { return level->State() == LevelProgress::Playing; }, 20));
}

TEST_F(LevelProgressTest, OnlyTheSelectedArrangementsLevelBecomesTheInstance) {
  // Build names its arrangement "Arrangement A", so selecting another one leaves this level
  // inactive and keeps it from becoming the instance.
  MatchSelection::CurrentArrangement = "Arrangement B";
  Build({{{MakeWave({"Walker"})}}});
  EXPECT_FALSE(level->Active);
  EXPECT_NE(LevelProgressManager::instance(), level);
}

// ---- Rules timer and end conditions ----

TEST_F(LevelProgressTest, TheServerWaitsForEveryPlayerInTheLobby) {
  bool ready = false;
  MatchServices::EveryPlayerLobbyReady = [&] { return ready; };
  Build({{{MakeWave({"Walker"})}}});
  StartHost();
  // Thirty frames are more than the 20 that Play allows for a normal start, so the level is held
  // by the lobby check and not merely slow.
  StepFrames(30);
  EXPECT_EQ(level->State(), LevelProgress::Preparing);
  ready = true;
  EXPECT_TRUE(StepUntil([&] { return level->State() == LevelProgress::Playing; }, 5));
  EXPECT_EQ(PlayerIndicatorsController::Instance()->GameRules.Value()->Goal, Arrangement::Goal::KillAll);
}

TEST_F(LevelProgressTest, WithoutATimeLimitTheTimeNeverRunsOut) {
  Build({{{MakeWave({"Walker"})}}});
  Play();
  // 400 frames of 0.25 s are 100 s of match time. INT_MAX is what the HUD holds when the mode has
  // no limit.
  StepFrames(400, 0.25f);
  EXPECT_EQ(level->State(), LevelProgress::Playing);
  EXPECT_EQ(PlayerIndicatorsController::Instance()->LocalLevelState.RemainingTime.Value(), INT_MAX);
}

TEST_F(LevelProgressTest, TheTimeLeftCountsDownOnTheEngineClock) {
  config->Supplies = std::make_shared<Arrangement::SuppliesConfig>();
  config->Supplies->Duration = 10.f;
  Build({{{MakeWave({"Walker"})}}}, "Supplies");
  Play();
  const float start = engine::Time::time();
  // 3.5 s pass. With one tick a second that is three or four ticks, depending on where the tick
  // falls, so 10 becomes 7 or 6.
  StepFrames(14, 0.25f);
  int shown = PlayerIndicatorsController::Instance()->LocalLevelState.RemainingTime.Value();
  EXPECT_TRUE(shown == 6 || shown == 7) << shown;
  ASSERT_TRUE(StepUntil([&] { return level->State() != LevelProgress::Playing; }, 60, 0.25f));
  EXPECT_GE(engine::Time::time() - start, 10.f);
  EXPECT_LE(engine::Time::time() - start, 10.5f) << "a tick a second";
  EXPECT_FLOAT_EQ(level->RemainingTime(), 0.f);
  EXPECT_EQ(level->State(), LevelProgress::PreparingToEndTheGame);
  // 0.75 s covers the half-second pause between the decision and the published result.
  StepFrames(3, 0.25f);
  EXPECT_EQ(level->State(), LevelProgress::Loss) << "deliveries not made in time";
}

// One way to end a match, or not to. The act receives the fixture so that it can drive the level;
// it runs before the match leaves Preparing when the duration is 0, and once it has left it
// otherwise.
struct EndCase {
  const char* name;
  const char* mode;
  float duration;  // of the mode's section; < 0: the section's default
  int records;
  std::function<void(LevelProgressTest&)> act;
  LevelProgress expected;
};

class LevelEndTest : public LevelProgressTest, public ::testing::WithParamInterface<EndCase> {};

// Supplies: 5 deliveries to win, plus one per player beyond the first.
void Deliver(LevelProgressTest&, const std::vector<int>& perPlayer) {
  // Amounts go to the records in the order ServerAll gives them, and surplus amounts are ignored.
  // Only the sum matters to the cases here, so that order does not affect them.
  auto all = ClientAvatar::ServerAll();
  for (std::size_t i = 0; i < perPlayer.size() && i < all.size(); ++i) all[i]->SetUnloadedItemsCount(perPlayer[i]);
}

const EndCase kEndCases[] = {
    {"KillAllWinsWithTheLastLocation", "Clearing", -1, 1,
     [](LevelProgressTest& t) {
       // The level starts at location -1, so the only location has to be entered before its last
       // wave can count as completed.
       t.level->SetLocation(0);
       t.Step();
       t.Waves(0)->LastWaveCompleted.Invoke();
     },
     LevelProgress::Victory},
    {"KillBossWinsWithTheLastLocationToo", "Boss", -1, 1,
     [](LevelProgressTest& t) {
       t.level->SetLocation(0);
       t.Step();
       t.Waves(0)->LastWaveCompleted.Invoke();
     },
     LevelProgress::Victory},
    {"SamplesAtTimeOutWithOneSampleWin", "Samples", 0.f, 2,
     [](LevelProgressTest&) { ClientAvatar::ServerAll()[1]->SetSamples(1); }, LevelProgress::Victory},
    {"SamplesAtTimeOutWithoutSamplesLose", "Samples", 0.f, 2, [](LevelProgressTest&) {}, LevelProgress::Loss},
    {"SamplesIgnoreTheLastWave", "Samples", -1, 1,
     [](LevelProgressTest& t) {
       // The same steps that win in Clearing and Boss. Here they must leave the match running,
       // since samples are settled when the time is up.
       t.level->SetLocation(0);
       t.Step();
       t.Waves(0)->LastWaveCompleted.Invoke();
     },
     LevelProgress::Playing},
    {"SamplesDefaultTimeOut", "Samples", -1, 1,
     [](LevelProgressTest& t) {
       ClientAvatar::ServerAll()[0]->SetSamples(2);
       // The section's own default duration has to run out within this time and the extra second
       // the test adds.
       t.StepFrames(244, 0.25f);  // 61 s
     },
     LevelProgress::Victory},
    {"DeliveriesShortOfTheTargetGoOn", "Supplies", -1, 3,
     [](LevelProgressTest& t) {
       // With three players the target is 5 + 2 = 7. These add up to 6, so the match goes on; the
       // next case reaches 3 + 3 + 1 = 7 and wins. The last case has one player with 4 of 5 and
       // loses on time.
       Deliver(t, {3, 2, 1});
     },
     LevelProgress::Playing},
    {"DeliveriesReachingTheTargetWin", "Supplies", -1, 3,
     [](LevelProgressTest& t) {
       Deliver(t, {3, 3, 1});
     },
     LevelProgress::Victory},
    {"DeliveriesTimeOutLoses", "Supplies", 0.f, 1, [](LevelProgressTest& t) { Deliver(t, {4}); }, LevelProgress::Loss},
};

TEST_P(LevelEndTest, EachGoalEndsTheMatchItsWay) {
  const EndCase& c = GetParam();
  // Both sections are created for all modes, and a negative duration leaves their defaults in
  // place. Only cases with a duration of 0 or more overwrite them.
  config->Samples = std::make_shared<Arrangement::SamplesConfig>();
  config->Supplies = std::make_shared<Arrangement::SuppliesConfig>();
  if (c.duration >= 0) {
    config->Samples->Duration = c.duration;
    config->Supplies->Duration = c.duration;
  }
  // The timer starts at once on a 0 duration: the scores must be there before.
  bool immediate = c.duration == 0.f;
  Build({{{MakeWave({"Walker"})}}}, c.mode);
  StartHost();
  for (int i = 0; i < c.records; ++i) Record("p" + std::to_string(i));
  // The records must have arrived on the client side before the match can end, so that the grants
  // checked at the end cover all of them.
  AwaitRecords(c.records);
  if (immediate) c.act(*this);
  ASSERT_TRUE(StepUntil([&] { return level->State() != LevelProgress::Preparing; }, 20));
  if (!immediate) c.act(*this);
  // One second, enough for the half-second pause before the result. In cases that should go on it
  // gives a wrong ending time to show.
  StepFrames(4, 0.25f);
  EXPECT_EQ(level->State(), c.expected);
  if (c.expected == LevelProgress::Victory || c.expected == LevelProgress::Loss) {
    // One rating per record proves that a finished match paid each player once; an unfinished one
    // must have paid nobody.
    EXPECT_EQ(sender->ratings.size(), static_cast<std::size_t>(c.records)) << "every player's grants went out";
  } else {
    EXPECT_TRUE(sender->ratings.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Goals, LevelEndTest, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

class LevelBossTest : public LevelProgressTest {
 protected:
  // Goes through the unit's normal damage path, so death is noticed the same way as in play. The
  // amount is meant to exceed the hit points of the test units in one blow.
  void Kill(Unit* unit) {
    DamageImpact impact;
    impact.DamageValue = 1000.f;
    unit->GetComponent<AbstractHitPoints>()->SetDamage(impact);
  }
};

TEST_F(LevelBossTest, TheFirstBossDeathWinsAndLaterEndsChangeNothing) {
  // The bosses must exist before the match starts: the level reacts to the deaths of those present
  // then, and the next test shows that later ones are left out.
  Unit* first = types["Ogre"]->MakeUnit();
  Unit* second = types["Ogre"]->MakeUnit();
  Build({{{MakeWave({"Walker"})}}}, "Boss");
  StartHost();
  Record("p0");
  ASSERT_TRUE(StepUntil([&] { return level->State() == LevelProgress::Playing; }, 20));
  Kill(first);
  // Checked without a step in between, so the end is decided inside the death notification itself.
  EXPECT_EQ(level->State(), LevelProgress::PreparingToEndTheGame);
  StepFrames(1, 0.25f);
  EXPECT_EQ(level->State(), LevelProgress::PreparingToEndTheGame) << "half a second before the result";
  // Two more reasons to end arrive during the pause, another boss death and the timer. Neither may
  // replace the first outcome or send a second round of grants.
  Kill(second);
  level->ServerEndTimer();
  StepFrames(2, 0.25f);
  EXPECT_EQ(level->State(), LevelProgress::Victory);
  EXPECT_EQ(sender->ratings.size(), 1u) << "one end, one grant";
}

TEST_F(LevelBossTest, ABossSpawnedLaterDoesNotEndTheMatchByItsDeath) {
  Build({{{MakeWave({"Walker"})}}}, "Boss");
  Play();
  Unit* late = types["Ogre"]->MakeUnit();
  StepFrames(3);
  Kill(late);
  StepFrames(4, 0.25f);
  EXPECT_EQ(level->State(), LevelProgress::Playing);
}

TEST_F(LevelBossTest, EveryPlayerDeadLosesUnlessOneIsStillInTheLobby) {
  std::map<const RemotePersonConroller*, bool> ready;
  MatchServices::PersonAlive = [](const RemotePersonConroller*) { return false; };
  // operator[] adds an unknown avatar as false, so one that is not listed counts as still in the
  // lobby. The map is local and captured by reference, which ties the hook to this test.
  MatchServices::PersonLobbyReady = [&](const RemotePersonConroller* avatar) { return ready[avatar]; };
  Build({{{MakeWave({"Walker"})}}}, "Boss");
  // Nobody has an avatar yet, and the match still reaches Playing although the hook calls everyone
  // dead. An empty set of players is not a lost match.
  Play();
  auto* a = engine::GameObject::Create("avatar a")->AddComponent<RemotePersonConroller>();
  auto* b = engine::GameObject::Create("avatar b")->AddComponent<RemotePersonConroller>();
  ready[a] = true;
  ready[b] = false;
  // 1.5 s is longer than the pause before a result, so a loss decided in spite of b would have
  // shown by now.
  StepFrames(6, 0.25f);
  EXPECT_EQ(level->State(), LevelProgress::Playing) << "b is still in the lobby";
  ready[b] = true;
  StepFrames(4, 0.25f);
  EXPECT_EQ(level->State(), LevelProgress::Loss);
}

// ---- The end on a client ----

TEST_F(LevelProgressTest, TheClientShowsTheResultOnceASecondAfterTheEndAndLeaves) {
  Build({{{MakeWave({"Walker"})}}});
  StartHost();
  Record("p0");
  ASSERT_TRUE(StepUntil([&] { return level->State() == LevelProgress::Playing; }, 20));
  level->ServerEndGame(true);
  // The second is counted from when the client sees the result, not from the server's decision, so
  // the wait is on the HUD state. After 0.75 s nothing is shown; at 1.25 s the result has come
  // exactly once.
  ASSERT_TRUE(StepUntil([&] { return HudState() == LevelProgress::Victory; }, 10, 0.25f));
  StepFrames(3, 0.25f);
  EXPECT_TRUE(results.empty()) << "not before a second";
  StepFrames(2, 0.25f);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].Victory);
  ASSERT_EQ(results[0].Players.size(), 1u);
  EXPECT_EQ(closed, 1);
  bool found = false;
  for (const auto& event : first->events()) {
    if (event.name != "Victory") continue;
    found = true;
    // std::get throws if the parameter holds another type, so this checks the stored type as well
    // as the value. The reward must equal the one shown in the result window.
    EXPECT_EQ(std::get<long long>(event.parameters.at("SecondsAfterLastWave")), 1);
    EXPECT_EQ(std::get<long long>(event.parameters.at("Reward")), results[0].Players[0].Reward);
  }
  EXPECT_TRUE(found);
  // Five more seconds in the ended state, in which neither the window nor the result may come a
  // second time.
  StepFrames(20, 0.25f);
  EXPECT_EQ(results.size(), 1u) << "once per client";
}

TEST_F(LevelProgressTest, WithoutTheResultWindowTheClientStaysConnected) {
  Build({{{MakeWave({"Walker"})}}});
  // Set between Build and Play, before the client side of the level starts. The HUD still gets the
  // loss after 3 s, but no result is opened and the connection is not closed.
  level->showResultWindowIfLevelCompleted = false;
  Play();
  level->ServerEndGame(false);
  StepFrames(12, 0.25f);
  EXPECT_EQ(HudState(), LevelProgress::Loss);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(closed, 0);
}

// ---- The level-state view ----

class LevelProgressViewTest : public testsupport::EngineTest {
 protected:
  // The selected scene is static, and the tutorial name would otherwise carry over to later tests.
  ~LevelProgressViewTest() override { MatchSelection::CurrentScene.clear(); }
  LevelProgressView* View() {
    auto* view = engine::GameObject::Create("View")->AddComponent<LevelProgressView>();
    for (LevelProgress state : {LevelProgress::Playing, LevelProgress::Victory, LevelProgress::Loss}) {
      // New objects are active and the list is filled after AddComponent, so nothing is hidden
      // until the view has run a frame. Preparing has no entry here.
      view->StateView.push_back({state, engine::GameObject::Create("Shown")});
    }
    return view;
  }
  static std::vector<bool> Shown(const LevelProgressView* view) {
    std::vector<bool> shown;
    // One flag per entry in the order Playing, Victory, Loss, which is how the expected vectors
    // below are to be read.
    for (const auto& entry : view->StateView) shown.push_back(entry.VisibleObject->activeSelf());
    return shown;
  }
  void SetState(LevelProgress state) {
    // Writes the same observable value the level drives. The view reacts within the call, so the
    // tests check it without stepping a frame.
    PlayerIndicatorsController::Instance()->LocalLevelState.LevelProgress.SetValue(state);
  }
};

TEST_F(LevelProgressViewTest, ShowsExactlyTheObjectsOfTheCurrentState) {
  MatchSelection::CurrentScene = "Scene1";
  LevelProgressView* view = View();
  Step();
  // No entry matches Preparing, so the first frame hides all three. Later changes must also hide
  // the object of the state just left, as the switch from Playing to Loss shows.
  EXPECT_EQ(Shown(view), (std::vector<bool>{false, false, false})) << "Preparing at first";
  SetState(LevelProgress::Playing);
  EXPECT_EQ(Shown(view), (std::vector<bool>{true, false, false}));
  SetState(LevelProgress::Loss);
  EXPECT_EQ(Shown(view), (std::vector<bool>{false, false, true}));
}

TEST_F(LevelProgressViewTest, TheTutorialArenaShowsNothing) {
  MatchSelection::CurrentScene = "arena_tutorial";
  LevelProgressView* view = View();
  Step();
  // Victory has an entry, so an ordinary scene would keep one object and hide two. Here all three
  // remain active, both after the first frame and after the change.
  SetState(LevelProgress::Victory);
  EXPECT_EQ(Shown(view), (std::vector<bool>{true, true, true})) << "left as the scene made them";
}

}  // namespace
