// Herds on a server: the group spawned from the pool once every player left the lobby, asleep
// until a player comes in, one of them is hurt or killed; the group spawned anew after every
// player died when the rules allow it; and the wave director counting herd units and waiting
// for the herds' spawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hud/PlayerIndicatorsController.h"
#include "match/AtackWavesIndicatorController.h"
#include "match/AtackWavesManager.h"
#include "match/Herd.h"
#include "match/MatchServices.h"
#include "match/PortableItem.h"
#include "match/SpawnerPosition.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "player/RemotePersonConroller.h"
#include "rules/Arrangement.h"
#include "tests/match/WaveTestSupport.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/match/MatchState.h"
#include "tests/support/units/NetworkedUnitType.h"
#include "tests/support/units/TestUnitKind.h"
#include "units/AbstractHitPoints.h"
#include "units/Unit.h"
#include "units/UnitsPool.h"

namespace {

using unittest::TestUnit;
using unittest::TestUnitType;
using Composition = std::vector<AtackWavesManager::ZombiMetaTypeCount>;

using wavetest::AddType;
using wavetest::PlayerHitPoints;

// Hit points of a kind whose death arrives without a change of health first (a death decided
// elsewhere and only announced here).
class DeathOnlyHitPoints : public AbstractHitPoints {
 public:
  // Reports the new health and stops there: even at zero OnDead stays silent, so a death has to be
  // announced through Die.
  void SetDamage(const DamageImpact& impact) override {
    HP.Health = std::max(0, HP.Health - static_cast<int>(impact.DamageValue));
    OnHPChanged.Invoke(HP);
  }
  // Writes the health directly and skips OnHPChanged, so a listener for health changes hears
  // nothing of this death.
  void Die() {
    HP.Health = 0;
    OnDead.Invoke(DamageImpact{});
  }
};

using NetworkedUnitType = unittest::NetworkedUnitType<engine::NetworkManager>;

// One server on a loopback network, set up anew for each test, with clients added on demand.
// Server and clients run in one process and share static lists, so a check has to tell a server
// object from a client's copy of it.
class HerdTest : public testsupport::EngineTest {
 protected:
  // The templates have to exist before MakePeer runs, because it copies their pointers into the
  // manager's spawn list. A template added after that would be unknown to the peer.
  HerdTest() {
    engine::Debug::SetConsoleOutput(false);
    walker = AddType("Walker", "SIMPLE_ZOMBIE", "walker", false);
    runner = AddType("Runner", "FAST_ZOMBIE", "runner", false);
    parked = AddType("Parked", "SIMPLE_ZOMBIE", "parked", true);
    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
    directorTemplate = engine::GameObject::CreateTemplate("Director");
    directorTemplate->AddComponent<engine::NetworkIdentity>();
    directorTemplate->AddComponent<AtackWavesManager>();
    herdTemplate = engine::GameObject::CreateTemplate("Herd");
    herdTemplate->AddComponent<engine::NetworkIdentity>();
    herdTemplate->AddComponent<Herd>();
    unitTemplate = engine::GameObject::CreateTemplate("Carrier");
    unitTemplate->AddComponent<engine::NetworkIdentity>();
    unitTemplate->AddComponent<unittest::PlainHitPoints>();
    unitTemplate->AddComponent<TestUnit>();
    itemTemplate = engine::GameObject::CreateTemplate("Item");
    itemTemplate->AddComponent<engine::NetworkIdentity>();
    itemTemplate->AddComponent<PortableItem>();
    // The kind gets the address of the server field, not its value: the field is still null here
    // and is filled a few lines further down, before any unit is asked for.
    carrier = std::make_shared<NetworkedUnitType>("Carrier", unitTemplate, &server);
    carrier->canPark = false;
    carrier->SetMetaTypeName("SIMPLE_ZOMBIE");
    carrier->IconName = "carrier";
    engine::Resources::Register("Zombies/Carrier", carrier);
    server = MakePeer("server");
    EXPECT_TRUE(server->StartServer());

    // The single spawner point lists both meta type names that the kinds above are registered
    // under, so it covers the walkers, runners and carriers that the waves here ask for.
    auto* point = engine::GameObject::Create("point")->AddComponent<SpawnerPosition>();
    point->Units = {"SIMPLE_ZOMBIE", "FAST_ZOMBIE"};
    SetRules(false);
    // The answer is read from the fixture's flag at the time of the call, so a test can send the
    // players back to the lobby, or let them out, in the middle of a run.
    MatchServices::PersonLobbyReady = [this](const RemotePersonConroller*) { return lobbyReady; };
  }
  ~HerdTest() override {
    for (auto* t : {playerTemplate, directorTemplate, herdTemplate, unitTemplate, itemTemplate})
      engine::DestroyImmediate(t);
    engine::Resources::Clear();
  }

