// The wave loop on a server: countdown, spawn queues, the cap scaled by player count, fillers,
// allies, the end of a wave, the repetition of the last one and the restart after every player
// died. Units come from test types that spawn fresh units (not parked), so a unit given back to
// the pool is destroyed.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundations/AtackWavesEvents.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/AtackWavesManager.h"
#include "match/MatchServices.h"
#include "match/SpawnerPosition.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "player/RemotePersonConroller.h"
#include "seams/Performance.h"
#include "tests/match/WaveTestSupport.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/match/MatchState.h"
#include "tests/support/units/TestUnitKind.h"
#include "units/AbstractHitPoints.h"

namespace {

using unittest::TestUnit;
using unittest::TestUnitType;
using Wave = AtackWavesManager::AtackWave;

using wavetest::PlayerHitPoints;

// Runs a wave director on a loopback server in simulated time and reads its lists, counters and
// timer after each stretch. MakeWave and Many describe the waves, StartDirector spawns and
// activates a director with them, and Run lets time pass. Deaths are simulated: KillAll clears a
// test unit's active flag, and a player dies when his health is set to 0. The director reacts in
// its own passes, so a kill must be followed by a Run before anything is checked. The unit types
// count what they made, which shows spawns that the director's lists no longer hold.
Wave MakeWave(std::vector<std::string> zombies, std::vector<std::string> infinite = {},
              std::vector<std::string> allies = {}, int maxZombieCount = 15, int startTimer = 0) {
  Wave wave;
  wave.Zombies = std::move(zombies);
  wave.InfiniteZombies = std::move(infinite);
  wave.Allies = std::move(allies);
  wave.MaxZombieCount = maxZombieCount;
  wave.StartTimer = startTimer;
  return wave;
}
// One record stands for one enemy, so Many("Walker", 3) asks for three walkers. A negative count
// would turn into a huge size in the cast.
std::vector<std::string> Many(const std::string& record, int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count), record);
}

class WaveLoopTest : public testsupport::EngineTest {
 protected:
  WaveLoopTest() {
    engine::Debug::SetConsoleOutput(false);
    // Waves name a type by its first argument, while spawn points list the second: a "Walker"
    // record needs a point that takes SIMPLE_ZOMBIE. The handles are kept for their counters and
    // for failSpawn.
    walker = AddType("Walker", "SIMPLE_ZOMBIE", "walker");
    runner = AddType("Runner", "FAST_ZOMBIE", "runner");
    soldier = AddType("Soldier", "SOLDIER", "soldier");
    AddType("Cop", "COP_SMALL", "cop");  // a kind no spawn point takes
    // Made before the server, which gets it in its list of spawnable templates before it starts.
    directorTemplate = engine::GameObject::CreateTemplate("Director");
    directorTemplate->AddComponent<engine::NetworkIdentity>();
    directorTemplate->AddComponent<AtackWavesManager>();

    auto* root = engine::GameObject::Create("server");
    server = root->AddComponent<engine::NetworkManager>();
    server->worldRoot = root->transform();
    server->spawnTemplates = {directorTemplate};
    server->networkPort = 0;
    server->sendInterval = 0.f;
    // The lambda shares ownership of the network, so the factory stays usable for as long as the
    // server keeps it.
    server->transportFactory = [net = network] { return net->CreateTransport(); };
    EXPECT_TRUE(server->StartServer());

    // One point for the walker, runner and soldier kinds is enough for every test that does not
    // narrow it.
    AddPoint({"SIMPLE_ZOMBIE", "FAST_ZOMBIE", "SOLDIER"});
    // Restarting a wave after all players died is off unless a test turns it on.
    SetRules(false);
  }
  ~WaveLoopTest() override {
    // The fixture made the template, so it destroys it here; Resources is static and must not
    // carry this test's types into the next.
    engine::DestroyImmediate(directorTemplate);
    engine::Resources::Clear();
  }

