// The test level as each peer builds it: the same scene ids on the dedicated server and on its
// clients, its geometry with the baked navigation mesh, and its locations with their spawn
// points, waypoints and start positions.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "levels/GoalLevels.h"
#include "match/AtackWavesManager.h"
#include "match/Location.h"
#include "match/SpawnerPosition.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/nav/NavLevel.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshSettings.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkServer.h"
#include "platform/physics/Physics.h"
#include "player/FirstPersonController.h"
#include "rules/Arrangement.h"
#include "server/GameServer.h"
#include "server/RecordingRewardSender.h"
#include "tests/levels/GoalLevelFixture.h"
#include "units/ZombieMetaType.h"
#include "zombies/Waypoint.h"

namespace {

using engine::Vector3;
using leveltest::Numbered;
using leveltest::SceneIds;
using leveltest::TestLevelTest;

// The meta types of every shipped enemy type file.
std::vector<std::string> ShippedKinds() {
  // The directory is read in no fixed order and several files may share a meta type, so the result
  // is sorted and stripped of duplicates.
  std::vector<std::string> kinds;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(TARNBY_ASSETS) / "Resources" / "Zombies")) {
    if (entry.path().extension() != ".unittype") continue;
    std::ifstream in(entry.path());
    // Parsing with exceptions off turns a malformed file into a discarded value, which is not an
    // object and is skipped below. The caller's check on the number of kinds catches a folder that
    // yields too few.
    nlohmann::json type = nlohmann::json::parse(in, nullptr, false);
    if (type.is_object() && type.contains("MetaType")) kinds.push_back(type["MetaType"].get<std::string>());
  }
  // Sorting has to come first because unique removes only neighbouring repeats: b, a, b becomes a,
  // b, b and then a, b.
  std::sort(kinds.begin(), kinds.end());
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
  return kinds;
}

// The mesh and areas an enemy of that kind walks, as its AI picks them.
engine::NavMeshQueryFilter WalkerOf(const std::string& kind) {
  // Size is decided before speed, so a kind that is both big and fast walks the big mesh. The
  // others share the humanoid mesh and differ only in the areas they may cross.
  auto meta = ZombieTypeHelper::ParseEnum<ZombieMetaType>(kind);
  auto has = [meta](ZombieTypeOptions option) { return ZombieTypeHelper::IsInclude(meta, option); };
  if (has(ZombieTypeOptions::Big)) return {engine::NavAgentTypes::kBig, engine::NavAreas::kBigEnemy};
  bool fast = has(ZombieTypeOptions::Fast) || has(ZombieTypeOptions::VeryFast);
  return {engine::NavAgentTypes::kHumanoid, fast ? engine::NavAreas::kFastEnemy : engine::NavAreas::kOrdinaryEnemy};
}

// Inactive objects are included, since a location that has not opened yet is inactive and its
// points would be missed.
template <class T>
std::vector<T*> Under(engine::GameObject* go) {
  return go->GetComponentsInChildren<T>(true);
}

// The server's ids are gathered before the second LoadLevel brings up the client's scene, and the
// two maps of path to id are then compared whole.
TEST_F(TestLevelTest, ForcedSceneIdsAreEqualOnBothPeers) {
  ASSERT_NE(LoadLevel(true), nullptr);
  ASSERT_NE(manager->server(), nullptr) << "the server scene serves";
  std::map<std::string, std::uint32_t> server = SceneIds();
  // Numbered before the server spawned its scene objects, so every one of them is on the network.
  for (engine::NetworkIdentity* identity : engine::FindObjectsOfType<engine::NetworkIdentity>(true)) {
    // An identity with scene id 0 was not numbered with the scene, so it is left out of this
    // check.
    if (identity->sceneId() != 0) {
      EXPECT_NE(identity->netId(), 0u) << identity->gameObject()->name();
    }
  }
  LoadLevel(false);
  std::map<std::string, std::uint32_t> client = SceneIds();

  EXPECT_EQ(server, client);
  // Equal maps alone would not show a clash, because both peers could repeat the same id under two
  // paths. The set drops repeats, so its size falls below the map's if two paths share one.
  std::set<std::uint32_t> distinct;
  for (const auto& [path, id] : server) distinct.insert(id);
  EXPECT_EQ(distinct.size(), server.size()) << "two scene objects share an id";
  for (const char* name :
       {"/[GameModeManager]/TestLevel/LevelProgress", "/[GameModeManager]/TestLevel/LevelProgress/Yard",
        "/[GameModeManager]/TestLevel/LevelProgress/Depot", "/[GameModeManager]/[GlobalGameState]"}) {
    EXPECT_TRUE(server.contains(name)) << name;
  }
}