  // Server and clients are built alike, each with its own object as world root, so that their
  // copies of one networked object hang in separate trees. The zero port is overwritten for a
  // client by ConnectClient. The transport factory holds its own shared pointer to the network,
  // which therefore lives as long as the factory does.
  engine::NetworkManager* MakePeer(const std::string& name) {
    auto* root = engine::GameObject::Create(name);
    auto* manager = root->AddComponent<engine::NetworkManager>();
    manager->worldRoot = root->transform();
    manager->playerTemplate = playerTemplate;
    manager->spawnTemplates = {directorTemplate, herdTemplate, unitTemplate, itemTemplate};
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    manager->transportFactory = [net = network] { return net->CreateTransport(); };
    return manager;
  }
  // A client connected to the server, once it holds its copy of every networked object.
  engine::NetworkManager* ConnectClient() {
    // The running number serves as name and as expected connection count: the second call waits
    // for two connections. A test that dropped a client in between would therefore wait in vain
    // here. The object totals are compared as well, so CopyOn can be used directly after the
    // return.
    auto* client = MakePeer("client" + std::to_string(++clients));
    client->networkPort = server->server()->port();
    EXPECT_NE(client->StartClient(), nullptr);
    EXPECT_TRUE(StepUntil(
        [&] {
          return server->server()->connections().size() == static_cast<std::size_t>(clients) &&
                 client->client()->objects()->All().size() == server->server()->objects()->All().size();
        },
        60));
    return client;
  }
  // The server's player object of the n-th client (zero-based), as its trigger command names it.
  engine::NetworkIdentity* PlayerOf(int n) {
    // Yields null for an unknown index and for a connection without a player object. The tests
    // dereference the result at once, so the client has to be connected first.
    auto connections = server->server()->connections();
    if (n >= static_cast<int>(connections.size()) || connections[n]->playerControllers().empty()) return nullptr;
    return connections[n]->playerControllers().front().get();
  }
  template <class T>
  static T* CopyOn(engine::NetworkManager* client, const T* original) {
    // The network id is what the two copies have in common, so the original must already be
    // spawned on the server. Null means that the client has no such object or that the object
    // lacks the component.
    engine::NetworkIdentity* copy = client->client()->objects()->Find(original->netIdentity()->netId());
    return copy != nullptr ? copy->GetComponent<T>() : nullptr;
  }
  static void SetRules(bool waveCanRespawn) { wavetest::SetRules(waveCanRespawn); }
  void SetPlayers(int count) { wavetest::SetPlayers(players, count); }
  // The avatars stay registered with zero health, which is a different state from having no
  // avatar. A test can revive one later by giving it health again.
  void KillPlayers() {
    for (PlayerHitPoints* player : players) player->SetHealth(0);
  }
  // A herd spawned on the server (a trigger volume is a networked object).
  Herd* MakeHerd(std::vector<std::string> mobs, engine::Vector3 position = {10.f, 0.f, -4.f},
                 engine::Transform* parent = nullptr) {
    // The records are filled in before the network spawn. That spawn only publishes the herd
    // object; its units come from a separate call of Herd::Spawn, so a test can still change the
    // settings in between.
    engine::GameObject* made = engine::Instantiate(herdTemplate, parent != nullptr ? parent : server->transform());
    auto* herd = made->GetComponent<Herd>();
    herd->transform()->SetPosition(position);
    herd->Mobs = std::move(mobs);
    EXPECT_TRUE(server->server()->Spawn(made));
    return herd;
  }
  AtackWavesManager* StartDirector(std::vector<AtackWavesManager::AtackWave> waves,
                                   engine::Transform* parent = nullptr) {
    // The waves and intervals are in place before the director is published and activated, as
    // activation is what sets it going. Equal bounds of 0.1 s leave no spread in the spawn
    // interval, which keeps the timing of the tests predictable.
    engine::GameObject* made = engine::Instantiate(directorTemplate, parent != nullptr ? parent : server->transform());
    auto* director = made->GetComponent<AtackWavesManager>();
    director->Waves = std::move(waves);
    director->MinSpawnInterval = 0.1f;
    director->MaxSpawnInterval = 0.1f;
    EXPECT_TRUE(server->server()->Spawn(made));
    director->SetNetworkActive(true);
    return director;
  }
  static AtackWavesManager::AtackWave MakeWave(std::vector<std::string> zombies, int startTimer = 0) {
    AtackWavesManager::AtackWave wave;
    wave.Zombies = std::move(zombies);
    wave.StartTimer = startTimer;
    return wave;
  }
  // Advances in steps of 0.05 s, so Run(0.2f) makes four frames. Small steps matter because one
  // frame counts for at most a third of a second: a single long step would pass less simulated
  // time than asked for.
  void Run(float seconds) {
    for (float t = 0.f; t < seconds; t += 0.05f) Step(0.05f);
  }
  // The level's arrangement of the samples mode, on the server.
  engine::Transform* SamplesArrangement() {
    // The herd or director under test has to be created below the returned transform, which is why
    // MakeHerd and StartDirector take a parent.
    auto* level = engine::GameObject::Create("Arrangement", server->transform());
    level->AddComponent<Arrangement>()->GameMode = "Samples";
    return level->transform();
  }
  // Every sample on the server shows the mode's icon, is spawned and is carried by one of
  // `carriers`, in order; once the changes arrive, the client's copy of each names the client's
  // copy of its carrier.
  void ExpectSamplesCarriedBy(const std::vector<Unit*>& carriers, engine::NetworkManager* client) {
    std::vector<engine::NetworkIdentity*> carried;
    for (PortableItem* item : PortableItem::AllPortableItems()) {
      // The static list holds the items of both peers, so this test picks the server's and the
      // second loop picks the client's.
      if (!item->isServer()) continue;
      EXPECT_EQ(item->SpriteIconName(), "Samples");
      EXPECT_TRUE(item->IsSpawned());
      carried.push_back(item->TargetUnitID());
    }
    std::vector<engine::NetworkIdentity*> expected;
    for (Unit* unit : carriers) expected.push_back(unit->netIdentity());
    EXPECT_EQ(carried, expected);

    Run(0.3f);
    std::size_t seen = 0;
    for (PortableItem* item : PortableItem::AllPortableItems()) {
      if (item->isServer()) continue;
      // Guards the index into the carriers below: one client item too many ends the helper here
      // instead of reading past the end.
      ASSERT_LT(seen, carriers.size());
      ASSERT_NE(item->TargetUnit(), nullptr);
      EXPECT_EQ(item->TargetUnit()->netIdentity()->netId(), carriers[seen]->netIdentity()->netId());
      // Equal ids alone would also hold if the client's item pointed at the server's unit, since
      // both live in this process. Comparing the pointers rules that out.
      EXPECT_EQ(item->TargetUnit(), CopyOn(client, carriers[seen]));
      ++seen;
    }
    // Catches the opposite case, an item that never reached the client and so was skipped silently
    // by the loop.
    EXPECT_EQ(seen, carriers.size());
    EXPECT_EQ(logs().ErrorCount(), 0);
  }
  // The pool assembles one parked unit at a time: each is finished once it was asked for.
  void FinishAssemblies(int count) {
    for (int i = 0; i < count; ++i) {
      // Works only while holdAssembly is set on the parked kind, which leaves requests in pending.
      // Waiting before each finish is needed because the next request shows up only after the
      // previous unit is done.
      ASSERT_TRUE(StepUntil([&] { return !parked->pending.empty(); }, 60));
      parked->FinishAssembly();
    }
    // Gives the herd frames to take over the finished units, so callers can check it directly
    // afterwards.
    Run(0.5f);
  }
  // The index is a position in the herd's current list, not a record number: once a dead unit has
  // been removed, the ones behind it move up. An index past the end throws.
  static TestUnit* At(const Herd* herd, std::size_t i) { return dynamic_cast<TestUnit*>(herd->Units.at(i).get()); }
  // One flag per unit the herd holds, in list order, so comparing with a literal vector checks the
  // group's size at the same time.
  static std::vector<bool> Awake(const Herd* herd) {
    std::vector<bool> awake;
    for (const auto& unit : herd->Units) awake.push_back(dynamic_cast<TestUnit*>(unit.get())->awake);
    return awake;
  }
  static void Hurt(Unit* unit, float damage) {
    DamageImpact impact;
    impact.DamageValue = damage;
    unit->GetComponent<AbstractHitPoints>()->SetDamage(impact);
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  std::shared_ptr<TestUnitType> walker;
  std::shared_ptr<TestUnitType> runner;
  std::shared_ptr<TestUnitType> parked;
  engine::GameObject* playerTemplate = nullptr;
  engine::GameObject* directorTemplate = nullptr;
  engine::GameObject* herdTemplate = nullptr;
  engine::GameObject* unitTemplate = nullptr;
  engine::GameObject* itemTemplate = nullptr;
  // Its units carry a network identity, unlike the plain kinds above, so an item can name its
  // carrier to a client. The sample tests depend on that.
  std::shared_ptr<NetworkedUnitType> carrier;
  engine::NetworkManager* server = nullptr;
  int clients = 0;
  std::vector<PlayerHitPoints*> players;
  bool lobbyReady = true;
  testsupport::MatchState _matchState;
};

// ---------------------------------------------------------------------------------------------
// Spawning

TEST_F(HerdTest, TheGroupWaitsForAPlayerForEveryoneInTheLobbyAndForSomeoneAlive) {
  // Spawn is called a single time and the obstacles are then put up and removed in turn, so the
  // herd itself has to keep checking. None of the failed checks may use up the request.
  Herd* herd = MakeHerd({"Walker", "Walker"});
  herd->Spawn();
  Run(1.f);
  EXPECT_FALSE(herd->Spawned()) << "no player avatar yet";
  EXPECT_EQ(walker->made, 0);

  lobbyReady = false;
  SetPlayers(2);
  Run(1.f);
  EXPECT_FALSE(herd->Spawned()) << "a player still in the lobby";

  lobbyReady = true;
  KillPlayers();
  Run(1.f);
  EXPECT_FALSE(herd->Spawned()) << "every player dead";
  EXPECT_EQ(walker->made, 0);

  // One living player out of two is enough; the other one stays dead.
  players[1]->SetHealth(40);
  Run(0.2f);
  EXPECT_TRUE(herd->Spawned());
  EXPECT_EQ(herd->Units.size(), 2u);
}

TEST_F(HerdTest, EveryRecordSpawnsAsleepOnTheCircleWhateverThePlayerCount) {
  SetPlayers(1);
  // The number in a record does not multiply the unit: with one player, "Walker:3" still yields
  // exactly one walker. Four records minus the unknown "Ghost" therefore make three units, and the
  // last walker moves up to index 2.
  Herd* herd = MakeHerd({"Walker:3", "Runner", "Ghost", "Walker::samples"}, {10.f, 2.f, -4.f});
  herd->spawnRadius = 3.f;
  herd->centerOffset = {1.f, 0.f, 1.f};
  herd->Spawn();
  Run(0.2f);
  ASSERT_TRUE(herd->Spawned());
  ASSERT_EQ(herd->Units.size(), 3u) << "the unknown type yields no unit, the others still spawn";
  EXPECT_TRUE(HasLog(engine::LogType::Error, "UnitType is null"));
  EXPECT_EQ(herd->Units[0]->GetUnitType(), walker.get()) << "records in order";
  EXPECT_EQ(herd->Units[1]->GetUnitType(), runner.get());
  EXPECT_EQ(herd->Units[2]->GetUnitType(), walker.get());
  EXPECT_EQ(Awake(herd), (std::vector<bool>{false, false, false}));
  // The herd's position (10, 2, -4) plus its offset (1, 0, 1).
  const engine::Vector3 center{11.f, 2.f, -3.f};
  for (const auto& unit : herd->Units) {
    engine::Vector3 offset = unit->transform()->position() - center;
    EXPECT_FLOAT_EQ(offset.y, 0.f);
    EXPECT_NEAR(std::hypot(offset.x, offset.z), 3.f, 1e-4f) << "on the circle, not inside it";
  }
}

TEST_F(HerdTest, ARecordWithSamplesGivesItsUnitASampleOfTheArrangementsMode) {
  SetPlayers(1);
  engine::Transform* level = SamplesArrangement();
  // Only the first and third records carry the samples word, so the middle carrier has to stay
  // without an item. The herd sits below the arrangement, from which the item takes its mode.
  Herd* herd = MakeHerd({"Carrier::samples", "Carrier", "Carrier:2:samples"}, {0.f, 0.f, 0.f}, level);
  engine::NetworkManager* client = ConnectClient();
  herd->Spawn();
  Run(0.2f);
  ASSERT_EQ(herd->Units.size(), 3u);
  ExpectSamplesCarriedBy({herd->Units[0].get(), herd->Units[2].get()}, client);
}

TEST_F(HerdTest, AWaveRecordWithSamplesGivesItsEnemyASampleOfTheArrangementsMode) {
  SetPlayers(1);
  engine::Transform* level = SamplesArrangement();
  engine::NetworkManager* client = ConnectClient();
  // The director is the one placed below the arrangement here. The records again mark the first
  // and third carriers, and the enemies are expected in the order of the records.
  AtackWavesManager* director = StartDirector({MakeWave({"Carrier::samples", "Carrier", "Carrier:1:samples"})}, level);
  Run(1.f);
  ASSERT_EQ(director->ActiveEnemy().size(), 3u);
  const auto& enemies = director->ActiveEnemy();
  ExpectSamplesCarriedBy({enemies[0].get(), enemies[2].get()}, client);
}

TEST_F(HerdTest, PointsInTheRadiusLieOnTheCircleAllAround) {
  const engine::Vector3 center{-2.f, 5.f, 7.f};
  int quadrants[4] = {0, 0, 0, 0};
  for (int i = 0; i < 400; ++i) {
    engine::Vector3 offset = Herd::GetPointInRadius(center, 2.5f) - center;
    ASSERT_FLOAT_EQ(offset.y, 0.f);
    ASSERT_NEAR(std::hypot(offset.x, offset.z), 2.5f, 1e-4f);
    // Sorts the point by the signs of its offset: x adds 1 when negative and z adds 2, so (-1, 1)
    // falls into slot 1 and (1, -1) into slot 2. An even spread puts about 100 of the 400 points
    // into each slot, and the limit of 40 leaves ample room for chance.
    ++quadrants[(offset.x >= 0.f ? 0 : 1) + (offset.z >= 0.f ? 0 : 2)];
  }
  for (int count : quadrants) EXPECT_GT(count, 40) << "the angle covers the whole turn";
}

TEST_F(HerdTest, AHerdWithoutRecordsIsSpawnedOnceThePlayersAreReady) {
  // An empty unit list does not mean that the spawn is still pending; Spawned is the flag to ask.
  // The director relies on this when one of its herds has no records.
  Herd* herd = MakeHerd({});
  herd->Spawn();
  Run(0.5f);
  EXPECT_FALSE(herd->Spawned());
  SetPlayers(1);
  Run(0.2f);
  EXPECT_TRUE(herd->Spawned());
  EXPECT_TRUE(herd->Units.empty());
}

TEST_F(HerdTest, TheSpawnWaitsForUnitsStillAssemblingAndKeepsTheRecordOrder) {
  // Requests for the parked kind now stay in pending until FinishAssembly is called, which holds
  // the spawn open for as long as the test needs.
  parked->holdAssembly = true;
  SetPlayers(1);
  Herd* herd = MakeHerd({"Parked", "Walker", "Parked"});
  herd->Spawn();
  Run(0.5f);
  EXPECT_FALSE(herd->Spawned()) << "the pool is still assembling the parked kind";
  // The walker is not held back, yet the herd shows no partial group: the units appear in the list
  // together, once the last one is ready.
  EXPECT_TRUE(herd->Units.empty());
  FinishAssemblies(2);
  ASSERT_TRUE(herd->Spawned());
  ASSERT_EQ(herd->Units.size(), 3u);
  EXPECT_EQ(herd->Units[0]->GetUnitType(), parked.get());
  EXPECT_EQ(herd->Units[1]->GetUnitType(), walker.get());
  EXPECT_EQ(herd->Units[2]->GetUnitType(), parked.get());
}

// A unit the pool delivers once nobody waits for it any more.
class HerdLateUnitTest : public HerdTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HerdLateUnitTest, AUnitArrivingForAReplacedSpawnOrAGoneHerdGoesBackToThePool) {
  const bool herdDestroyed = GetParam();
  parked->holdAssembly = true;
  SetPlayers(1);
  Herd* herd = MakeHerd({"Parked"});
  herd->Spawn();
  Run(0.2f);
  // Both branches leave the first request without a taker while its unit is still being assembled.
  // The pointer is cleared after the destruction so that the checks at the end skip the herd that
  // is gone.
  if (herdDestroyed) {
    engine::Destroy(herd->gameObject());
    herd = nullptr;
  } else {
    herd->Mobs = {"Walker"};
    herd->Spawn();
  }
  Run(0.2f);
  parked->FinishAssembly();  // the first spawn's unit, too late
  Run(0.5f);
  // A single parked unit was ever made, so the one found in the pool's queue below must be the
  // late one.
  EXPECT_EQ(parked->made, 1);
  ASSERT_EQ(UnitsPool::Instance()->GetUnitsQueue(parked.get()).size(), 1u) << "parked, not left in the level";
  EXPECT_TRUE(UnitsPool::Instance()->GetUnitsQueue(parked.get()).front()->InPool);
  if (herd != nullptr) {
    ASSERT_TRUE(herd->Spawned());
    ASSERT_EQ(herd->Units.size(), 1u);
    // The late unit must not slip into the new group either, which consists of the replacement
    // record alone.
    EXPECT_EQ(herd->Units[0]->GetUnitType(), walker.get());
  }
}

INSTANTIATE_TEST_SUITE_P(Late, HerdLateUnitTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "HerdDestroyed" : "SpawnReplaced";
});

