// The component units' test level end to end: with the pool's own scenario, the dedicated
// server's scene pre-creates the 50 units its waves need, parked; the first wave takes 20 out,
// in play on the server and on each of its clients; a client's player kills them through the
// damage commands the server checks; and they go back to the pool, parked again and whole on
// every peer. Then the level's own scenario: every wave's kinds, killed, each wave ending, the
// last one winning the level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "config/HTTPConfigsController.h"
#include "levels/ComponentUnitTemplates.h"
#include "match/AtackWavesManager.h"
#include "match/ClientAvatar.h"
#include "match/Location.h"
#include "net/NetworkCommands.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkServer.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "program/GameMatchServices.h"
#include "program/GameProgram.h"
#include "server/MatchmakingPlayerConroller.h"
#include "tests/levels/GoalLevelFixture.h"
#include "tests/support/TempFiles.h"
#include "tools/mirror/MirrorServer.h"
#include "units/Damageable.h"
#include "units/IImpactSender.h"
#include "units/UnitTypeManager.h"
#include "units/UnitsPool.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/LifeSkills.h"
#include "units/framework/Skill.h"
#include "units/framework/SkillsController.h"
#include "units/framework/SkinController.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitHealthController.h"
#include "units/framework/UnitSkin.h"
#include "units/framework/UnitType.h"

namespace {

namespace fs = std::filesystem;
using LevelProgress = PlayerIndicatorsController::LevelProgress;
using Json = nlohmann::json;
using engine::Vector3;

const fs::path kMirror = fs::path(TARNBY_ASSETS) / "mirror";
const fs::path kVersion = kMirror / "tarnby" / "1.0.0" / "1";

// The component unit types the scenario names, with what the pool must hold of each and the skin
// each wears.
struct Kind {
  const char* type;
  const char* unitName;
  int pooled;  // the most any wave holds at once
  int firstWave;
  const char* skin;
};
constexpr Kind kKinds[] = {{"UnitMelee", "TestUnitMelee", 2, 2, "TestMelee"},
                           {"UnitShooter", "TestUnitShooter", 2, 2, "TestShooter"},
                           {"UnitRunner", "TestUnitRunner", 2, 2, ComponentUnitTemplates::kRunnerSkin},
                           {"UnitBrute", "TestUnitBrute", 1, 0, "TestMelee"},
                           {"UnitThrower", "TestUnitThrower", 1, 0, "TestMelee"},
                           {"UnitSmasher", "TestUnitSmasher", 1, 0, "TestMelee"},
                           {"UnitRammer", "TestUnitRammer", 1, 0, "TestMelee"},
                           {"UnitBomber", "TestUnitBomber", 1, 0, "TestMelee"},
                           {"UnitHive", "TestUnitHive", 1, 0, "TestMelee"}};
// The pool's own scenario: a first wave of 20 of the first three kinds out of a pool of 50.
constexpr Kind kPoolKinds[] = {{"UnitMelee", "TestUnitMelee", 25, 10, "TestMelee"},
                               {"UnitShooter", "TestUnitShooter", 15, 6, "TestShooter"},
                               {"UnitRunner", "TestUnitRunner", 10, 4, ComponentUnitTemplates::kRunnerSkin}};
constexpr std::size_t Sum(std::span<const Kind> kinds, int Kind::*field) {
  std::size_t sum = 0;
  for (const Kind& kind : kinds) sum += static_cast<std::size_t>(kind.*field);
  return sum;
}
static_assert(Sum(kKinds, &Kind::pooled) == 12 && Sum(kKinds, &Kind::firstWave) == 6,
              "the level's scenario's pool and first wave");
static_assert(Sum(kPoolKinds, &Kind::pooled) == 50 && Sum(kPoolKinds, &Kind::firstWave) == 20,
              "the pool scenario's pool and first wave");

std::string SkinOf(const UniUnit::Unit& unit) {
  const UniUnit::SkinController* controller = unit.skinController();
  return controller != nullptr && controller->skin() != nullptr ? controller->skin()->skinName : std::string();
}

constexpr int kClients = 2;

bool Parked(const engine::GameObject& unit) {
  return glm::distance(unit.transform()->position(), UniUnit::kParkedPosition) < 0.01f;
}

class TestLevelUnitsTest : public leveltest::TestLevelTest {
 protected:
  // The level played with `scenarioName`, whose waves name `scenarioKinds`.
  explicit TestLevelUnitsTest(const std::string& scenarioName = "TestUnits",
                              std::span<const Kind> scenarioKinds = kKinds)
      : kinds(scenarioKinds) {
    // A type file an earlier test's loaders refused is not read again until the resources are
    // cleared.
    engine::Resources::Clear();
    GameProgram::RegisterAssetKinds();
    GameMatchServices::Register();
    // The scenario is read here; the unit types fetch their documents from the shipped mirror.
    MatchServices::LoadSelectedConfig = {};
    scenario = std::make_shared<LevelsConfig::LevelConfig>(
        Json::parse(testsupport::ReadFile(kVersion / "scenarios" / (scenarioName + ".json")), nullptr, false)
            .get<LevelsConfig::LevelConfig>());
    MatchServices::CurrentConfig = [doc = scenario] { return doc; };
    mirror = std::make_unique<tools::MirrorServer>(tools::MirrorOptions{.root = kMirror});
    EXPECT_TRUE(mirror->Start());
    auto* loader = engine::GameObject::Create("Configs")->AddComponent<HTTPConfigsController>();
    engine::DontDestroyOnLoad(loader->gameObject());
    loader->ConfigsUrls = {mirror->baseUrl()};
    // A client has the documents before its units assemble, as the store keeps them for the run.
    for (const Kind& kind : kKinds) {
      UniUnit::ConfigLoader::LoadUnitConfig(
          testsupport::ReadFile(kVersion / "units" / (std::string(kind.unitName) + ".json")));
    }
    previousPersistent = engine::Application::persistentDataPath();
    engine::Application::SetPersistentDataPath(folder.path());
  }
  ~TestLevelUnitsTest() override {
    MatchServices::Reset();
    mirror->Stop();
    engine::Resources::Clear();
    engine::Application::SetPersistentDataPath(previousPersistent);
  }