// Both peers in one process: the client's scene loaded beside the server's joins it, and the
// server's level objects arrive on the client's own copies of them, matched by scene id.
TEST_F(TestLevelTest, AClientOfTheServerSceneGetsEveryLevelObjectOnItsOwnCopy) {
  ASSERT_NE(LoadLevel(true), nullptr);
  // The client's scene is loaded by hand below instead of through LoadLevel, so the server's scene
  // stays up and its manager can be kept here.
  VornhelmNetworkManager* server = manager;
  ASSERT_NE(server->server(), nullptr);
  VornhelmNetworkManager* client = nullptr;
  engine::Scene* clientScene = nullptr;
  // The client's manager must be set up as its scene loads, before it connects. Two managers exist
  // by then, and comparing scenes tells the new one from the server's.
  int hook = engine::SceneManager::sceneLoaded().Add([&](engine::Scene& scene, engine::LoadSceneMode) {
    clientScene = &scene;
    for (auto* found : engine::FindObjectsOfType<VornhelmNetworkManager>(true)) {
      if (found->gameObject()->scene() == &scene) client = found;
    }
    if (client == nullptr) return;
    // The client takes the port the server really listens on and a transport from the same
    // loopback network, so the two can meet inside one process.
    client->networkPort = server->server()->port();
    client->sendInterval = 0.f;
    client->transportFactory = [net = network] { return net->CreateTransport(); };
  });
  // Additive loading keeps the server's scene alive beside the client's.
  engine::SceneManager::LoadScene(GoalLevels::kSceneName, engine::LoadSceneMode::Additive);
  StepFrames(2);
  // The hook refers to local variables of this test, so it must be gone before they are.
  engine::SceneManager::sceneLoaded().Remove(hook);
  ASSERT_NE(client, nullptr);

  auto served = Numbered(server->gameObject()->scene());
  auto copies = Numbered(clientScene);
  // With equal sizes, finding each client path on the server below is enough to show that both
  // scenes hold the same paths.
  ASSERT_EQ(served.size(), copies.size());
  // Allows up to 100 steps of 0.1 s, or 10 s of game time, for each copy to be taken over by the
  // network.
  ASSERT_TRUE(StepUntil(
      [&] {
        return std::all_of(copies.begin(), copies.end(), [](const auto& entry) { return entry.second->isClient(); });
      },
      100, 0.1f))
      << "a level object never arrived";
  for (const auto& [path, copy] : copies) {
    // Checked before indexing, since the index operator would insert an empty entry for a missing
    // path and the next line would read through it.
    ASSERT_TRUE(served.contains(path)) << path;
    EXPECT_EQ(copy->netId(), served[path]->netId()) << path;
  }
  EXPECT_FALSE(logs().Has(engine::LogType::Warning, "dropped") || logs().Has(engine::LogType::Error, "dropped"));
}

// The dedicated server forwards its error lines to the launcher: a level that starts well
// writes none (the network is up before the level progress first looks at it).
TEST_F(TestLevelTest, TheServerSceneStartsWithoutAnErrorLine) {
  ASSERT_NE(LoadLevel(true), nullptr);
  // Ten frames of 0.1 s give the level one second to run, so errors from its first updates are
  // caught as well as those from loading.
  StepFrames(10, 0.1f);
  EXPECT_EQ(logs().ErrorCount(), 0) << (logs().messages().empty() ? "" : logs().messages().front());
}