TEST_F(HerdTest, AnInactiveHerdSpawnsWhenItsObjectComesBack) {
  SetPlayers(1);
  Herd* herd = MakeHerd({"Walker"});
  herd->gameObject()->SetActive(false);
  // The request is made while the object is inactive. It has to be kept without an error and
  // carried out after reactivation, with no second call of Spawn.
  herd->Spawn();
  Run(1.f);
  EXPECT_FALSE(herd->Spawned());
  herd->gameObject()->SetActive(true);
  Run(0.2f);
  EXPECT_TRUE(herd->Spawned());
  EXPECT_EQ(herd->Units.size(), 1u);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Waking

TEST_F(HerdTest, APlayerEnteringWakesTheGroupAndLeavingChangesNothing) {
  SetPlayers(2);
  Herd* herd = MakeHerd({"Walker", "Runner"});
  engine::NetworkManager* first = ConnectClient();
  ConnectClient();
  Herd* copy = CopyOn(first, herd);
  ASSERT_NE(copy, nullptr);
  herd->Spawn();
  Run(0.2f);
  ASSERT_EQ(Awake(herd), (std::vector<bool>{false, false})) << "asleep until somebody comes";

  // A null result means that the trigger accepted the command; a refusal returns an object, as the
  // test of a leave without an entry shows.
  EXPECT_EQ(herd->ServerEnter(*PlayerOf(0)), nullptr);
  EXPECT_EQ(Awake(herd), (std::vector<bool>{true, true}));
  EXPECT_EQ(herd->ServerEnter(*PlayerOf(1)), nullptr);
  EXPECT_EQ(herd->ServerExit(*PlayerOf(0)), nullptr);
  EXPECT_EQ(herd->PlayersInside(), 1);
  EXPECT_EQ(Awake(herd), (std::vector<bool>{true, true})) << "woken units stay awake";
  Run(0.2f);
  // Two entries minus one exit leave 1 on the client's copy, the same number that the server
  // reports.
  EXPECT_EQ(copy->ClientEntries(), 1) << "every client heard both entries and the exit";
  EXPECT_TRUE(copy->Units.empty()) << "a client's copy holds no units: the server spawns them";

  // Both kinds are added up before the client's attempt, so a unit built by mistake shows
  // whichever kind it is.
  const int made = walker->made + runner->made;
  copy->Spawn();
  Run(0.2f);
  EXPECT_EQ(walker->made + runner->made, made);
  EXPECT_FALSE(copy->Spawned());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "cannot spawn on a client"));
}

