// The delivery and samples test levels: both peers build them alike, the delivery level's areas
// lie on the mesh a short walk apart, and each level's item travels as a spawn template.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "match/Herd.h"
#include "match/PortableItem.h"
#include "match/SupplyLoadingArea.h"
#include "match/SupplyUnloadingArea.h"
#include "match/SupplyVisual.h"
#include "matchmaking/TestLevelScene.h"
#include "platform/core/GameObject.h"
#include "platform/nav/NavMesh.h"
#include "platform/net/NetworkIdentity.h"
#include "rules/Arrangement.h"
#include "tests/matchmaking/TestLevelFixture.h"

namespace {

using engine::Vector3;
using leveltest::SceneIds;
using leveltest::TestLevelTest;
using Plan = TestLevelScene::LevelPlan;

// Keeps the addresses of the plans, so each plan has to outlive the tests. A level added here also
// needs an entry in the expected paths of the scene id test.
const std::vector<const Plan*>& GoalLevels() {
  static const std::vector<const Plan*> levels = {&TestLevelScene::Delivery(), &TestLevelScene::Samples()};
  return levels;
}

// Builds each level first as the server and then as the client, and compares two maps from object
// path to scene id. An object that is missing, renamed or numbered differently on one peer makes
// the maps unequal.
TEST_F(TestLevelTest, TheGoalLevelsForcedSceneIdsAreEqualOnBothPeers) {
  // What each level must number beside its locations: its areas and herds.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"TestDelivery",
       {"/[GameModeManager]/TestDelivery/LevelProgress/Yard", "/[GameModeManager]/TestDelivery/LoadingArea",
        "/[GameModeManager]/TestDelivery/UnloadingArea"}},
      {"TestSamples",
       {"/[GameModeManager]/TestSamples/LevelProgress/Yard",
        "/[GameModeManager]/TestSamples/LevelProgress/Yard/Carriers"}},
  };
  for (const Plan* plan : GoalLevels()) {
    SCOPED_TRACE(plan->sceneName);
    ASSERT_NE(LoadLevel(true, *plan), nullptr);
    ASSERT_NE(manager->server(), nullptr);
    // Copied out before the client's scene is loaded, because LoadLevel sets the manager anew and
    // the comparison needs both results side by side.
    std::map<std::string, std::uint32_t> server = SceneIds();
    for (engine::NetworkIdentity* identity : engine::FindObjectsOfType<engine::NetworkIdentity>(true)) {
      if (identity->sceneId() != 0) {
        EXPECT_NE(identity->netId(), 0u) << identity->gameObject()->name() << " numbered but never spawned";
      }
    }
    LoadLevel(false, *plan);
    std::map<std::string, std::uint32_t> client = SceneIds();
    EXPECT_EQ(server, client);
    // The set drops repeated ids: three paths with the ids 1, 2 and 2 leave two entries against
    // three, and the sizes differ.
    std::set<std::uint32_t> distinct;
    for (const auto& [path, id] : server) distinct.insert(id);
    EXPECT_EQ(distinct.size(), server.size()) << "two scene objects share an id";
    // at() throws for a scene name without an entry, so a level with no expectations fails instead
    // of passing unnoticed.
    for (const std::string& path : expected.at(plan->sceneName)) EXPECT_TRUE(server.contains(path)) << path;
  }
}

