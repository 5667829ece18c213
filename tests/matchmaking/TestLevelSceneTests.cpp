// The test level as each peer builds it: the same scene ids on the dedicated server and on its
// clients, its geometry with the baked navigation mesh, and its locations with their spawn
// points, waypoints and start positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "match/AtackWavesManager.h"
#include "match/Location.h"
#include "match/SpawnerPosition.h"
#include "matchmaking/RecordingRewardSender.h"
#include "matchmaking/TestLevelScene.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/nav/NavLevel.h"
#include "platform/nav/NavMesh.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkServer.h"
#include "tests/matchmaking/TestLevelFixture.h"
#include "zombies/Waypoint.h"

namespace {

using engine::Vector3;
using leveltest::TestLevelTest;

// Every numbered scene object of the loaded scene by its path of object names.
std::map<std::string, std::uint32_t> SceneIds() {
  std::map<std::string, std::uint32_t> ids;
  for (engine::NetworkIdentity* identity : engine::FindObjectsOfType<engine::NetworkIdentity>(true)) {
    if (identity->sceneId() == 0) continue;
    std::string path;
    for (engine::Transform* t = identity->transform(); t != nullptr; t = t->parent()) {
      path = "/" + t->gameObject()->name() + path;
    }
    ids[path] = identity->sceneId();
  }
  return ids;
}

TEST_F(TestLevelTest, ForcedSceneIdsAreEqualOnBothPeers) {
  ASSERT_NE(LoadLevel(true), nullptr);
  ASSERT_NE(manager->server(), nullptr) << "the server scene serves";
  std::map<std::string, std::uint32_t> server = SceneIds();
  // Numbered before the server spawned its scene objects, so every one of them is on the network.
  for (engine::NetworkIdentity* identity : engine::FindObjectsOfType<engine::NetworkIdentity>(true)) {
    if (identity->sceneId() != 0) {
      EXPECT_NE(identity->netId(), 0u) << identity->gameObject()->name();
    }
  }
  LoadLevel(false);
  std::map<std::string, std::uint32_t> client = SceneIds();

  EXPECT_EQ(server, client);
  std::set<std::uint32_t> distinct;
  for (const auto& [path, id] : server) distinct.insert(id);
  EXPECT_EQ(distinct.size(), server.size()) << "two scene objects share an id";
  for (const char* name :
       {"/[GameModeManager]/TestLevel/LevelProgress", "/[GameModeManager]/TestLevel/LevelProgress/Yard",
        "/[GameModeManager]/TestLevel/LevelProgress/Depot", "/[GameModeManager]/[GlobalGameState]"}) {
    EXPECT_TRUE(server.contains(name)) << name;
  }
}

TEST_F(TestLevelTest, OnlyTheServerHoldsTheRewardSenderAndTheOpening) {
  LoadLevel(true);
  EXPECT_NE(engine::FindObjectOfType<RecordingRewardSender>(), nullptr);
  EXPECT_NE(engine::FindObjectOfType<TestLevelOpening>(), nullptr);
  LoadLevel(false);
  EXPECT_EQ(engine::FindObjectOfType<RecordingRewardSender>(), nullptr);
  EXPECT_EQ(engine::FindObjectOfType<TestLevelOpening>(), nullptr);
}

TEST_F(TestLevelTest, TheBakedNavigationMeshIsCurrentForTheGeometry) {
  auto geometry = engine::LevelGeometry::Load(TestLevelScene::kGeometry);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_FALSE(geometry->Problem().has_value());
  auto baked = engine::LoadNavMeshBake(engine::Application::dataPath() / "levels" / "testlevel.navmesh",
                                       engine::NavMeshBakeHash(*geometry));
  ASSERT_TRUE(baked.has_value()) << "bake it again with tools/navbake";
  EXPECT_EQ(baked->size(), engine::NavAgentTypeSettings().size());
}

}  // namespace