  // The server's scene, then the clients' beside it, whose players join and are admitted.
  void Start() {
    int hook = engine::SceneManager::sceneLoaded().Add([](engine::Scene&, engine::LoadSceneMode) {
      for (auto* found : engine::FindObjectsOfType<VornhelmNetworkManager>(true)) {
        // No launcher answers here: the player is admitted below instead.
        found->playerTemplate->GetComponent<MatchmakingPlayerConroller>()->AuthenticationTimeoutInterval = 1e6f;
      }
    });
    server = LoadLevel(true, GoalLevels::Units());
    engine::SceneManager::sceneLoaded().Remove(hook);
    ASSERT_NE(server, nullptr);
    ASSERT_NE(server->server(), nullptr);
    hook = engine::SceneManager::sceneLoaded().Add([this](engine::Scene& scene, engine::LoadSceneMode) {
      for (auto* found : engine::FindObjectsOfType<VornhelmNetworkManager>(true)) {
        if (found->gameObject()->scene() != &scene) continue;
        clients.push_back(found);
        found->networkPort = server->server()->port();
        found->sendInterval = 0.f;
        found->transportFactory = [net = network] { return net->CreateTransport(); };
      }
    });
    for (int i = 0; i < kClients; ++i) {
      engine::SceneManager::LoadScene(GoalLevels::Units().sceneName, engine::LoadSceneMode::Additive);
      StepFrames(2);
    }
    engine::SceneManager::sceneLoaded().Remove(hook);
    ASSERT_EQ(clients.size(), static_cast<std::size_t>(kClients));
    for (std::size_t i = 0; i < clients.size(); ++i) {
      NetworkCommands* mine = nullptr;
      ASSERT_TRUE(RunUntil([&] { return (mine = LocalCommands(*clients[i])) != nullptr; }, 5.f))
          << "client " << i << "'s player never joined";
      engine::NetworkIdentity* player = server->server()->FindLocalObject(mine->netId());
      ASSERT_NE(player, nullptr);
      ASSERT_NE(player->connectionToClient(), nullptr);
      player->connectionToClient()->verified = true;
      const std::string id = "player-" + std::to_string(i + 1);
      records.push_back(ClientAvatar::CreateInServer(id, player, id, "", 0));
      ASSERT_NE(records.back(), nullptr);
    }
  }
  static NetworkCommands* LocalCommands(const VornhelmNetworkManager& peer) {
    if (peer.client() == nullptr) return nullptr;
    for (engine::NetworkIdentity* identity : peer.client()->objects()->All()) {
      if (identity->isLocalPlayer()) return identity->GetComponent<NetworkCommands>();
    }
    return nullptr;
  }