TEST_F(TestLevelTest, TheGoalLevelsPlayTheirModeAndSpawnTheItem) {
  struct Case {
    const Plan* plan;
    const char* mode;
  };
  // TestLevel runs beside the two goal levels. The item check compares with the plan's own
  // portableItems flag, so a plan without items must also have no item template.
  for (const Case& c : {Case{&TestLevelScene::Delivery(), "Supplies"}, Case{&TestLevelScene::Samples(), "Samples"},
                        Case{&TestLevelScene::TestLevel(), "Clearing"}}) {
    SCOPED_TRACE(c.plan->sceneName);
    // Each peer fills its own list of spawn templates, so a level that is right on the server
    // could still lack the item on the client.
    for (bool server : {true, false}) {
      ASSERT_NE(LoadLevel(server, *c.plan), nullptr);
      auto* arrangement = engine::FindObjectOfType<Arrangement>();
      ASSERT_NE(arrangement, nullptr);
      EXPECT_EQ(arrangement->GameMode, c.mode);
      EXPECT_EQ(arrangement->gameObject()->name(), c.plan->arrangement);
      const auto& templates = manager->spawnTemplates;
      // Empty slots in the list are skipped before the component is asked for. The "template"
      // keyword is required because the type of t depends on the generic lambda's parameter.
      const bool hasItem = std::any_of(templates.begin(), templates.end(), [](const auto& t) {
        return t && t->template GetComponent<PortableItem>() != nullptr;
      });
      EXPECT_EQ(hasItem, c.plan->portableItems) << (server ? "server" : "client");
    }
  }
}

TEST_F(TestLevelTest, TheDeliveryAreasLieOnTheMeshAShortWalkApart) {
  ASSERT_NE(LoadLevel(true, TestLevelScene::Delivery()), nullptr);
  // Exactly one area of each kind, so that taking element 0 below is unambiguous.
  ASSERT_EQ(SupplyLoadingArea::All().size(), 1u);
  ASSERT_EQ(SupplyUnloadingArea::All().size(), 1u);
  SupplyLoadingArea* loading = SupplyLoadingArea::All()[0];
  SupplyUnloadingArea* unloading = SupplyUnloadingArea::All()[0];
  ASSERT_NE(unloading->Stack(), nullptr) << "the unloading area shows its crates";
  EXPECT_GE(static_cast<int>(unloading->Stack()->VisualObjects.size()), 3);
  EXPECT_NE(loading->GetComponentInParent<Arrangement>(), nullptr) << "crates need the arrangement above the area";

  // Where players start at the level's first location; the walk from here to the crates is
  // measured below.
  const Vector3 start = level->ProgressObjects[0]
                            .AtackWavesLocation->gameObject()
                            ->GetComponentInChildren<NetworkStartPosition>()
                            ->transform()
                            ->position();
  // Moves a point onto the mesh if the mesh lies within 0.3 of it. Otherwise it records a failure
  // and returns the point unchanged, so the path checks still run and report.
  auto on = [](const Vector3& at) {
    auto sampled = engine::NavMesh::SamplePosition(at, 0.3f);
    EXPECT_TRUE(sampled.has_value()) << "(" << at.x << ", " << at.z << ") off the mesh";
    return sampled.has_value() ? sampled->position : at;
  };
  const Vector3 from = on(loading->transform()->position());
  const Vector3 to = on(unloading->transform()->position());
  auto carry = engine::NavMesh::CalculatePath(from, to);
  // The status is checked before the length, since the length of a path that stops short says
  // nothing about the whole walk.
  ASSERT_EQ(carry.status, engine::NavMeshPathStatus::PathComplete);
  EXPECT_GT(carry.Length(), 10.f) << "a walk, not a step";
  EXPECT_LT(carry.Length(), 25.f) << "a bot must carry crates in a short match";
  auto fromStart = engine::NavMesh::CalculatePath(on(start), from);
  ASSERT_EQ(fromStart.status, engine::NavMeshPathStatus::PathComplete);
  EXPECT_LT(fromStart.Length(), 15.f);
  // Straight-line distance this time, not the walk. Each area reaches as far as its radius plus
  // the server's tolerance, and the circles stay apart only if their centres are further apart
  // than both reaches together. With radii of 3 and a tolerance of 1, for example, that would be
  // more than 8.
  EXPECT_GT(glm::distance(from, to), loading->Radius + unloading->Radius + 2.f * AbstractArea::kServerRadiusTolerance)
      << "no spot serves both areas";
}

}  // namespace