  static std::shared_ptr<TestUnitType> AddType(const std::string& name, const std::string& kind,
                                               const std::string& icon) {
    return wavetest::AddType(name, kind, icon);
  }
  SpawnerPosition* AddPoint(std::vector<std::string> kinds, int weight = 0) {
    auto* point = engine::GameObject::Create("point")->AddComponent<SpawnerPosition>();
    point->Units = std::move(kinds);
    point->Weight = weight;
    return point;
  }
  static void SetRules(bool waveCanRespawn) { wavetest::SetRules(waveCanRespawn); }
  // The list is handed over to be filled, so that tests can reach a player by index.
  void SetPlayers(int count) { wavetest::SetPlayers(players, count); }
  // A director of these waves spawned on the server and made active.
  AtackWavesManager* StartDirector(std::vector<Wave> waves, bool repeatLastWave = true) {
    engine::GameObject* made = engine::Instantiate(directorTemplate, server->transform());
    auto* director = made->GetComponent<AtackWavesManager>();
    // Waves and intervals are set before the spawn and the activation below, so the loop never
    // starts with the template's values.
    director->Waves = std::move(waves);
    director->RepeatLastWave = repeatLastWave;
    // Equal bounds fix the spawn interval at 0.1 s, which makes the counts after a given time
    // predictable: three enemies need about 0.3 s.
    director->MinSpawnInterval = 0.1f;
    director->MaxSpawnInterval = 0.1f;
    // EXPECT instead of ASSERT, because gtest's fatal checks cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(server->server()->Spawn(made));
    director->SetNetworkActive(true);
    return director;
  }
  static void KillAll(const std::vector<engine::Ref<Unit>>& units) {
    // Callers pass the director's own live list, so the loop walks a copy.
    for (const auto& unit : std::vector<engine::Ref<Unit>>(units)) {
      if (auto* test = dynamic_cast<TestUnit*>(unit.get())) test->active = false;
    }
  }
  void Run(float seconds) {
    // Steps of 0.05 s are half the spawn interval. The sum is a float and may come out a step
    // longer than asked, so the tests keep some margin around their limits.
    for (float t = 0.f; t < seconds; t += 0.05f) Step(0.05f);
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  std::shared_ptr<TestUnitType> walker;
  std::shared_ptr<TestUnitType> runner;
  std::shared_ptr<TestUnitType> soldier;
  engine::GameObject* directorTemplate = nullptr;
  engine::NetworkManager* server = nullptr;
  // Plain pointers for the tests to use; the list does not own the players.
  std::vector<PlayerHitPoints*> players;
  testsupport::MatchState _matchState;
};

TEST_F(WaveLoopTest, TheCountdownTicksOnceASecondWhileNoEnemyIsCounted) {
  AtackWavesManager* director = StartDirector({MakeWave(Many("Walker", 3), {}, {}, 15, 3)});
  // The half second moves the later samples between two ticks: they are taken at about 0.5, 1.5,
  // 2.5 and 3.5 s and read 3, 2, 1 and 0.
  Run(0.5f);
  EXPECT_TRUE(director->WaveLoopRunning());
  // The wave's enemies enter the count only when the countdown is over, as the check for 3 further
  // down shows.
  EXPECT_EQ(director->EnemiesCount(), 0);
  std::vector<int> seen{director->StartTimer()};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(walker->made, 0) << "nothing spawns during the countdown";
    Run(1.f);
    seen.push_back(director->StartTimer());
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1, 0}));
  Run(0.5f);
  EXPECT_EQ(director->EnemiesCount(), 3);
  EXPECT_EQ(director->RemainedEnemies(), 3);
  EXPECT_EQ(director->ActiveEnemy().size(), 3u) << "one counted enemy a pass, passes 0.1 s apart";
}

// A wave, the number of players it meets and what must be found once spawning has settled, with
// nobody killed in between.
struct QueueCase {
  const char* name;
  // Works on two things: the cap, where a base of 15 becomes 19.5 for two players and 25.5 for
  // four, and the least player count that a record may carry after a colon.
  int players;
  Wave wave;
  std::size_t counted;  // counted enemies alive once spawning settles
  // Units from InfiniteZombies. They only take the room the counted ones leave: a cap of 5 with 3
  // counted enemies alive gives 2.
  std::size_t fillers;
  // Players and allies share four places, so two players leave room for two allies.
  std::size_t allies;
  // Records left after the dropped ones, whether spawned or still queued: 20 walkers under a cap
  // of 15 give 20.
  int enemiesCount;
  // Those of the counted records that are not dead yet. As nobody is killed, it equals the total
  // in these cases.
  int remained;
};