  // Every line logged so far, for a failure's message.
  std::string Logged() {
    std::string all;
    for (const std::string& line : logs().messages()) all += line + "\n";
    return all;
  }
  // Runs frames of 0.1 s until `done`, for at most `seconds` of game time. The documents and the
  // content come on the workers: the clock stands still while they work.
  template <class Done>
  bool RunUntil(Done done, float seconds) {
    const float until = engine::Time::time() + seconds;
    return StepUntilWorkersFinish([&] { return done() || engine::Time::time() >= until; }, 0.1f) && done();
  }

  AtackWavesManager* Yard() const { return level->ProgressObjects[0].AtackWavesLocation->WavesManager.get(); }
  static UnitType* TypeOf(const Kind& kind) { return UnitTypeManager::GetUnitType(kind.type); }
  std::size_t poolSize() const { return Sum(kinds, &Kind::pooled); }
  std::size_t firstWaveSize() const { return Sum(kinds, &Kind::firstWave); }
  std::vector<UniUnit::Unit*> Pooled() const {
    std::vector<UniUnit::Unit*> units;
    for (const Kind& kind : kinds) {
      for (const engine::Ref<Unit>& unit : UnitsPool::Instance()->GetUnitsQueue(TypeOf(kind))) {
        if (auto* component = dynamic_cast<UniUnit::Unit*>(unit.get())) units.push_back(component);
      }
    }
    return units;
  }
  // A client's copy of a server unit.
  static UniUnit::Unit* CopyOn(const VornhelmNetworkManager& peer, const UniUnit::Unit& unit) {
    engine::NetworkIdentity* id = peer.client()->FindLocalObject(unit.netId());
    return id != nullptr ? id->GetComponent<UniUnit::Unit>() : nullptr;
  }
  // Whether every client's copy of every unit is there and passes `holds`.
  template <class Holds>
  bool OnEveryClient(const std::vector<UniUnit::Unit*>& units, Holds holds) const {
    for (VornhelmNetworkManager* peer : clients) {
      for (UniUnit::Unit* unit : units) {
        UniUnit::Unit* copy = CopyOn(*peer, *unit);
        if (copy == nullptr || !holds(*copy)) return false;
      }
    }
    return true;
  }
  // Full health as this peer knows it: the percentage everywhere, the points on the server.
  static bool Full(const UniUnit::Unit& unit) {
    const UniUnit::UnitHealthController* health = unit.healthController();
    if (health == nullptr || health->HP.Health != 100) return false;
    return !unit.unitServer || health->CurrentHealth == health->MaxHealth;
  }
  // Parked on the server and on every client: assembled, off the level, not alive, health full.
  void ExpectParked(UniUnit::Unit& unit, const std::string& when) {
    SCOPED_TRACE(when + ": " + unit.gameObject()->name());
    EXPECT_TRUE(unit.Initialized());
    EXPECT_TRUE(unit.InPool);
    EXPECT_TRUE(Parked(*unit.gameObject()));
    EXPECT_FALSE(unit.Alive());
    EXPECT_TRUE(Full(unit));
    for (std::size_t i = 0; i < clients.size(); ++i) {
      UniUnit::Unit* copy = CopyOn(*clients[i], unit);
      ASSERT_NE(copy, nullptr) << "client " << i << " has no copy";
      EXPECT_TRUE(copy->Initialized()) << "client " << i;
      EXPECT_TRUE(Parked(*copy->gameObject())) << "client " << i;
      EXPECT_FALSE(copy->scriptRoot->activeSelf()) << "client " << i << ": the behaviour parts rest while parked";
      EXPECT_TRUE(Full(*copy)) << "client " << i;
    }
  }