TEST_F(HerdTest, APlayerInsideWhileTheGroupIsOnItsWayWakesItWhenItArrives) {
  parked->holdAssembly = true;
  SetPlayers(1);
  Herd* herd = MakeHerd({"Parked", "Parked"});
  ConnectClient();
  herd->Spawn();
  Run(0.2f);
  // There is no unit to wake at this moment. The herd has to remember that somebody is inside and
  // apply it when the group arrives.
  herd->ServerEnter(*PlayerOf(0));
  FinishAssemblies(2);
  ASSERT_TRUE(herd->Spawned());
  EXPECT_EQ(Awake(herd), (std::vector<bool>{true, true}));
}

TEST_F(HerdTest, ALeaveWithoutAnEntryDoesNotCountBelowNobody) {
  SetPlayers(1);
  Herd* herd = MakeHerd({"Walker"});
  ConnectClient();
  // If the refused exit were counted, the number would go to -1 and the following entry would
  // bring it back to 0. The group would then spawn asleep with a player standing inside.
  EXPECT_NE(herd->ServerExit(*PlayerOf(0)), nullptr) << "refused by the trigger";
  EXPECT_EQ(herd->PlayersInside(), 0);
  herd->ServerEnter(*PlayerOf(0));
  herd->Spawn();
  Run(0.2f);
  EXPECT_EQ(Awake(herd), (std::vector<bool>{true})) << "the player who came in counts as inside";
}

