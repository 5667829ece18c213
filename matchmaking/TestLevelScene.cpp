#include "matchmaking/TestLevelScene.h"

#include "match/AtackWavesManager.h"
#include "match/ClientAvatar.h"
#include "match/GameModeManager.h"
#include "match/Location.h"
#include "match/SpawnerPosition.h"
#include "matchmaking/MatchServerScene.h"
#include "matchmaking/RecordingRewardSender.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/nav/NavLevel.h"
#include "platform/net/NetworkIdentity.h"
#include "rules/Arrangement.h"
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

}  // namespace

const std::vector<TestLevelScene::LocationPlan>& TestLevelScene::Plan() {
  // The yard (z -20 to 0) and the depot (z 2 to 22), the dividing wall between them; the ramps
  // and the bridge are at x 4 to 12, the crawl passage at x -6 to -4.
  static const std::vector<LocationPlan> plan = {
      {"Yard",
       {0.f, 0.f, -17.f},
       {{{-3.f, 0.f, -17.f}, {-1.f, 0.f, -17.f}, {1.f, 0.f, -17.f}, {3.f, 0.f, -17.f}}},
       {{"SpawnWest", {-10.f, 0.f, -4.f}, {kWalker, kCrawler, kScreamer}},
        {"SpawnEast", {10.f, 0.f, -10.f}, {kWalker, kScreamer, kRifleman}},
        {"SpawnOpen", {0.f, 0.f, -5.f}, {kWalker, kRammer, kBoss}}},
       {{-8.f, 0.f, -16.f}, {8.f, 0.f, -16.f}, {-8.f, 0.f, -6.f}, {4.f, 0.f, -6.f}},
       {{6.f, 0.f, -13.f}, {-6.f, 0.f, -13.f}}},
      {"Depot",
       {-2.f, 0.f, 6.f},
       {{{-5.f, 0.f, 6.f}, {-3.f, 0.f, 6.f}, {-1.f, 0.f, 6.f}, {1.f, 0.f, 6.f}}},
       {{"SpawnWest", {-9.f, 0.f, 18.f}, {kWalker, kCrawler, kScreamer}},
        {"SpawnEast", {9.f, 0.f, 18.f}, {kWalker, kCrawler, kRifleman}},
        {"SpawnOpen", {0.f, 0.f, 10.f}, {kWalker, kRammer, kBoss}}},
       // Half the depot's wanderers cross the bridge, where the yard sees them: the horde
       // comes to players who have not moved on yet.
       {{-8.f, 0.f, 5.f}, {9.f, 0.f, 11.f}, {8.f, 1.5f, 1.f}, {8.f, 0.f, -7.f}},
       {{5.f, 0.f, 16.f}, {-5.f, 0.f, 10.f}}},
  };
  return plan;
}

LevelProgressManager* TestLevelScene::Build(bool server, engine::GameObject* rigTemplate) {
  if (!engine::LoadLevel(kGeometry)) {
    engine::Debug::LogError(
        engine::Format("The test level's geometry {0} did not load: the level has no ground", kGeometry));
  }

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
  // The enemies the waves spawn: a client makes its copy of each from the same template.
  for (engine::GameObject* enemy : EnemySpawnTemplates()) manager->spawnTemplates.push_back(enemy);
  engine::GameObject* arrangementObject = engine::GameObject::Create(kArrangement, root->transform());
  auto* arrangement = arrangementObject->AddComponent<Arrangement>();
  arrangement->GameMode = "Clearing";
  arrangement->DefaultScenario = kScenario;

  engine::GameObject* levelObject = engine::GameObject::Create("LevelProgress", arrangementObject->transform());
  levelObject->AddComponent<engine::NetworkIdentity>();
  auto* level = levelObject->AddComponent<LevelProgressManager>();
  for (const LocationPlan& plan : Plan()) {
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
    level->ProgressObjects.push_back(item);
  }

  if (server) {
    // Not networked: a client has none of these, and the scene ids above stay alike.
    engine::GameObject* serverParts = engine::GameObject::Create("[Server]");
    serverParts->AddComponent<TestLevelOpening>()->Level = level;
    serverParts->AddComponent<RecordingRewardSender>();
  }
  return level;
}

void TestLevelScene::Register(bool server) {
  engine::SceneManager::RegisterScene(server ? kServerSceneName : kSceneName,
                                      [server](engine::Scene&) { Build(server); });
}

void TestLevelOpening::Update() {
  LevelProgressManager* level = Level.get();
  if (_opened || level == nullptr || !level->isServer()) return;
  if (level->State() != PlayerIndicatorsController::LevelProgress::Playing) return;
  _opened = true;
  if (level->CurrentLocation() < 0) level->SetLocation(0);
}