  // The units the yard has in play, on the server.
  std::vector<UniUnit::Unit*> InPlay() const {
    std::vector<UniUnit::Unit*> units;
    for (const engine::Ref<Unit>& held : Yard()->ActiveEnemy()) {
      if (auto* unit = dynamic_cast<UniUnit::Unit*>(held.get())) units.push_back(unit);
    }
    return units;
  }
  // None of `units` lives: each is dead or gone from the match.
  static bool NoneAlive(const std::vector<engine::Ref<UniUnit::Unit>>& units) {
    for (const engine::Ref<UniUnit::Unit>& unit : units) {
      if (unit && unit->Alive()) return false;
    }
    return true;
  }
  // Kills every unit of `wave` with one hit each, sent by the local player's client at its copy.
  void KillAll(const std::vector<UniUnit::Unit*>& wave) {
    IImpactSender* sender = IImpactSender::Local();
    ASSERT_NE(sender, nullptr);
    const VornhelmNetworkManager* from = nullptr;
    for (VornhelmNetworkManager* peer : clients) {
      if (LocalCommands(*peer) == sender) from = peer;
    }
    ASSERT_NE(from, nullptr) << "the sender is a client's player";
    for (UniUnit::Unit* unit : wave) {
      const UniUnit::UnitHealthController* health = unit->healthController();
      ASSERT_NE(health, nullptr);
      DamageImpact impact;
      impact.DamageValue = health->MaxHealth + health->MaxArmor;
      sender->SendImpactMessageFromClientToServer(CopyOn(*from, *unit)->netIdentity(), impact);
    }
  }