// A server told "-scene NAME" alone plays what the level's arrangement names as its default.
TEST_F(TestLevelTest, EachLevelGivesTheServerItsArrangementsDefaultScenario) {
  // Goes through the levels' own list, so a newly added level is covered without a change here.
  // The trace names the scene in any failure.
  for (const GoalLevels::LevelPlan* plan : GoalLevels::Levels()) {
    SCOPED_TRACE(plan->sceneName);
    ASSERT_NE(LoadLevel(true, *plan), nullptr);
    auto* arrangement = engine::FindObjectOfType<Arrangement>();
    ASSERT_NE(arrangement, nullptr);
    // Without this check two empty names would compare equal below and the test would pass with no
    // scenario at all.
    EXPECT_FALSE(arrangement->DefaultScenario.empty());
    EXPECT_EQ(GameServer::DefaultScenarioOf(plan->sceneName), arrangement->DefaultScenario);
  }
  // The levels' unit types stay among the resources; a later test loads its own.
  engine::Resources::Clear();
}

// The server's scene is checked first to show that both objects can be found at all. The client's
// scene then replaces it, so finding neither means that the client did not build them.
TEST_F(TestLevelTest, OnlyTheServerHoldsTheRewardSenderAndTheOpening) {
  LoadLevel(true);
  EXPECT_NE(engine::FindObjectOfType<RecordingRewardSender>(), nullptr);
  EXPECT_NE(engine::FindObjectOfType<GoalLevelOpening>(), nullptr);
  LoadLevel(false);
  EXPECT_EQ(engine::FindObjectOfType<RecordingRewardSender>(), nullptr);
  EXPECT_EQ(engine::FindObjectOfType<GoalLevelOpening>(), nullptr);
}

TEST_F(TestLevelTest, TheBakedNavigationMeshIsCurrentForTheGeometry) {
  auto geometry = engine::LevelGeometry::Load(GoalLevels::kGeometry);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_FALSE(geometry->Problem().has_value());
  // The hash comes from the geometry as it is now, which ties the stored mesh to the present shape
  // of the level: after a change to the geometry the mesh has to be baked again.
  auto baked = engine::LoadNavMeshBake(engine::Application::dataPath() / "levels" / "testlevel.navmesh",
                                       engine::NavMeshBakeHash(*geometry));
  ASSERT_TRUE(baked.has_value()) << "bake it again with tools/navbake";
  // One baked mesh is expected for each agent type in the settings, so adding an agent type also
  // calls for a new bake.
  EXPECT_EQ(baked->size(), engine::NavAgentTypeSettings().size());
}

// Works in two passes: the first collects the player spots of both locations, the second tries
// each spawn point against that full list. An enemy from the yard must therefore also reach the
// spots in the depot.
TEST_F(TestLevelTest, EachLocationTakesEveryShippedKindAndEveryEnemyReachesEveryPlayerSpot) {
  ASSERT_NE(LoadLevel(true), nullptr);
  ASSERT_NE(level, nullptr);
  ASSERT_EQ(level->ProgressObjects.size(), 2u);
  const std::vector<std::string> kinds = ShippedKinds();
  ASSERT_GE(kinds.size(), 6u) << "the shipped types were not found";

  std::vector<Vector3> spots;  // every player spot of the level
  for (const auto& item : level->ProgressObjects) {
    ASSERT_TRUE(item.AtackWavesLocation);
    ASSERT_TRUE(item.AtackWavesLocation->WavesManager) << item.AtackWavesLocation->gameObject()->name();
    auto starts = Under<NetworkStartPosition>(item.AtackWavesLocation->gameObject());
    ASSERT_EQ(starts.size(), 1u) << "one start per location: the level progress activates the first";
    ASSERT_EQ(starts[0]->transform()->childCount(), GoalLevels::kPlayerSpots);
    for (int i = 0; i < starts[0]->transform()->childCount(); ++i) {
      const Vector3 spot = starts[0]->transform()->GetChild(i)->position();
      // The ray starts 1 above the spot and runs 2 down, so it finds ground up to 1 below. The
      // height check then narrows this to 0.05, so a player neither falls nor starts inside the
      // floor.
      auto ground = engine::Physics::Raycast(spot + Vector3(0.f, 1.f, 0.f), {0.f, -1.f, 0.f}, 2.f);
      ASSERT_TRUE(ground.has_value()) << "a player starts over nothing at (" << spot.x << ", " << spot.z << ")";
      EXPECT_NEAR(ground->point.y, spot.y, 0.05f);
      spots.push_back(spot);
    }
  }

  for (const auto& item : level->ProgressObjects) {
    engine::GameObject* location = item.AtackWavesLocation->gameObject();
    auto points = Under<SpawnerPosition>(location);
    // Asks whether the location as a whole takes each kind; no single point has to take them all.
    for (const std::string& kind : kinds) {
      EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](SpawnerPosition* p) { return p->Accepts(kind); }))
          << location->name() << " has no spawn point for " << kind;
    }
    for (SpawnerPosition* point : points) {
      for (const std::string& kind : point->Units) {
        // The filter depends on the kind, so a point that takes both a big and a humanoid kind
        // must lie on both meshes.
        const engine::NavMeshQueryFilter filter = WalkerOf(kind);
        auto on = engine::NavMesh::SamplePosition(point->transform()->position(), 0.3f, filter);
        ASSERT_TRUE(on.has_value()) << location->name() << "/" << point->gameObject()->name() << " off the mesh of "
                                    << kind;
        for (const Vector3& spot : spots) {
          // The path starts from the sampled position, which is on the mesh, and not from the
          // point itself, which may be up to 0.3 away. Only a complete path counts, as a partial
          // one stops short of the player.
          auto path = engine::NavMesh::CalculatePath(on->position, spot, filter);
          EXPECT_EQ(path.status, engine::NavMeshPathStatus::PathComplete)
              << kind << " from " << location->name() << "/" << point->gameObject()->name() << " to (" << spot.x << ", "
              << spot.z << ")";
        }
      }
    }
  }
}