// gtest finds this by argument type, which is why it stands in the struct's own namespace; without
// it a failure would print the raw bytes of the case.
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

class WaveQueuesTest : public WaveLoopTest, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(WaveQueuesTest, SpawnsWhatTheWaveAsksForUpToItsScaledCap) {
  const QueueCase& c = GetParam();
  SetPlayers(c.players);
  AtackWavesManager* director = StartDirector({c.wave});
  // At 0.1 s a spawn the longest queue, 26 of 30 walkers, fills in about 3 s, so by now the
  // numbers have settled.
  Run(8.f);
  EXPECT_EQ(director->ActiveEnemy().size(), c.counted);
  EXPECT_EQ(director->ActiveInfiniteEnemy().size(), c.fillers);
  EXPECT_EQ(director->ActiveAllies().size(), c.allies);
  EXPECT_EQ(director->EnemiesCount(), c.enemiesCount);
  EXPECT_EQ(director->RemainedEnemies(), c.remained);
  // This also covers the ally kind that no point takes: unlike a counted record, it is given up
  // without an error line.
  EXPECT_EQ(HasLog(engine::LogType::Error, "No spawn point"), false);
}

// The cap is tested before each spawn: with four players it is 15 x 1.7 = 25.5, so the 26th walker
// spawns while 25 are alive and the 27th does not. With two players "Walker:3" and
// "Runner:3:samples" are dropped, which leaves two records. Type names are matched exactly, so
// "walker", which is only an icon here, is unknown. The endless wave has no counted records: its
// totals stay 0 while fillers hold the cap of 4.
INSTANTIATE_TEST_SUITE_P(
    Waves, WaveQueuesTest,
    ::testing::Values(QueueCase{"OnePlayerCapIsTheBase", 1, MakeWave(Many("Walker", 20)), 15, 0, 0, 20, 20},
                      // 15 x 1.3 = 19.5: the 20th spawns while 19 are alive, the 21st does not.
                      QueueCase{"TwoPlayersCapIs19Point5", 2, MakeWave(Many("Walker", 25)), 20, 0, 0, 25, 25},
                      QueueCase{"FourPlayersCapIs25Point5", 4, MakeWave(Many("Walker", 30)), 26, 0, 0, 30, 30},
                      QueueCase{"RecordsBelowTheirLeastPlayerCountAreDropped", 2,
                                MakeWave({"Walker:3", "Walker:2", "Walker", "Runner:3:samples"}), 2, 0, 0, 2, 2},
                      QueueCase{"UnknownTypesAreDropped", 1, MakeWave({"Nobody", "Walker", "walker"}), 1, 0, 0, 1, 1},
                      QueueCase{"FillersTopUpToTheCapWhileCountedOnesRemain", 1,
                                MakeWave(Many("Walker", 3), {"Runner"}, {}, 5), 3, 2, 0, 3, 3},
                      QueueCase{"AnEndlessWaveKeepsFillersAtTheCap", 1, MakeWave({}, {"Runner", "Walker"}, {}, 4), 0, 4,
                                0, 0, 0},
                      QueueCase{"AlliesFillThePeoplesSideUpToFour", 2, MakeWave({"Walker"}, {}, {"Soldier", "Nobody"}),
                                1, 0, 2, 1, 1},
                      QueueCase{"AlliesNoSpawnPointTakesAreGivenUpForThePass", 1,
                                MakeWave({"Walker"}, {}, {"Cop", "Cop"}), 1, 0, 0, 1, 1},
                      QueueCase{"AlliesOfAPlayerCountNotReachedAreDropped", 1, MakeWave({"Walker"}, {}, {"Soldier:2"}),
                                1, 0, 0, 1, 1}),
    [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

TEST_F(WaveLoopTest, AlliesAreFilledUpAgainOnlyAfterTheirInterval) {
  SetPlayers(2);
  AtackWavesManager* director = StartDirector({MakeWave({"Walker"}, {}, {"Soldier"})});
  // Set before any time has passed, so the first filling already runs with this interval.
  director->AlliesSpawnInterval = 15.f;
  Run(2.f);
  ASSERT_EQ(director->ActiveAllies().size(), 2u);
  KillAll(director->ActiveAllies());
  // About 7 s have passed since the start, less than the interval; the 10 s further down bring it
  // to 17 s, beyond it.
  Run(5.f);
  EXPECT_TRUE(director->ActiveAllies().empty()) << "the interval has not passed";
  Run(10.f);
  EXPECT_EQ(director->ActiveAllies().size(), 2u);
  // Two allies at the start and two after the interval, with none spawned in between.
  EXPECT_EQ(soldier->made, 4);
}

TEST_F(WaveLoopTest, LivingFillersBecomeTheLastCountedEnemiesOnce) {
  // A cap of 5 with two counted walkers leaves room for three runners. Without repetition the end
  // of the wave can be read from the index alone.
  AtackWavesManager* director = StartDirector({MakeWave(Many("Walker", 2), {"Runner"}, {}, 5)}, false);
  Run(2.f);
  ASSERT_EQ(director->ActiveEnemy().size(), 2u);
  ASSERT_EQ(director->ActiveInfiniteEnemy().size(), 3u);
  // With the last counted enemy dead, the three living fillers are all that is left of the wave.
  KillAll(director->ActiveEnemy());
  Run(1.f);
  EXPECT_EQ(director->RemainedEnemies(), 3);
  EXPECT_EQ(director->ActiveEnemy().size(), 3u) << "the fillers are counted now";
  EXPECT_TRUE(director->ActiveInfiniteEnemy().empty());
  // If fillers kept spawning and being counted, the wave could never end, so the number made must
  // stand still from here on.
  int runnersBefore = runner->made;
  Run(3.f);
  EXPECT_EQ(runner->made, runnersBefore) << "no filler spawns after the takeover";
  EXPECT_EQ(director->CurrentWave(), 0);
  KillAll(director->ActiveEnemy());
  Run(2.f);
  EXPECT_EQ(director->RemainedEnemies(), 0);
  EXPECT_EQ(director->CurrentWave(), 1);
}

TEST_F(WaveLoopTest, DeadEnemiesLieTenSecondsBeforeTheyGoBackToThePool) {
  AtackWavesManager* director = StartDirector({MakeWave(Many("Walker", 2))});
  Run(1.f);
  ASSERT_EQ(director->ActiveEnemy().size(), 2u);
  // The Ref turns false once its unit is destroyed, and with these types that is what going back
  // to the pool means.
  engine::Ref<Unit> body = director->ActiveEnemy().front();
  KillAll({body});
  Run(0.5f);
  // The dead unit leaves the counters and the active list at once, though its body stays.
  EXPECT_EQ(director->RemainedEnemies(), 1);
  EXPECT_EQ(director->ActiveEnemy().size(), 1u);
  // Now about 9.5 s after the kill, just short of the ten; the next run takes it to 11 s.
  Run(9.f);
  EXPECT_TRUE(body) << "still lying in the level";
  Run(1.5f);
  EXPECT_FALSE(body);
}

TEST_F(WaveLoopTest, DeadBodiesGoBackAtOnceWhenTheDirectorsObjectIsDeactivated) {
  AtackWavesManager* director = StartDirector({MakeWave(Many("Walker", 2))});
  Run(1.f);
  ASSERT_EQ(director->ActiveEnemy().size(), 2u);
  engine::Ref<Unit> body = director->ActiveEnemy().front();
  KillAll({body});
  // Only half a second after the kill, so the normal ten seconds cannot explain the body's
  // disappearance below.
  Run(0.5f);
  ASSERT_TRUE(body);
  director->SetEnabled(false);
  Step();
  EXPECT_TRUE(body) << "a disabled director keeps its routines";
  director->SetEnabled(true);
  // Unlike disabling the component, this ends the object's routines, and with them the wait that
  // would have given the body back later.
  director->gameObject()->SetActive(false);
  Step();
  EXPECT_FALSE(body) << "not left lying in the level for ever";
}

TEST_F(WaveLoopTest, TheEndOfEachWaveMovesOnAndTheLastOneRepeats) {
  int waveEnded = 0;
  // The event is static while the handler refers to a local, so the id is kept to remove it at the
  // end.
  int hubId = AtackWavesIndicatorEvents::WaveEnded.Add([&] { ++waveEnded; });
  AtackWavesManager* director =
      StartDirector({MakeWave({"Walker"}), MakeWave({"Walker"}), MakeWave(Many("Runner", 2))});
  int lastCompleted = 0;
  director->LastWaveCompleted.Add([&] { ++lastCompleted; });
  std::vector<int> seenWaves;
  // Five rounds over three waves: rounds 0 to 2 play each wave once, rounds 3 and 4 repeat the
  // last one.
  for (int wave = 0; wave < 5; ++wave) {
    Run(1.f);
    KillAll(director->ActiveEnemy());
    Run(0.3f);
    if (wave < 3) {
      EXPECT_EQ(director->CurrentWave(), wave) << "a wave below the count waits 1 s before the index grows";
    }
    Run(1.f);
    seenWaves.push_back(director->CurrentWave());
  }
  // The index grows past the number of waves instead of stopping or starting over, so it also
  // counts the repetitions.
  EXPECT_EQ(seenWaves, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(waveEnded, 3) << "repetitions of the last wave raise no WaveEnded";
  // Raised for the last wave and for both of its repetitions.
  EXPECT_EQ(lastCompleted, 3);
  EXPECT_EQ(walker->made, 2);
  // Two runners in each of rounds 2, 3 and 4 make six; the start after the fifth end adds two
  // more.
  EXPECT_EQ(runner->made, 8) << "the last wave is played again (and starts once more after the fifth end)";
  AtackWavesIndicatorEvents::WaveEnded.Remove(hubId);
}

TEST_F(WaveLoopTest, WithoutRepeatTheDirectorStaysIdleAfterItsLastWave) {
  AtackWavesManager* director = StartDirector({MakeWave({"Walker"})}, false);
  Run(1.f);
  KillAll(director->ActiveEnemy());
  Run(3.f);
  // One past the only wave: an index equal to the number of waves means that all are done.
  EXPECT_EQ(director->CurrentWave(), 1);
  EXPECT_FALSE(director->WaveLoopRunning());
  Run(5.f);
  EXPECT_EQ(walker->made, 1);
}

TEST_F(WaveLoopTest, AWaveRestartsFromItsCountdownAfterEveryPlayerDied) {
  SetRules(true);
  SetPlayers(2);
  AtackWavesManager* director = StartDirector({MakeWave(Many("Walker", 4), {}, {}, 15, 2)});
  // Two seconds of countdown, then one second in which the four walkers spawn.
  Run(3.f);
  ASSERT_EQ(director->ActiveEnemy().size(), 4u);
  // A copy of the list, since the director's own is emptied at the restart and these units must be
  // shown to be gone.
  std::vector<engine::Ref<Unit>> spawned = director->ActiveEnemy();
  players[0]->SetHealth(0);
  Run(1.f);
  EXPECT_EQ(director->ActiveEnemy().size(), 4u) << "one player still lives";
  players[1]->SetHealth(0);
  Run(0.3f);
  EXPECT_TRUE(director->ActiveEnemy().empty()) << "the enemies go back to the pool at once";
  EXPECT_EQ(director->RemainedEnemies(), 0);
  for (const auto& unit : spawned) EXPECT_FALSE(unit);
  // Some 4.3 s after the last death; the next run takes it to about 5.5 s, past the wait and half
  // a second into the new countdown.
  Run(4.f);
  EXPECT_EQ(players[0]->respawns, 0) << "the restart waits 5 s";
  Run(1.2f);
  EXPECT_EQ(players[0]->respawns, 1);
  EXPECT_EQ(players[1]->respawns, 1);
  EXPECT_EQ(director->StartTimer(), 2) << "the same wave from its countdown";
  EXPECT_EQ(director->CurrentWave(), 0);
  Run(3.f);
  EXPECT_EQ(director->ActiveEnemy().size(), 4u);
  // Four before the deaths and four after, so the whole wave was spawned again.
  EXPECT_EQ(walker->made, 8);
}

TEST_F(WaveLoopTest, NoRestartWhenTheRulesDoNotAllowIt) {
  SetPlayers(1);
  AtackWavesManager* director = StartDirector({MakeWave(Many("Walker", 2))});
  Run(1.f);
  players[0]->SetHealth(0);
  // Longer than the 5 s wait of a restart, so one would have shown by now.
  Run(7.f);
  EXPECT_EQ(director->ActiveEnemy().size(), 2u);
  EXPECT_EQ(players[0]->respawns, 0);
  EXPECT_EQ(walker->made, 2);
}

TEST_F(WaveLoopTest, ARecordThatNoSpawnPointTakesIsReportedOnceAndSkipped) {
  // Narrows the points to walkers, so the runner's record finds no place.
  for (SpawnerPosition* point : SpawnerPosition::All()) point->Units = {"SIMPLE_ZOMBIE"};
  AtackWavesManager* director = StartDirector({MakeWave({"Runner", "Walker"})}, false);
  Run(2.f);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "No spawn point takes the units of Runner"), 1);
  // The skipped record stays in the total and is only taken off the remaining ones.
  EXPECT_EQ(director->EnemiesCount(), 2);
  EXPECT_EQ(director->RemainedEnemies(), 1);
  KillAll(director->ActiveEnemy());
  Run(2.f);
  EXPECT_EQ(director->CurrentWave(), 1) << "the skipped record does not hold the wave";
  // Searching for the shorter text counts such lines for any type, so a repeated report would
  // show.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "No spawn point takes"), 1);
}

TEST_F(WaveLoopTest, ACountedRecordThePoolCannotSpawnIsTriedAgainLater) {
  // Here a spawn point takes the unit, but the type yields none; such a record stays queued
  // instead of being skipped.
  walker->failSpawn = true;
  AtackWavesManager* director = StartDirector({MakeWave({"Walker"})}, false);
  Run(1.f);
  EXPECT_EQ(director->RemainedEnemies(), 1);
  EXPECT_TRUE(director->ActiveEnemy().empty());
  walker->failSpawn = false;
  Run(0.5f);
  EXPECT_EQ(director->ActiveEnemy().size(), 1u);
  EXPECT_EQ(director->CurrentWave(), 0);
}

// A type whose units can never be made (its units fail to assemble) would hold its wave for
// ever: once every making failed for 10 s its records are counted off, with one line.
TEST_F(WaveLoopTest, ACountedRecordWhoseUnitsCanNeverBeMadeIsGivenUpAfterTenSeconds) {
  runner->failSpawn = true;
  // The walker stands between two failing runners, so it must still spawn although the record
  // ahead of it is stuck.
  AtackWavesManager* director = StartDirector({MakeWave({"Runner", "Walker", "Runner"})}, false);
  Run(8.f);
  EXPECT_EQ(director->RemainedEnemies(), 3) << "tried again for a while";
  Run(4.f);
  // One line for the type, although two of its records are given up.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "No unit of Runner could be made for 10 s"), 1);
  EXPECT_EQ(director->RemainedEnemies(), 1) << "both runners are counted off, the walker stays";
  ASSERT_EQ(director->ActiveEnemy().size(), 1u);
  KillAll(director->ActiveEnemy());
  Run(3.f);
  EXPECT_EQ(director->CurrentWave(), 1) << "the wave is not held";
}

TEST_F(WaveLoopTest, ADestroyedDirectorStopsItsLoop) {
  AtackWavesManager* director = StartDirector({MakeWave(Many("Walker", 5), {}, {}, 15, 2)});
  Run(0.5f);
  ASSERT_TRUE(director->WaveLoopRunning());
  // Destroyed half a second into a countdown of 2 s; the run after it is long enough for all five
  // walkers to spawn if the loop lived on.
  engine::Destroy(director->gameObject());
  Run(5.f);
  EXPECT_EQ(walker->made, 0);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(WaveLoopTest, AnInactiveDirectorStartsItsWavesWhenItsObjectComesBack) {
  // Built by hand instead of with StartDirector, because the object has to be inactive before it
  // is spawned.
  engine::GameObject* made = engine::Instantiate(directorTemplate, server->transform());
  auto* director = made->GetComponent<AtackWavesManager>();
  director->Waves = {MakeWave({"Walker"})};
  // The director is already active on the network, so only its inactive object holds the waves
  // back.
  director->SetNetworkActive(true);
  made->SetActive(false);
  EXPECT_TRUE(server->server()->Spawn(made));
  Run(2.f);
  EXPECT_EQ(walker->made, 0);
  made->SetActive(true);
  Run(1.f);
  EXPECT_EQ(walker->made, 1);
  EXPECT_FALSE(HasLog(engine::LogType::Error, "Routine couldn't be started"));
}

TEST_F(WaveLoopTest, ADirectorDisabledAndEnabledAgainStillRunsOneLoop) {
  AtackWavesManager* director = StartDirector({MakeWave({"Walker"})});
  // Keeps the loop waiting while component and object are switched off and on; each switch is a
  // chance to start a second loop.
  director->SetNetworkActive(false);
  Run(0.5f);
  director->SetEnabled(false);
  Run(0.5f);
  director->SetEnabled(true);
  director->gameObject()->SetActive(false);
  director->gameObject()->SetActive(true);
  director->SetNetworkActive(true);
  Run(1.f);
  // Two loops would each spawn the walker, so one unit together with the absent error line shows a
  // single loop.
  EXPECT_EQ(walker->made, 1);
  EXPECT_FALSE(HasLog(engine::LogType::Error, "A wave loop already runs"));
}

TEST_F(WaveLoopTest, TheStarterWaitsForActive) {
  AtackWavesManager* director = StartDirector({MakeWave({"Walker"})});
  // No time has passed since StartDirector, so the loop has had no step in which to start.
  director->SetNetworkActive(false);
  Run(3.f);
  EXPECT_FALSE(director->WaveLoopRunning());
  EXPECT_EQ(walker->made, 0);
  director->SetNetworkActive(true);
  Run(1.f);
  EXPECT_EQ(walker->made, 1);
}

TEST_F(WaveLoopTest, OneMobOnlyRunsASingleWaveOfTheFirstRecord) {
  // Must be set before StartDirector, since the waves are already cut down when it returns.
  Performance::OneMobOnly = true;
  AtackWavesManager* director =
      StartDirector({MakeWave({"Runner", "Walker"}, {"Walker"}, {"Soldier"}, 9, 0), MakeWave({"Walker"})});
  ASSERT_EQ(director->Waves.size(), 1u);
  // Only the first record of the first wave is left. Cap and countdown are replaced as well, 9 by
  // 1 and 0 by 5.
  EXPECT_EQ(director->Waves[0].Zombies, (std::vector<std::string>{"Runner"}));
  EXPECT_TRUE(director->Waves[0].InfiniteZombies.empty());
  EXPECT_TRUE(director->Waves[0].Allies.empty());
  EXPECT_EQ(director->Waves[0].MaxZombieCount, 1);
  EXPECT_EQ(director->Waves[0].StartTimer, 5);
}

TEST_F(WaveLoopTest, AllPlayersCountAsDeadWhenThereIsNone) {
  // Without waves the director has nothing to spawn, and the test calls its player helpers
  // directly.
  AtackWavesManager* director = StartDirector({});
  EXPECT_TRUE(director->AllPlayerDead());
  SetPlayers(2);
  EXPECT_FALSE(director->AllPlayerDead());
  players[0]->SetHealth(0);
  EXPECT_FALSE(director->AllPlayerDead());
  // Health below zero counts as dead just as zero does.
  players[1]->SetHealth(-5);
  EXPECT_TRUE(director->AllPlayerDead());
  director->RespawnAllPlayers();
  EXPECT_EQ(players[0]->respawns, 1);
  EXPECT_EQ(players[1]->HP.Health, 100);

  // The registered health check, where the game has one, decides instead of the hit points.
  MatchServices::PersonAlive = [](const RemotePersonConroller*) { return false; };
  // Both players were respawned just before, so only the registered check can make them count as
  // dead.
  EXPECT_TRUE(director->AllPlayerDead());
}

}  // namespace