  std::span<const Kind> kinds;
  std::shared_ptr<LevelsConfig::LevelConfig> scenario;
  std::unique_ptr<tools::MirrorServer> mirror;
  testsupport::TempFolder folder{"test-units"};
  fs::path previousPersistent;
  VornhelmNetworkManager* server = nullptr;
  std::vector<VornhelmNetworkManager*> clients;
  std::vector<ClientAvatar*> records;  // by client
};

// The pool's own scenario: a pool of 50 and a first wave of 20.
class TestLevelUnitsPoolTest : public TestLevelUnitsTest {
 protected:
  TestLevelUnitsPoolTest() : TestLevelUnitsTest("TestUnitsPool", kPoolKinds) {}
};

TEST_F(TestLevelUnitsPoolTest, ThePoolParksEveryKindTheFirstWaveTakesItsShareAClientsHitsKillThemAndTheyComeBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(level, nullptr);
  for (const Kind& kind : kinds) {
    ASSERT_NE(dynamic_cast<UniUnit::UnitType*>(TypeOf(kind)), nullptr) << kind.type << " is a component unit type\n"
                                                                       << Logged();
  }
  ASSERT_TRUE(RunUntil([&] { return level->State() == LevelProgress::Playing; }, 20.f))
      << "state " << static_cast<int>(level->State());

  // The pool, filled before the first wave: as many of each kind as the fullest wave holds,
  // every one assembled and parked.
  EXPECT_EQ(UnitsPool::Instance()->Count(), static_cast<int>(poolSize()));
  ASSERT_TRUE(RunUntil([&] { return Pooled().size() == poolSize() || !Yard()->ActiveEnemy().empty(); }, 10.f));
  ASSERT_TRUE(Yard()->ActiveEnemy().empty())
      << "the wave started before the pool was full: " << Pooled().size() << " at frame " << engine::Time::frameCount();
  for (const Kind& kind : kinds) {
    EXPECT_EQ(UnitsPool::Instance()->GetUnitsQueue(TypeOf(kind)).size(), static_cast<std::size_t>(kind.pooled))
        << kind.type;
  }
  ASSERT_EQ(Pooled().size(), poolSize());
  ASSERT_TRUE(
      RunUntil([&] { return OnEveryClient(Pooled(), [](UniUnit::Unit& copy) { return copy.Initialized(); }); }, 3.f))
      << "every client assembles its copies of the parked units";
  for (UniUnit::Unit* unit : Pooled()) ExpectParked(*unit, "pre-created");
  for (const Kind& kind : kinds) {
    for (const engine::Ref<Unit>& held : UnitsPool::Instance()->GetUnitsQueue(TypeOf(kind))) {
      auto* unit = dynamic_cast<UniUnit::Unit*>(held.get());
      ASSERT_NE(unit, nullptr);
      EXPECT_EQ(SkinOf(*unit), kind.skin) << kind.type << " on the server";
      for (VornhelmNetworkManager* peer : clients) EXPECT_EQ(SkinOf(*CopyOn(*peer, *unit)), kind.skin) << kind.type;
    }
  }

  // The first wave: its share of the pool's units in play on every peer, at the yard.
  ASSERT_TRUE(RunUntil([&] { return Yard()->ActiveEnemy().size() == firstWaveSize(); }, 15.f))
      << Yard()->ActiveEnemy().size() << " in play";
  std::vector<UniUnit::Unit*> wave;
  std::map<std::string, int> taken;
  for (const engine::Ref<Unit>& held : Yard()->ActiveEnemy()) {
    auto* unit = dynamic_cast<UniUnit::Unit*>(held.get());
    ASSERT_NE(unit, nullptr);
    wave.push_back(unit);
    ++taken[unit->GetUnitType()->name()];
  }
  for (const Kind& kind : kinds) EXPECT_EQ(taken[kind.type], kind.firstWave) << kind.type;
  EXPECT_EQ(Pooled().size(), poolSize() - firstWaveSize()) << "the wave took its units from the pool";
  ASSERT_TRUE(RunUntil(
      [&] {
        return OnEveryClient(
            wave, [](UniUnit::Unit& copy) { return !Parked(*copy.gameObject()) && copy.scriptRoot->activeSelf(); });
      },
      3.f))
      << "every client sees the wave in play";
  for (UniUnit::Unit* unit : wave) {
    SCOPED_TRACE(unit->gameObject()->name());
    EXPECT_TRUE(unit->Alive());
    EXPECT_FALSE(Parked(*unit->gameObject()));
    for (VornhelmNetworkManager* peer : clients) {
      UniUnit::Unit* copy = CopyOn(*peer, *unit);
      EXPECT_TRUE(copy->Alive());
      // Where the server has it: a unit already walking to a player is followed a step behind.
      EXPECT_LT(glm::distance(copy->transform()->position(), unit->transform()->position()), 1.5f);
    }
  }

  // Hits the server refuses hurt nobody; a hit of the unit's whole health kills it. The local
  // player's sender is one client's: it hits that client's copies.
  IImpactSender* sender = IImpactSender::Local();
  ASSERT_NE(sender, nullptr);
  std::size_t shooter = clients.size();
  for (std::size_t i = 0; i < clients.size(); ++i) {
    if (LocalCommands(*clients[i]) == sender) shooter = i;
  }
  ASSERT_LT(shooter, clients.size()) << "the sender is a client's player";
  auto onShooter = [&](const UniUnit::Unit& unit) { return CopyOn(*clients[shooter], unit)->netIdentity(); };
  struct Refused {
    const char* why;
    float damage;
    float armorK;
  };
  for (const Refused& hit : {Refused{"negative damage", -50.f, 1.f}, Refused{"above the cap", 1e9f, 1.f},
                             Refused{"no armour factor", 50.f, 0.f}}) {
    DamageImpact impact;
    impact.DamageValue = hit.damage;
    impact.DamageArmorK = hit.armorK;
    const int refusals = logs().Count(engine::LogType::Warning, "refused");
    // Against the health it has now and within the hit's size: the wave is in play, and a
    // shooter's stray shot at a player may graze it meanwhile.
    const float before = wave.front()->healthController()->CurrentHealth;
    sender->SendImpactMessageFromClientToServer(onShooter(*wave.front()), impact);
    StepFrames(3);
    const float after = wave.front()->healthController()->CurrentHealth;
    EXPECT_TRUE(wave.front()->Alive()) << hit.why;
    EXPECT_LE(after, before) << hit.why << ": healed";
    EXPECT_GT(after, before - std::min(std::abs(hit.damage), 50.f)) << hit.why << ": hurt by the hit";
    EXPECT_EQ(logs().Count(engine::LogType::Warning, "refused"), refusals + 1) << hit.why;
  }
  for (UniUnit::Unit* unit : wave) {
    DamageImpact impact;
    impact.DamageValue = unit->healthController()->MaxHealth;
    impact.AttackerID = "forged";
    sender->SendImpactMessageFromClientToServer(onShooter(*unit), impact);
  }
  ASSERT_TRUE(RunUntil(
      [&] {
        for (UniUnit::Unit* unit : wave) {
          if (unit->Alive()) return false;
        }
        return true;
      },
      2.f))
      << "every hit killed its unit";
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i]->KillingCount(), i == shooter ? static_cast<int>(firstWaveSize()) : 0)
        << "client " << i << ": the kills are the sender's, whatever id the client wrote";
  }
  ASSERT_TRUE(RunUntil([&] { return OnEveryClient(wave, [](UniUnit::Unit& copy) { return !copy.Alive(); }); }, 1.f))
      << "every client sees the wave dead";

  // Back in the pool once the bodies have lain their while, before the next wave starts.
  ASSERT_TRUE(RunUntil(
      [&] {
        for (UniUnit::Unit* unit : wave) {
          if (!unit->InPool) return false;
        }
        return true;
      },
      15.f));
  StepFrames(3);
  EXPECT_EQ(Yard()->CurrentWave(), 1);
  EXPECT_TRUE(Yard()->ActiveEnemy().empty());
  EXPECT_EQ(Pooled().size(), poolSize());
  for (UniUnit::Unit* unit : wave) ExpectParked(*unit, "returned");
}