TEST_F(TestLevelTest, EachLocationHasWaypointsOnTheMeshForBothEnemySides) {
  ASSERT_NE(LoadLevel(true), nullptr);
  for (const auto& item : level->ProgressObjects) {
    engine::GameObject* location = item.AtackWavesLocation->gameObject();
    std::map<Damageable::UnitSide, int> sides;
    for (Waypoint* waypoint : Under<Waypoint>(location)) {
      // A side seen for the first time starts at zero. For the same reason a side without
      // waypoints reads as 0 below and fails the check there.
      ++sides[waypoint->Side];
      EXPECT_TRUE(engine::NavMesh::SamplePosition(waypoint->transform()->position(), 0.3f).has_value())
          << location->name() << "/" << waypoint->gameObject()->name() << " off the mesh";
    }
    EXPECT_GE(sides[Damageable::UnitSide::Zombies], 2) << location->name();
    EXPECT_GE(sides[Damageable::UnitSide::Marauders], 2) << location->name();
  }
}

// The roof must be high enough for a crouched player and lower than the shortest enemy agent. The
// navigation mesh is then asked whether it agrees.
TEST_F(TestLevelTest, TheCrawlPassageFitsACrouchedPlayerButNoEnemy) {
  ASSERT_NE(LoadLevel(false), nullptr);
  auto geometry = engine::LevelGeometry::Load(GoalLevels::kGeometry);
  ASSERT_TRUE(geometry.has_value());
  auto roof = std::find_if(geometry->pieces.begin(), geometry->pieces.end(),
                           [](const engine::LevelPiece& piece) { return piece.name == "CrawlRoof"; });
  ASSERT_NE(roof, geometry->pieces.end());
  ASSERT_EQ(roof->shape.kind, engine::ColliderShape::Kind::Box);
  // The position is the middle of the box, so half its height is taken off to get the underside: a
  // roof centred at 1.5 and 0.2 thick would leave 1.4.
  const float clearance = roof->position.y - roof->shape.size.y / 2.f;
  // A default-built controller supplies the crouch height, so changing that default also tests
  // whether the passage still fits. The extra 0.2 is headroom.
  EXPECT_GT(clearance, FirstPersonController().crouchHeight + 0.2f);
  for (const auto& settings : engine::NavAgentTypeSettings()) EXPECT_LT(clearance, settings.agentHeight);

  // A player crawls from the yard into the depot on ground all the way.
  for (float z = -3.f; z <= 5.f; z += 0.25f) {
    auto ground = engine::Physics::Raycast({roof->position.x, 1.f, z}, {0.f, -1.f, 0.f}, 5.f);
    ASSERT_TRUE(ground.has_value()) << "no ground at z " << z;
    EXPECT_NEAR(ground->point.y, 0.f, 0.05f) << "at z " << z;
  }

  const Vector3 under{roof->position.x, 0.f, roof->position.z};
  for (const auto& settings : engine::NavAgentTypeSettings()) {
    // All areas are allowed, so the area mask cannot be what keeps an agent out of the passage.
    engine::NavMeshQueryFilter filter{settings.agentTypeID, engine::NavAreas::kAllAreas};
    // The small radius keeps the search inside the passage; a wide one could pick up mesh beside
    // it and report a walkable spot.
    auto near = engine::NavMesh::SamplePosition(under, 0.4f, filter);
    EXPECT_FALSE(near.has_value()) << engine::NavAgentTypeName(settings.agentTypeID) << " walks the passage";
    // From one mouth of the passage to the other an enemy goes round by the bridge.
    auto round = engine::NavMesh::CalculatePath({under.x, 0.f, -2.f}, {under.x, 0.f, 4.f}, filter);
    ASSERT_EQ(round.status, engine::NavMeshPathStatus::PathComplete) << engine::NavAgentTypeName(settings.agentTypeID);
    // The straight way is only 6 long, from z -2 to z 4, so a path above 18 cannot have gone
    // through the passage.
    EXPECT_GT(round.Length(), 18.f) << engine::NavAgentTypeName(settings.agentTypeID) << " crawls through";
  }
}