// Graze takes 10 points and Kill takes 500, both through SetDamage, so both change the health.
// DeathOnly announces a death without any health change, which separates the two wake-up paths.
enum class Hit { Graze, Kill, DeathOnly };

// One combination of the herd's two activation flags, the kind of hit the first unit takes, and
// whether the other units are expected to wake from it.
struct WakeCase {
  const char* name;
  bool damageActivation;
  bool killActivation;
  Hit hit;
  bool wakes;
};
// Found by GoogleTest through argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }

class HerdWakeTest : public HerdTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(HerdWakeTest, HurtingOrKillingOneWakesTheOthersAsTheHerdIsSetUp) {
  const WakeCase& c = GetParam();
  SetPlayers(1);
  Herd* herd = MakeHerd({"Walker", "Walker", "Walker"});
  herd->DamageActivation = c.damageActivation;
  herd->KillActivation = c.killActivation;
  herd->Spawn();
  Run(0.2f);
  ASSERT_EQ(herd->Units.size(), 3u);
  TestUnit* victim = At(herd, 0);
  if (c.hit == Hit::DeathOnly) {
    // Swap the victim's hit points for a kind that announces only the death.
    engine::DestroyImmediate(victim->GetComponent<AbstractHitPoints>());
    victim->gameObject()->AddComponent<DeathOnlyHitPoints>();
    // The wake-up was attached to the component just destroyed, so it has to be installed again on
    // the new one before the death is announced.
    herd->ActivationFromDamage(victim);
    victim->GetComponent<DeathOnlyHitPoints>()->Die();
  } else {
    Hurt(victim, c.hit == Hit::Kill ? 500.f : 10.f);
  }
  // Only the two bystanders are checked; whether the victim itself wakes is left open here.
  EXPECT_EQ(At(herd, 1)->awake, c.wakes);
  EXPECT_EQ(At(herd, 2)->awake, c.wakes);
}