// The whole scenario: each wave comes with the kinds its record names, is killed by a client's
// hits, and ends; the next wave follows, and the last one killed wins the level.
TEST_F(TestLevelUnitsTest, EachWaveEndsWhenItsUnitsAreKilledAndTheLastWinsTheLevel) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(RunUntil([&] { return level->State() == LevelProgress::Playing; }, 20.f));
  const std::vector<LevelsConfig::LevelConfig::Wave>& waves = scenario->WavesManagers.at(0).Waves;
  for (std::size_t w = 0; w < waves.size(); ++w) {
    SCOPED_TRACE("wave " + std::to_string(w + 1));
    const std::size_t size = waves[w].Zombies.size();
    ASSERT_TRUE(RunUntil([&] { return Yard()->ActiveEnemy().size() == size; }, 20.f))
        << Yard()->ActiveEnemy().size() << " in play\n"
        << Logged();
    std::vector<UniUnit::Unit*> wave = InPlay();
    ASSERT_EQ(wave.size(), size) << "every unit in play is a component unit";
    std::multiset<std::string> kinds, named(waves[w].Zombies.begin(), waves[w].Zombies.end());
    for (UniUnit::Unit* unit : wave) kinds.insert(unit->GetUnitType()->name());
    EXPECT_EQ(kinds, named);
    ASSERT_TRUE(RunUntil(
        [&] { return OnEveryClient(wave, [](UniUnit::Unit& copy) { return copy.Initialized() && copy.Alive(); }); },
        3.f))
        << "every client has the wave in play";

    // A unit whose death removes it from the match is gone, not parked.
    std::vector<engine::Ref<UniUnit::Unit>> held(wave.begin(), wave.end());
    ASSERT_NO_FATAL_FAILURE(KillAll(wave));
    ASSERT_TRUE(RunUntil([&] { return NoneAlive(held); }, 3.f)) << "every hit killed its unit";
    ASSERT_TRUE(RunUntil([&] { return Yard()->CurrentWave() > static_cast<int>(w); }, 20.f))
        << "the wave ends once its units are dead: still wave " << Yard()->CurrentWave();
  }
  EXPECT_TRUE(RunUntil([&] { return level->State() == LevelProgress::Victory; }, 20.f))
      << "state " << static_cast<int>(level->State());
}