// Three paths tell the story: the jumper down, the walker down and the jumper back up. Only the
// first may be short.
TEST_F(TestLevelTest, TheBridgeDropIsAOneWayShortcutForJumpingEnemies) {
  ASSERT_NE(LoadLevel(false), nullptr);
  const Vector3 bridge{5.f, 1.5f, 1.f};
  const Vector3 below{5.f, 0.f, 3.5f};
  // Both filters use the humanoid mesh and differ only in their areas, so a difference in path
  // length comes from the areas and not from the agent's size.
  const engine::NavMeshQueryFilter jumper{engine::NavAgentTypes::kHumanoid, engine::NavAreas::kFastEnemy};
  const engine::NavMeshQueryFilter walker{engine::NavAgentTypes::kHumanoid, engine::NavAreas::kOrdinaryEnemy};

  auto down = engine::NavMesh::CalculatePath(bridge, below, jumper);
  auto round = engine::NavMesh::CalculatePath(bridge, below, walker);
  ASSERT_EQ(down.status, engine::NavMeshPathStatus::PathComplete);
  ASSERT_EQ(round.status, engine::NavMeshPathStatus::PathComplete) << "the ramp leads down too";
  // The straight line from bridge to ground is about 2.9, being 2.5 across and 1.5 down, so a
  // limit of 4 leaves room for the drop but not for the ramp.
  EXPECT_LT(down.Length(), 4.f) << "a jumper drops off the bridge";
  EXPECT_GT(round.Length(), 8.f) << "a walker goes round by the ramp";

  // The same jumper with the ends swapped. A drop that worked both ways would make this path as
  // short as the way down.
  auto up = engine::NavMesh::CalculatePath(below, bridge, jumper);
  ASSERT_EQ(up.status, engine::NavMeshPathStatus::PathComplete);
  EXPECT_GT(up.Length(), 8.f) << "nobody jumps up onto the bridge";
}

TEST_F(TestLevelTest, WithoutItsGeometryTheLevelSaysSoAndStillBuildsItsObjectsAlike) {
  // The process id in the name keeps test processes running side by side out of each other's
  // folder.
  const std::filesystem::path empty =
      std::filesystem::temp_directory_path() / ("tarnby-nolevel-" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  // Must come before LoadLevel, which then finds no geometry under the data path.
  engine::Application::SetDataPath(empty);
  ASSERT_NE(LoadLevel(false), nullptr);
  EXPECT_TRUE(logs().Has(engine::LogType::Error, "levels/testlevel did not load"));
  EXPECT_EQ(engine::NavMesh::GetNavMeshData(engine::NavAgentTypes::kHumanoid), nullptr);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->ProgressObjects.size(), 2u);
  // Kept for comparison with a normal load. The ids must not depend on the geometry, or a peer
  // that failed to load it would no longer match the other's objects.
  std::map<std::string, std::uint32_t> without = SceneIds();
  // Puts the real assets back for the second load, and for tests that run later in the same
  // process.
  engine::Application::SetDataPath(TARNBY_ASSETS);
  LoadLevel(false);
  EXPECT_EQ(SceneIds(), without);
  std::filesystem::remove_all(empty);
}

}  // namespace
