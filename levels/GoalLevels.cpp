#include "levels/GoalLevels.h"

#include <utility>

#include "server/GameServer.h"

#include "levels/ComponentUnitTemplates.h"
#include "match/AtackWavesManager.h"
#include "match/ClientAvatar.h"
#include "match/GameModeManager.h"
#include "match/Herd.h"
#include "match/Location.h"
#include "match/PortableItem.h"
#include "match/SpawnerPosition.h"
#include "match/SupplyLoadingArea.h"
#include "match/SupplyUnloadingArea.h"
#include "match/SupplyVisual.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/nav/NavLevel.h"
#include "platform/net/NetworkIdentity.h"
#include "rules/Arrangement.h"
#include "server/MatchServerScene.h"
#include "server/RecordingRewardSender.h"
#include "server/ServerRewardController.h"
#include "zombies/EnemySpawnTemplates.h"
#include "zombies/Waypoint.h"

namespace {

// The shipped enemy kinds by their meta types: ground kinds, the rifleman, the big ones.
const char* const kWalker = "SIMPLE_ZOMBIE";
const char* const kCrawler = "CRAWLING_ZOMBIE";
const char* const kScreamer = "FAST_ZOMBIE_SUPPORT";
const char* const kRammer = "BOSS_ZOMBIE_RAM";
const char* const kRifleman = "SOLDIER";
const char* const kBoss = "BOSS_ZOMBIE_OGRE";

engine::GameObject* Place(const std::string& name, engine::Transform* parent, const engine::Vector3& at) {
  engine::GameObject* go = engine::GameObject::Create(name, parent);
  go->transform()->SetPosition(at);
  return go;
}

void AddWaypoints(engine::Transform* parent, const std::vector<engine::Vector3>& points, Damageable::UnitSide side,
                  const char* prefix) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    Place(prefix + std::to_string(i + 1), parent, points[i])->AddComponent<Waypoint>()->Side = side;
  }
}

// The match record every player gets on the server, spawned on every peer: made once for the
// process, so the records' cached template stays the one the managers know.
engine::GameObject* RecordTemplate() {
  static engine::Ref<engine::GameObject> made;
  if (!made) {
    made = engine::GameObject::CreateTemplate("MatchRecord");
    made->AddComponent<engine::NetworkIdentity>();
    made->AddComponent<ClientAvatar>();
  }
  return made.get();
}

// The portable item of the levels with items (crates, samples), made once for the process like
// the records: an icon shown above a carrier and a marker shown while it lies on the ground.
engine::GameObject* ItemTemplate() {
  static engine::Ref<engine::GameObject> made;
  if (!made) {
    made = engine::GameObject::CreateTemplate("PortableItem");
    made->AddComponent<engine::NetworkIdentity>();
    auto* item = made->AddComponent<PortableItem>();
    item->UnitIcon = engine::GameObject::Create("Icon", made->transform())->transform();
    item->UnitIcon->gameObject()->SetActive(false);
    item->GroundObject = engine::GameObject::Create("Ground", made->transform());
    item->GroundObject->SetActive(false);
  }
  return made.get();
}

void AddArea(engine::Transform* parent, const GoalLevels::AreaPlan& plan) {
  engine::GameObject* go = Place(plan.name, parent, plan.position);
  go->AddComponent<engine::NetworkIdentity>();
  engine::GameObject* visual = engine::GameObject::Create("Visual", go->transform());
  if (plan.kind == GoalLevels::AreaPlan::Kind::Loading) {
    go->AddComponent<SupplyLoadingArea>()->Visual = visual;
    return;
  }
  // The stack before the area, which takes it when it wakes.
  auto* stack = go->AddComponent<SupplyVisual>();
  for (int i = 0; i < GoalLevels::kStackCrates; ++i) {
    engine::GameObject* crate = engine::GameObject::Create("Crate" + std::to_string(i + 1), go->transform());
    crate->SetActive(false);
    stack->VisualObjects.emplace_back(crate);
  }
  go->AddComponent<SupplyUnloadingArea>()->Visual = visual;
}