INSTANTIATE_TEST_SUITE_P(Activation, HerdWakeTest,
                         ::testing::Values(WakeCase{"DamageWakesOnAGraze", true, false, Hit::Graze, true},
                                           WakeCase{"DamageWakesOnAKillingShot", true, false, Hit::Kill, true},
                                           WakeCase{"KillDoesNotWakeOnAGraze", false, true, Hit::Graze, false},
                                           WakeCase{"KillWakesOnAKill", false, true, Hit::Kill, true},
                                           WakeCase{"KillWakesOnABareDeath", false, true, Hit::DeathOnly, true},
                                           // With both set only the damage wake-up is installed.
                                           WakeCase{"BothWakeOnAGraze", true, true, Hit::Graze, true},
                                           WakeCase{"BothDoNotWakeOnABareDeath", true, true, Hit::DeathOnly, false},
                                           WakeCase{"NeitherWakesOnAGraze", false, false, Hit::Graze, false},
                                           WakeCase{"NeitherWakesOnAKill", false, false, Hit::Kill, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HerdTest, AUnitTheHerdNoLongerHoldsWakesNobody) {
  SetPlayers(1);
  Herd* herd = MakeHerd({"Walker", "Walker"});
  herd->DamageActivation = true;
  herd->Spawn();
  Run(0.2f);
  // Keeps a handle on the unit, because the herd's own entry is erased on the next line while the
  // unit goes on living in the scene.
  engine::Ref<Unit> gone = herd->Units[0];
  herd->Units.erase(herd->Units.begin());  // as the director retires a unit
  Hurt(gone.get(), 10.f);
  EXPECT_EQ(Awake(herd), (std::vector<bool>{false}));
  // Shows that the herd still reacts to its own units. The remaining unit is both the victim and
  // the whole group, so it wakes itself.
  Hurt(herd->Units[0].get(), 10.f);
  EXPECT_EQ(Awake(herd), (std::vector<bool>{true}));
}

TEST_F(HerdTest, PooledUnitsHandedOutAgainCarryNoOldWakeUp) {
  SetPlayers(1);
  // The parked kind is needed because its units survive their return to the pool. A walker's
  // handle turns empty at that point, and there would be nothing to hand out again.
  Herd* first = MakeHerd({"Parked"});
  first->DamageActivation = true;
  first->Spawn();
  Run(0.2f);
  ASSERT_EQ(first->Units.size(), 1u);
  engine::Ref<Unit> unit = first->Units[0];
  first->ClearOldUnits();
  Run(0.5f);
  ASSERT_TRUE(unit && unit->InPool);

  Herd* second = MakeHerd({"Parked"});
  second->Spawn();
  Run(0.2f);
  ASSERT_EQ(second->Units.size(), 1u);
  // Without this check the test could pass on a brand-new unit whose callback lists are empty
  // anyway.
  ASSERT_EQ(second->Units[0].get(), unit.get()) << "the pool hands the same unit out again";
  auto* hitPoints = unit->GetComponent<AbstractHitPoints>();
  // The second herd sets neither activation flag, so any listener found here would be left over
  // from the first herd and would wake a group the unit no longer belongs to.
  EXPECT_TRUE(hitPoints->OnHPChanged.Empty());
  EXPECT_TRUE(hitPoints->OnDead.Empty());
}

// ---------------------------------------------------------------------------------------------
// Respawning

struct RespawnCase {
  const char* name;
  bool awakenWhenRespawning;
  bool respawnAllowed;
  bool respawns;
  bool respawnedAwake;
};
void PrintTo(const RespawnCase& c, std::ostream* os) { *os << c.name; }

class HerdRespawnTest : public HerdTest, public ::testing::WithParamInterface<RespawnCase> {};

TEST_P(HerdRespawnTest, EveryPlayerDeadSpawnsTheGroupAnewWhenTheRulesAllowIt) {
  const RespawnCase& c = GetParam();
  SetRules(c.respawnAllowed);
  SetPlayers(2);
  Herd* herd = MakeHerd({"Walker", "Runner"});
  herd->AwakenWhenRespawning = c.awakenWhenRespawning;
  herd->Spawn();
  Run(0.2f);
  ASSERT_EQ(Awake(herd), (std::vector<bool>{false, false})) << "a first spawn is always asleep";
  // Copies the handles, since the herd empties its own list when it respawns and the old units
  // could no longer be looked up there.
  std::vector<engine::Ref<Unit>> old = herd->Units;

  KillPlayers();
  Run(1.5f);
  // Where the rules forbid it, the same units must stay in place, compared by handle and not
  // merely by number.
  if (!c.respawns) {
    EXPECT_TRUE(herd->Spawned());
    EXPECT_EQ(herd->Units, old);
    EXPECT_EQ(walker->made, 1);
    return;
  }
  EXPECT_FALSE(herd->Spawned()) << "the new group waits for a live player";
  EXPECT_TRUE(herd->Units.empty());
  for (const auto& unit : old) EXPECT_FALSE(unit) << "the old units went back to the pool";

  // The wait is long enough for a spawn that ignored the dead players to show up in the count of
  // made units.
  Run(3.f);
  EXPECT_EQ(walker->made, 1) << "nothing spawns while every player is dead";
  players[0]->SetHealth(100);
  Run(0.2f);
  ASSERT_TRUE(herd->Spawned());
  EXPECT_EQ(walker->made, 2);
  // Both units have to match, so the expected vector repeats the case's flag twice.
  EXPECT_EQ(Awake(herd), (std::vector<bool>(2, c.respawnedAwake)));
}

// The last row asks for an awake respawn on purpose: the rules must win over the herd's own
// setting. Its final flag is not read, because the test returns before that check.
INSTANTIATE_TEST_SUITE_P(Respawn, HerdRespawnTest,
                         ::testing::Values(RespawnCase{"AsleepAgain", false, true, true, false},
                                           RespawnCase{"AwakeWhenRespawning", true, true, true, true},
                                           RespawnCase{"NotAllowedByTheRules", true, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HerdTest, AHerdWhoseUnitsAllDiedNoLongerRespawnsByItself) {
  SetRules(true);
  SetPlayers(1);
  Herd* herd = MakeHerd({"Walker", "Walker"});
  herd->Spawn();
  Run(0.2f);
  // Marks the units as dead without touching their hit points. No frame runs inside the loop, so
  // the list cannot shrink while it is being indexed.
  for (std::size_t i = 0; i < herd->Units.size(); ++i) At(herd, i)->active = false;
  // Lets the herd notice that its group is gone before the players die; the order matters, since a
  // herd with living units would respawn.
  Run(1.5f);
  KillPlayers();
  Run(3.f);
  EXPECT_EQ(walker->made, 2);
  EXPECT_TRUE(herd->Spawned());

  herd->Spawn();  // as the director does when it restarts its wave
  players[0]->SetHealth(100);
  Run(0.2f);
  // An explicit request still works for a herd that has given up respawning by itself: two walkers
  // from the first group and two from the second.
  EXPECT_EQ(walker->made, 4);
}

// ---------------------------------------------------------------------------------------------
// The wave director and its herds

TEST_F(HerdTest, TheFirstWaveWaitsForTheHerdsAndCountsTheirUnits) {
  lobbyReady = false;
  SetPlayers(1);
  Herd* herd = MakeHerd({"Runner", "Runner", "Runner", "Runner"});
  // A herd without records has to count as spawned too, otherwise the director would wait for it
  // without end.
  Herd* empty = MakeHerd({});
  AtackWavesManager* director = StartDirector({MakeWave({"Walker", "Walker"})});
  director->SetHerds({herd, empty});
  Run(2.f);
  EXPECT_FALSE(director->WaveLoopRunning()) << "the herds have not spawned yet";
  EXPECT_EQ(walker->made, 0);

  lobbyReady = true;
  Run(1.f);
  ASSERT_TRUE(director->WaveLoopRunning());
  EXPECT_EQ(director->EnemiesCount(), 2) << "the wave's own records";
  EXPECT_EQ(director->RemainedEnemies(), 6) << "plus the herd's four units; the empty herd adds none";

  // Each herd unit that dies takes one off and leaves the herd.
  At(herd, 0)->active = false;
  At(herd, 1)->active = false;
  Run(0.5f);
  EXPECT_EQ(director->RemainedEnemies(), 4);
  // The two survivors have moved up to indices 0 and 1, which is why the same indices are used
  // again further down for living units.
  EXPECT_EQ(herd->Units.size(), 2u);

  // The counted enemies alone do not end the wave while herd units live.
  for (const auto& unit : std::vector<engine::Ref<Unit>>(director->ActiveEnemy())) {
    dynamic_cast<TestUnit*>(unit.get())->active = false;
  }
  Run(1.f);
  EXPECT_EQ(director->CurrentWave(), 0);
  EXPECT_EQ(director->RemainedEnemies(), 2);
  At(herd, 0)->active = false;
  At(herd, 1)->active = false;
  Run(2.f);
  // The director holds a single wave, so index 1 means that it has moved past the end of its list.
  EXPECT_EQ(director->CurrentWave(), 1);
}

TEST_F(HerdTest, TheCompositionAClientSeesListsTheHerdsUnitsFirst) {
  std::vector<Composition> seen;
  AtackWavesIndicatorController::Instanse()->ZombieCompositionHasChanged.Add(
      [&seen](const Composition& list) { seen.push_back(list); });
  SetPlayers(1);
  Herd* herd = MakeHerd({"Runner", "Runner"});
  AtackWavesManager* director = StartDirector({MakeWave({"Walker"}, 1)});
  ConnectClient();
  director->SetHerds({herd});
  Run(2.f);
  ASSERT_FALSE(seen.empty());
  // Only the latest list is compared, because shorter ones may be announced while the units are
  // still arriving. The entries use the lower-case names given to AddType, with the herd's runners
  // ahead of the wave's walker.
  EXPECT_EQ(seen.back(), (Composition{{"runner", 2}, {"walker", 1}}));

  At(herd, 0)->active = false;
  Run(0.5f);
  EXPECT_EQ(seen.back(), (Composition{{"runner", 1}, {"walker", 1}})) << "a dead herd unit leaves the count";
}

TEST_F(HerdTest, ARestartedWaveSpawnsTheHerdsAnewOnceSomePlayerLives) {
  SetRules(true);
  SetPlayers(1);
  Herd* herd = MakeHerd({"Runner", "Runner"});
  // The countdown of 2 s makes a restart visible: the timer has to show 2 again after the players'
  // death.
  AtackWavesManager* director = StartDirector({MakeWave({"Walker"}, 2)});
  director->SetHerds({herd});
  Run(3.f);
  // One walker of the wave plus the two runners of the herd, counted after the countdown has run
  // out.
  ASSERT_EQ(director->RemainedEnemies(), 3);
  const int runnersBefore = runner->made;

  KillPlayers();
  // Covers the respawn of the herd and the restart of the wave, and then leaves time in which
  // nothing may appear while the player is dead.
  Run(7.f);
  EXPECT_FALSE(director->WaveLoopRunning()) << "the restarted wave waits for the herd";
  EXPECT_FALSE(herd->Spawned());
  EXPECT_EQ(director->RemainedEnemies(), 0);

  players[0]->SetHealth(100);
  Run(0.5f);
  ASSERT_TRUE(herd->Spawned());
  // Exactly one new group: a herd that respawned by itself and was spawned again by the director
  // must not deliver two.
  EXPECT_EQ(runner->made, runnersBefore + 2);
  EXPECT_TRUE(director->WaveLoopRunning());
  EXPECT_EQ(director->StartTimer(), 2) << "the same wave from its countdown";
  // Longer than the 2 s countdown, so the walker is back and the total returns to three.
  Run(3.f);
  EXPECT_EQ(director->RemainedEnemies(), 3);
}

}  // namespace
