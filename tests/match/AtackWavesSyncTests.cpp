// The wave director as every client sees it: its synchronised counters, the HUD it feeds, the
// wave remote calls and the composition of the enemies left.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hud/PlayerIndicatorsController.h"
#include "match/AtackWavesIndicatorController.h"
#include "match/AtackWavesManager.h"
#include "match/SpawnerPosition.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/TutorialAPI.h"
#include "tests/match/WaveTestSupport.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/units/TestUnitKind.h"

namespace {

using Composition = std::vector<AtackWavesManager::ZombiMetaTypeCount>;

// The player data store as the end of a wave sees it: it notes the inventory reads asked for.
class InventoryReads final : public EmptyPlayerDataConroller {
 public:
  void RefreshInventory() override { reads.push_back(0.f); }
  void WaitRefreshInventory(float seconds) override { reads.push_back(seconds); }
  std::vector<float> reads;
};

// The server starts with the fixture and the client only in ConnectClient, both in one process.
// Tests change the server's director, let some steps pass, then read the client's copy and the HUD
// and tutorial singletons.
class WaveSyncTest : public testsupport::EngineTest {
 protected:
  WaveSyncTest() {
    engine::Debug::SetConsoleOutput(false);
    // The three strings serve different places: a wave lists the name (Walker), a spawn point
    // lists the kind (SIMPLE_ZOMBIE), and a composition entry carries the icon (walker).
    walker = AddType("Walker", "SIMPLE_ZOMBIE", "walker");
    runner = AddType("Runner", "FAST_ZOMBIE", "runner");
    // The templates have to exist before the first MakePeer call, which copies their pointers into
    // the manager.
    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
    directorTemplate = engine::GameObject::CreateTemplate("Director");
    directorTemplate->AddComponent<engine::NetworkIdentity>();
    directorTemplate->AddComponent<AtackWavesManager>();
    server = MakePeer("server");
    EXPECT_TRUE(server->StartServer());
    auto* point = engine::GameObject::Create("point")->AddComponent<SpawnerPosition>();
    point->Units = {"SIMPLE_ZOMBIE", "FAST_ZOMBIE"};
    PlayerIndicatorsController::Instance()->GameRules.SetValue(std::make_shared<Arrangement::GameRulesConfig>());
    AtackWavesIndicatorController::Instanse()->ZombieCompositionHasChanged.Add(
        [this](const Composition& list) { compositions.push_back(list); });
  }
  ~WaveSyncTest() override {
    for (auto* t : {playerTemplate, directorTemplate}) engine::DestroyImmediate(t);
    engine::Resources::Clear();
  }