// The yard (z -20 to 0) and the depot (z 2 to 22), the dividing wall between them; the ramps
// and the bridge are at x 4 to 12, the crawl passage at x -6 to -4.
GoalLevels::LocationPlan Yard(std::vector<GoalLevels::HerdPlan> herds = {}) {
  return {"Yard",
          {0.f, 0.f, -17.f},
          {{{-3.f, 0.f, -17.f}, {-1.f, 0.f, -17.f}, {1.f, 0.f, -17.f}, {3.f, 0.f, -17.f}}},
          {{"SpawnWest", {-10.f, 0.f, -4.f}, {kWalker, kCrawler, kScreamer}},
           {"SpawnEast", {10.f, 0.f, -10.f}, {kWalker, kScreamer, kRifleman}},
           {"SpawnOpen", {0.f, 0.f, -5.f}, {kWalker, kRammer, kBoss}}},
          {{-8.f, 0.f, -16.f}, {8.f, 0.f, -16.f}, {-8.f, 0.f, -6.f}, {4.f, 0.f, -6.f}},
          {{6.f, 0.f, -13.f}, {-6.f, 0.f, -13.f}},
          std::move(herds)};
}

GoalLevels::LocationPlan Depot() {
  return {"Depot",
          {-2.f, 0.f, 6.f},
          {{{-5.f, 0.f, 6.f}, {-3.f, 0.f, 6.f}, {-1.f, 0.f, 6.f}, {1.f, 0.f, 6.f}}},
          {{"SpawnWest", {-9.f, 0.f, 18.f}, {kWalker, kCrawler, kScreamer}},
           {"SpawnEast", {9.f, 0.f, 18.f}, {kWalker, kCrawler, kRifleman}},
           {"SpawnOpen", {0.f, 0.f, 10.f}, {kWalker, kRammer, kBoss}}},
          // Half the depot's wanderers cross the bridge, where the yard sees them: the horde
          // comes to players who have not moved on yet.
          {{-8.f, 0.f, 5.f}, {9.f, 0.f, 11.f}, {8.f, 1.5f, 1.f}, {8.f, 0.f, -7.f}},
          {{5.f, 0.f, 16.f}, {-5.f, 0.f, 10.f}},
          {}};
}

}  // namespace

const GoalLevels::LevelPlan& GoalLevels::TestLevel() {
  static const LevelPlan plan{
      kSceneName, kServerSceneName, kArrangement, kScenario, "Clearing", {Yard(), Depot()}, {}, false, false};
  return plan;
}

const GoalLevels::LevelPlan& GoalLevels::Delivery() {
  // The whole match in the yard: crates from its south-west corner, by the start, to the foot
  // of the ramp, some 15 m away round the cover.
  static const LevelPlan plan{"TestDelivery",
                              "Server.TestDelivery",
                              "TestDelivery",
                              "TestDelivery",
                              "Supplies",
                              {Yard()},
                              {{AreaPlan::Kind::Loading, "LoadingArea", {-8.f, 0.f, -15.f}},
                               {AreaPlan::Kind::Unloading, "UnloadingArea", {5.f, 0.f, -7.f}}},
                              true,
                              false};
  return plan;
}

const GoalLevels::LevelPlan& GoalLevels::Samples() {
  // The carriers sleep in the open east of the cover, in sight of the start.
  static const LevelPlan plan{"TestSamples",
                              "Server.TestSamples",
                              "TestSamples",
                              "TestSamples",
                              "Samples",
                              {Yard({{"Carriers", {4.f, 0.f, -11.f}, 1.5f}})},
                              {},
                              true,
                              false};
  return plan;
}

const GoalLevels::LevelPlan& GoalLevels::Units() {
  // The yard's waves of component units, taken from and given back to the pool.
  static const LevelPlan plan{
      "TestUnits", "Server.TestUnits", "TestUnits", "TestUnits", "Clearing", {Yard()}, {}, false, true};
  return plan;
}

GoalLevels::LocationPlan GoalLevels::YardLocation() { return Yard(); }

GoalLevels::LocationPlan GoalLevels::DepotLocation() { return Depot(); }

std::vector<const GoalLevels::LevelPlan*> GoalLevels::Levels() {
  return {&TestLevel(), &Delivery(), &Samples(), &Units()};
}