// The hive of the second wave: with a player near it, it generates runners around it, never more
// than it keeps, each assembled on every peer with the runner's skin; they die with it.
TEST_F(TestLevelUnitsTest, TheHiveGeneratesRunnersNearAPlayerAndTheyDieWithIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(RunUntil([&] { return level->State() == LevelProgress::Playing; }, 20.f));
  ASSERT_TRUE(RunUntil([&] { return Yard()->ActiveEnemy().size() == firstWaveSize(); }, 20.f));
  ASSERT_NO_FATAL_FAILURE(KillAll(InPlay()));
  UniUnit::Unit* hive = nullptr;
  ASSERT_TRUE(RunUntil(
      [&] {
        for (UniUnit::Unit* unit : InPlay()) {
          if (unit->unitName() == "TestUnitHive") hive = unit;
        }
        return hive != nullptr && hive->Initialized();
      },
      30.f))
      << "no hive came with the second wave";
  UniUnit::Generation* generation = nullptr;
  for (const engine::Ref<UniUnit::Skill>& skill : hive->skillsController()->skillsList()) {
    if (auto* found = dynamic_cast<UniUnit::Generation*>(skill.get())) generation = found;
  }
  ASSERT_NE(generation, nullptr);

  // A player's body a few metres from it: a receiver of the players' side that nothing can hurt.
  engine::GameObject* body = engine::GameObject::Create("PlayerBody");
  body->SetActive(false);
  body->SetLayer(engine::Layers::kPlayer);
  body->AddComponent<engine::CapsuleCollider>()->SetCenter(Vector3(0.f, 0.9f, 0.f));
  body->AddComponent<Damageable>()->Side = Damageable::UnitSide::Peoples;
  body->transform()->SetPosition(hive->transform()->position() + Vector3(3.f, 0.f, 0.f));
  body->SetActive(true);

  ASSERT_TRUE(RunUntil([&] { return generation->spawnedUnits().size() == 2u; }, 20.f))
      << generation->spawnedUnits().size() << " runners generated\n"
      << Logged();
  std::vector<UniUnit::Unit*> runners;
  for (const engine::Ref<engine::GameObject>& made : generation->spawnedUnits()) {
    ASSERT_TRUE(made);
    runners.push_back(made->GetComponent<UniUnit::Unit>());
    ASSERT_NE(runners.back(), nullptr);
    EXPECT_LT(glm::distance(made->transform()->position(), hive->transform()->position()), 4.f);
  }
  ASSERT_TRUE(RunUntil(
      [&] {
        return OnEveryClient(runners, [](UniUnit::Unit& copy) {
          return copy.Initialized() && SkinOf(copy) == ComponentUnitTemplates::kRunnerSkin;
        });
      },
      5.f))
      << "every client has the runners, in their skin";
  for (UniUnit::Unit* runner : runners) {
    EXPECT_TRUE(runner->Initialized());
    EXPECT_EQ(runner->unitName(), ComponentUnitTemplates::kGenerated);
  }
  // It keeps two: later rounds replace the oldest rather than add.
  StepFrames(60 * 8, 0.1f);
  EXPECT_LE(generation->spawnedUnits().size(), 2u);

  std::vector<engine::Ref<UniUnit::Unit>> held;
  for (const engine::Ref<engine::GameObject>& made : generation->spawnedUnits()) {
    if (made) held.emplace_back(made->GetComponent<UniUnit::Unit>());
  }
  ASSERT_NO_FATAL_FAILURE(KillAll({hive}));
  EXPECT_TRUE(RunUntil([&] { return NoneAlive(held); }, 3.f)) << "the runners die with their hive";
  engine::DestroyImmediate(body);
}

}  // namespace