  static std::shared_ptr<unittest::TestUnitType> AddType(const std::string& name, const std::string& kind,
                                                         const std::string& icon) {
    return wavetest::AddType(name, kind, icon);
  }
  // Server and client are set up alike and share the templates, but each takes its own root as
  // worldRoot, which keeps the two peers' objects in separate trees.
  engine::NetworkManager* MakePeer(const std::string& name) {
    auto* root = engine::GameObject::Create(name);
    auto* manager = root->AddComponent<engine::NetworkManager>();
    manager->worldRoot = root->transform();
    manager->playerTemplate = playerTemplate;
    manager->spawnTemplates = {directorTemplate};
    // Port 0 leaves the choice to the server's start; ConnectClient later sets the port the server
    // really got.
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    // The lambda holds its own shared_ptr, so the network lives as long as the factory. Both peers
    // must draw transports from this one network to be able to meet.
    manager->transportFactory = [net = network] { return net->CreateTransport(); };
    return manager;
  }
  // A client connected to the server, once it holds the director's copy.
  AtackWavesManager* ConnectClient() {
    client = MakePeer("client");
    client->networkPort = server->server()->port();
    EXPECT_NE(client->StartClient(), nullptr);
    AtackWavesManager* copy = nullptr;
    // Stops as soon as the copy exists, so a caller can read what the client received with the
    // spawn. If the limit runs out, the expectation fails and null is returned, hence the asserts
    // in the tests.
    EXPECT_TRUE(StepUntil(
        [&] {
          // Searches the client's own object table, since the server's director lives in the same
          // process and must not be mistaken for the copy.
          for (engine::NetworkIdentity* identity : client->client()->objects()->All()) {
            if (auto* found = identity->GetComponent<AtackWavesManager>()) copy = found;
          }
          return copy != nullptr;
        },
        60));
    return copy;
  }
  // Puts the director under the server's worldRoot and fills in its waves before Spawn makes it
  // known to clients. Its waves do not run until a test calls SetNetworkActive(true).
  AtackWavesManager* SpawnDirector(std::vector<AtackWavesManager::AtackWave> waves) {
    engine::GameObject* made = engine::Instantiate(directorTemplate, server->transform());
    auto* director = made->GetComponent<AtackWavesManager>();
    director->Waves = std::move(waves);
    // Equal bounds leave no room for a varying interval: spawns come 0.1 s apart.
    director->MinSpawnInterval = 0.1f;
    director->MaxSpawnInterval = 0.1f;
    EXPECT_TRUE(server->server()->Spawn(made));
    return director;
  }
  static AtackWavesManager::AtackWave MakeWave(std::vector<std::string> zombies, std::vector<std::string> fillers = {},
                                               int startTimer = 0) {
    AtackWavesManager::AtackWave wave;
    wave.Zombies = std::move(zombies);
    wave.InfiniteZombies = std::move(fillers);
    wave.StartTimer = startTimer;
    return wave;
  }
  // Advances in steps of 0.05 s, so half a second takes about ten. t is a float sum and rounding
  // may add a step, so checks on time need some slack.
  void Run(float seconds) {
    for (float t = 0.f; t < seconds; t += 0.05f) Step(0.05f);
  }
  static void KillAll(const std::vector<engine::Ref<Unit>>& units) {
    // Loops over a copy, so the walk stays valid even if the list passed in, such as the
    // director's own, changes as units go down. Units that are not a TestUnit are skipped.
    for (const auto& unit : std::vector<engine::Ref<Unit>>(units)) {
      if (auto* test = dynamic_cast<unittest::TestUnit*>(unit.get())) test->active = false;
    }
  }
  PlayerIndicatorsController* hud() { return PlayerIndicatorsController::Instance(); }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  std::shared_ptr<unittest::TestUnitType> walker;
  std::shared_ptr<unittest::TestUnitType> runner;
  engine::GameObject* playerTemplate = nullptr;
  engine::GameObject* directorTemplate = nullptr;
  engine::NetworkManager* server = nullptr;
  engine::NetworkManager* client = nullptr;
  std::vector<Composition> compositions;
};

TEST_F(WaveSyncTest, AClientMirrorsTheWaveIntoItsHudAndStatistics) {
  TutorialAPI::Instance()->SetCurrentWaveIndex(-1);
  std::vector<int> startedAtIndex;
  TutorialAPI::Instance()->Events.StartedWave.Add(
      [&] { startedAtIndex.push_back(TutorialAPI::Instance()->CurrentWaveIndex()); });
  auto* store = engine::GameObject::Create("store")->AddComponent<InventoryReads>();
  AtackWavesManager* director = SpawnDirector({MakeWave({"Walker", "Walker", "Runner"}, {}, 2)});
  AtackWavesManager* copy = ConnectClient();
  ASSERT_NE(copy, nullptr);
  Run(0.5f);
  EXPECT_EQ(copy->StartTimer(), 0) << "nothing runs before Active";
  EXPECT_EQ(hud()->StartTimer.Value(), 0) << "the HUD is fed only while Active";

  director->SetNetworkActive(true);
  Run(0.5f);
  EXPECT_TRUE(copy->NetworkActive());
  EXPECT_EQ(copy->StartTimer(), 2);
  EXPECT_EQ(hud()->StartTimer.Value(), 2);
  EXPECT_EQ(hud()->CurrentWave.Value(), 1) << "WaveOffset 1 shows the first wave as 1";
  EXPECT_EQ(hud()->EnemiesCount.Value(), 0);
  Run(1.f);
  EXPECT_EQ(hud()->StartTimer.Value(), 1);

  // This brings the time since activation to 3.5 s, enough for 2 s of countdown, three spawns 0.1
  // s apart and the tutorial's 1 s delay, which ends near 3 s.
  Run(2.f);
  EXPECT_EQ(copy->EnemiesCount(), 3);
  EXPECT_EQ(copy->RemainedEnemies(), 3);
  EXPECT_EQ(hud()->EnemiesCount.Value(), 3);
  EXPECT_EQ(hud()->RemainedEnemies.Value(), 3);
  EXPECT_GT(hud()->LocalPlayerStatistics.WaveStartTime.Value(), 1.5f) << "RpcStartWave booked the start";
  EXPECT_EQ(TutorialAPI::Instance()->CurrentWaveIndex(), 1) << "the tutorial hears of the wave 1 s after its start";
  EXPECT_EQ(startedAtIndex, std::vector<int>{1}) << "raised once, after the index is set";
  ASSERT_FALSE(compositions.empty());
  EXPECT_EQ(compositions.front(), (Composition{{"walker", 2}, {"runner", 1}}))
      << "one spawned walker, then the queue: icons in the order first met";

  KillAll(director->ActiveEnemy());
  Run(0.5f);
  EXPECT_EQ(compositions.back(), Composition{});
  EXPECT_EQ(hud()->RemainedEnemies.Value(), 0);
  Run(1.5f);
  // The director counts from 0, so 1 is already past the single wave in the list, and the HUD adds
  // its offset of 1 to show 2.
  EXPECT_EQ(copy->CurrentWave(), 1);
  EXPECT_EQ(hud()->CurrentWave.Value(), 2);
  EXPECT_EQ(hud()->LocalPlayerStatistics.PassedWavesCount.Value(), 1) << "RpcEndWave booked the end";
  EXPECT_EQ(store->reads, (std::vector<float>{0.f, 1.f, 3.f, 5.f, 7.f, 10.f}))
      << "the client re-reads its inventory at once and after 1, 3, 5, 7 and 10 s";
}

// The values are set while no client is connected, so the copy must get them with its first state
// and not as later changes. They all differ, so two swapped fields would show.
TEST_F(WaveSyncTest, ALateClientReceivesAllFiveValuesAtOnce) {
  AtackWavesManager* director = SpawnDirector({});
  director->NetworkCurrentWave(4);
  director->NetworkRemainedEnemies(7);
  director->NetworkEnemiesCount(9);
  director->NetworkStartTimer(3);
  director->SetNetworkActive(true);
  Run(0.5f);
  AtackWavesManager* copy = ConnectClient();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->CurrentWave(), 4);
  EXPECT_EQ(copy->RemainedEnemies(), 7);
  EXPECT_EQ(copy->EnemiesCount(), 9);
  EXPECT_EQ(copy->StartTimer(), 3);
  EXPECT_TRUE(copy->NetworkActive());
  // The copy hands its values to the HUD during a step, hence one step before the HUD is read.
  Step();
  EXPECT_EQ(hud()->CurrentWave.Value(), 5);
  EXPECT_EQ(hud()->RemainedEnemies.Value(), 7);
  EXPECT_EQ(hud()->EnemiesCount.Value(), 9);
  EXPECT_EQ(hud()->StartTimer.Value(), 3);
}