LevelProgressManager* GoalLevels::Build(const LevelPlan& levelPlan, bool server, engine::GameObject* rigTemplate) {
  if (!engine::LoadLevel(kGeometry)) {
    engine::Debug::LogError(
        engine::Format("The test level's geometry {0} did not load: the level has no ground", kGeometry));
  }

  // Before the scene's unit types are read from their files: the component units' kind of type
  // file and the templates those files name.
  if (levelPlan.componentUnits) ComponentUnitTemplates::Register();

  // The game mode manager numbers the networked objects under it when it starts: everything
  // networked of the level lives under it, built in the same order on every peer. Objects start
  // in hierarchy order, so the network manager, its first child, starts after the numbering
  // (the server spawns the numbered objects) and before the level progress (which finds the
  // network up).
  engine::GameObject* root = engine::GameObject::Create("[GameModeManager]");
  root->AddComponent<GameModeManager>();
  VornhelmNetworkManager* manager = MatchServerScene::Build(rigTemplate);
  manager->transform()->SetParent(root->transform(), false);
  manager->spawnTemplates.push_back(RecordTemplate());
  if (levelPlan.portableItems) manager->spawnTemplates.push_back(ItemTemplate());
  // The enemies the waves spawn: a client makes its copy of each from the same template.
  for (engine::GameObject* enemy : EnemySpawnTemplates()) manager->spawnTemplates.push_back(enemy);
  if (levelPlan.componentUnits) {
    for (engine::GameObject* unit : ComponentUnitTemplates::Templates()) manager->spawnTemplates.push_back(unit);
  }
  engine::GameObject* arrangementObject = engine::GameObject::Create(levelPlan.arrangement, root->transform());
  auto* arrangement = arrangementObject->AddComponent<Arrangement>();
  arrangement->GameMode = levelPlan.gameMode;
  arrangement->DefaultScenario = levelPlan.scenario;

  engine::GameObject* levelObject = engine::GameObject::Create("LevelProgress", arrangementObject->transform());
  levelObject->AddComponent<engine::NetworkIdentity>();
  auto* level = levelObject->AddComponent<LevelProgressManager>();
  for (const LocationPlan& plan : levelPlan.locations) {
    engine::GameObject* go = engine::GameObject::Create(plan.name, levelObject->transform());
    go->AddComponent<engine::NetworkIdentity>();
    auto* location = go->AddComponent<Location>();
    location->WavesManager = go->AddComponent<AtackWavesManager>();

    engine::GameObject* start = Place("Start", go->transform(), plan.start);
    start->AddComponent<NetworkStartPosition>();
    for (std::size_t i = 0; i < plan.playerSpots.size(); ++i) {
      Place("Player" + std::to_string(i + 1), start->transform(), plan.playerSpots[i]);
    }
    for (const SpawnPoint& point : plan.spawnPoints) {
      Place(point.name, go->transform(), point.position)->AddComponent<SpawnerPosition>()->Units = point.kinds;
    }
    AddWaypoints(go->transform(), plan.zombieWaypoints, Damageable::UnitSide::Zombies, "Waypoint");
    AddWaypoints(go->transform(), plan.marauderWaypoints, Damageable::UnitSide::Marauders, "MarauderWaypoint");

    LevelProgressManager::ProgressItem item;
    item.AtackWavesLocation = location;
    for (const HerdPlan& herdPlan : plan.herds) {
      engine::GameObject* herdObject = Place(herdPlan.name, go->transform(), herdPlan.position);
      herdObject->AddComponent<engine::NetworkIdentity>();
      auto* herd = herdObject->AddComponent<Herd>();
      herd->spawnRadius = herdPlan.radius;
      item.Herds.emplace_back(herd);
    }
    level->ProgressObjects.push_back(item);
  }
  for (const AreaPlan& area : levelPlan.areas) AddArea(arrangementObject->transform(), area);

  if (server) {
    // Not networked: a client has none of these, and the scene ids above stay alike.
    engine::GameObject* serverParts = engine::GameObject::Create("[Server]");
    serverParts->AddComponent<GoalLevelOpening>()->Level = level;
    // "-server" grants through the backend; otherwise (tests, a server without a backend) the
    // grants are kept and logged.
    if (ServerRewardController::GrantsToBackend()) {
      serverParts->AddComponent<ServerRewardController>();
    } else {
      serverParts->AddComponent<RecordingRewardSender>();
    }
  }
  return level;
}

void GoalLevels::Register(const LevelPlan& plan, bool server, Dressing dress) {
  engine::SceneManager::RegisterScene(server ? plan.serverSceneName : plan.sceneName,
                                      [&plan, server, dress = std::move(dress)](engine::Scene&) {
                                        LevelProgressManager* level = Build(plan, server);
                                        if (level != nullptr && dress) dress(plan, server, *level);
                                      });
  // What the level's arrangement names as its default scenario, for a server told the scene alone.
  if (server) GameServer::SetDefaultScenario(plan.sceneName, plan.scenario);
}

void GoalLevels::RegisterAll(bool server, const Dressing& dress) {
  for (const LevelPlan* plan : Levels()) Register(*plan, server, dress);
}

void GoalLevelOpening::Update() {
  LevelProgressManager* level = Level.get();
  if (_opened || level == nullptr || !level->isServer()) return;
  if (level->State() != PlayerIndicatorsController::LevelProgress::Playing) return;
  _opened = true;
  if (level->CurrentLocation() < 0) level->SetLocation(0);
}