// With no Zombies and two fillers there is no fixed number of enemies to count down, so three
// seconds of play send no list. SendCountIndicator then sends exactly one.
TEST_F(WaveSyncTest, AnEndlessWaveSendsItsCompositionOnlyWhenAsked) {
  AtackWavesManager* director = SpawnDirector({MakeWave({}, {"Runner", "Walker"})});
  ASSERT_NE(ConnectClient(), nullptr);
  director->SetNetworkActive(true);
  Run(3.f);
  EXPECT_TRUE(compositions.empty()) << "no pass of an endless wave changes the count";
  director->SendCountIndicator();
  Run(0.5f);
  ASSERT_EQ(compositions.size(), 1u);
  ASSERT_EQ(compositions[0].size(), 2u) << "each filler record once; spawned fillers are not counted";
  for (const auto& entry : compositions[0]) EXPECT_EQ(entry.Count, 1) << entry.ZombieIcon;
}

// Calls the three methods on the client's copy instead of the server's director. Had they taken
// effect, the composition list and the passed-wave count would have changed, so both are checked
// besides the log.
TEST_F(WaveSyncTest, RemoteCallsInTheWrongDirectionOnlyLog) {
  SpawnDirector({});
  AtackWavesManager* copy = ConnectClient();
  ASSERT_NE(copy, nullptr);
  copy->RpcStartWave();
  copy->RpcEndWave();
  copy->RpcZombieCompositionHasChanged({{"walker", 1}});
  Run(0.5f);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "RPC Function RpcStartWave called on client."));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "RPC Function RpcEndWave called on client."));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "RPC Function RpcZombieCompositionHasChanged called on client."));
  EXPECT_TRUE(compositions.empty());
  EXPECT_EQ(hud()->LocalPlayerStatistics.PassedWavesCount.Value(), 0);
}

}  // namespace
