/*
 * Checks navigation mesh queries (sampling, paths, raycasts, area costs) against the arena level,
 * and the builder that turns geometry into meshes. Tests on NavMeshTest have the arena and its
 * meshes loaded before their body runs, while the area cost test builds a small mesh of its own
 * from colliders it creates. Meshes and area costs are reached through static NavMesh calls, so a
 * test changes state that outlives its locals; the base fixture's destructor puts the area costs
 * back to their defaults. Expected coordinates come from the arena's layout, so moving something
 * in that level means changing numbers here.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "platform/nav/NavMeshBuilder.h"
#include "platform/physics/Collider.h"
#include "tests/platform/nav/NavFixture.h"

using engine::GameObject;
using engine::LogType;
using engine::NavMesh;
using engine::NavMeshPath;
using engine::NavMeshPathStatus;
using engine::NavMeshQueryFilter;
using engine::Vector3;
using engine::NavAgentTypes::kBig;
using engine::NavAreas::Mask;
using navtest::NavTest;

namespace {

class NavMeshTest : public NavTest {
 protected:
  // GoogleTest makes a new fixture for each test, so each body starts from a fresh load. If the
  // load fails, LoadArena records the failure and leaves a default LoadedLevel here.
  NavMeshTest() { arena = LoadArena(); }
  engine::LoadedLevel arena;
};

// True when every point of the path keeps `margin` metres (flat) from the box.
bool AvoidsBox(const NavMeshPath& path, const Vector3& min, const Vector3& max, float margin) {
  // Starting at 1 pairs each corner with the one before it. A path with fewer than two corners has
  // no segment to check and gives true, so a caller must first make sure that there is a real
  // path.
  for (std::size_t i = 1; i < path.corners.size(); ++i) {
    // Both ends of the segment are tested, and the samples lie a twentieth of its length apart:
    // 0.5 m on a segment of 10 m.
    for (int k = 0; k <= 20; ++k) {
      Vector3 p = glm::mix(path.corners[i - 1], path.corners[i], static_cast<float>(k) / 20.f);
      // The distance outside the box along x, or 0 when p lies between its sides. For a box from
      // -4 to 4, p.x = 5 gives max(-9, 0, 1) = 1. Height plays no part, so a path over the top of
      // the box counts as touching it.
      float dx = std::max({min.x - p.x, 0.f, p.x - max.x});
      float dz = std::max({min.z - p.z, 0.f, p.z - max.z});
      if (std::sqrt(dx * dx + dz * dz) < margin) return false;
    }
  }
  return true;
}

TEST_F(NavMeshTest, EveryAgentTypeGetsAMeshWithTheLink) {
  EXPECT_EQ(arena.navMesh, engine::NavMeshOrigin::Baked);
  for (int type : {engine::NavAgentTypes::kHumanoid, kBig}) {
    auto mesh = NavMesh::GetNavMeshData(type);
    // This must be an ASSERT, since the lines below read through the mesh.
    ASSERT_TRUE(mesh) << type;
    EXPECT_GT(mesh->polygonCount(), 10) << type;
    EXPECT_EQ(mesh->offMeshLinkCount(), 1) << type;
    EXPECT_NEAR(mesh->bounds().min().x, -21.f, 0.5f) << type;  // the west wall's outer face
  }
  EXPECT_EQ(NavMesh::GetSettingsCount(), 2);
  EXPECT_EQ(NavMesh::GetSettingsNameFromID(kBig), "Big");
  EXPECT_EQ(NavMesh::GetAreaFromName("Jump"), engine::NavAreas::kJump);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(NavMeshTest, SamplingFindsTheNearestWalkablePoint) {
  struct Case {
    Vector3 at;
    float reach;
    bool found;
    // Compared only when a point is expected; the rows that find nothing carry a 0 as filler.
    float height;
  } cases[] = {
      {{0, 1, -8}, 2.f, true, 0.f},      // above the floor
      {{0, 2.5f, 0}, 1.f, true, 2.f},    // on top of the obstacle
      {{14, 3, -10}, 2.f, true, 2.f},    // on the platform
      {{0, 0, -15.2f}, 0.3f, false, 0},  // inside the south wall, too far from the floor's edge
      {{30, 0, 0}, 2.f, false, 0},       // outside the arena
  };
  for (const auto& c : cases) {
    auto hit = NavMesh::SamplePosition(c.at, c.reach);
    // The ASSERT stops at the first wrong row and prints its point, as the rows have no names.
    ASSERT_EQ(hit.has_value(), c.found) << c.at.x << " " << c.at.y << " " << c.at.z;
    if (hit) {
      EXPECT_NEAR(hit->position.y, c.height, 0.2f);
      EXPECT_LE(hit->distance, c.reach);
    }
  }
  auto floor = NavMesh::SamplePosition(Vector3(0, 1, -8), 2.f);
  // The hit reports its area as a bit mask and not as an area index, hence Mask() around the
  // expected area.
  EXPECT_EQ(floor->mask, Mask(engine::NavAreas::kOpen));
  auto ramp = NavMesh::SamplePosition(Vector3(14, 2, -4), 2.f);
  EXPECT_EQ(ramp->mask, Mask(engine::NavAreas::kWalkable));
}

TEST_F(NavMeshTest, APathGoesAroundTheObstacle) {
  NavMeshPath path = NavMesh::CalculatePath(Vector3(0, 0, -5), Vector3(0, 0, 5));
  ASSERT_EQ(path.status, NavMeshPathStatus::PathComplete);
  EXPECT_GT(path.corners.size(), 2u);
  EXPECT_GT(path.Length(), 12.f);  // the straight line is 10
  // Held half a metre off the box, the way turns near (4.5, -1.5) and (4.5, 1.5): about 5.7 + 3 +
  // 5.7 = 14.4 m, inside both bounds. A much wider detour would break the upper one.
  EXPECT_LT(path.Length(), 16.f);
  // The margin is a little under the half metre the mesh keeps from the obstacle, which leaves
  // room for the rounding of the mesh's edges.
  EXPECT_TRUE(AvoidsBox(path, Vector3(-4, 0, -1), Vector3(4, 2, 1), 0.4f));
  EXPECT_NEAR(path.corners.back().z, 5.f, 0.01f);
}

TEST_F(NavMeshTest, PathsReportWhetherTheyReachTheirTarget) {
  struct Case {
    const char* what;
    Vector3 from, to;
    // The agent type, then the mask of areas it may use. The default {} may take the link across
    // the gap, while kOrdinaryEnemy may not, which is all that separates the first two rows.
    NavMeshQueryFilter filter;
    NavMeshPathStatus status;
  } cases[] = {
      {"across the gap by the link", {-10, 0, 5}, {-10, 0, 13}, {}, NavMeshPathStatus::PathComplete},
      {"across the gap without jumping",
       {-10, 0, 5},
       {-10, 0, 13},
       {0, engine::NavAreas::kOrdinaryEnemy},
       NavMeshPathStatus::PathPartial},
      {"into the closed pen", {-10, 0, -9}, {-14, 0, -9}, {}, NavMeshPathStatus::PathPartial},
      {"onto the obstacle", {0, 0, -5}, {0, 2, 0}, {}, NavMeshPathStatus::PathPartial},
      {"up the ramp", {14, 0, 2}, {14, 2, -10}, {0, engine::NavAreas::kOrdinaryEnemy}, NavMeshPathStatus::PathComplete},
      {"up the ramp, big",
       {14, 0, 2},
       {14, 2, -10},
       {kBig, engine::NavAreas::kBigEnemy},
       NavMeshPathStatus::PathPartial},
      {"to a point in the air", {0, 0, -5}, {0, 10, -5}, {}, NavMeshPathStatus::PathInvalid},
      {"from outside the arena", {30, 0, 0}, {0, 0, -5}, {}, NavMeshPathStatus::PathInvalid},
      {"for an agent type without a mesh", {0, 0, -5}, {0, 0, -8}, {7, -1}, NavMeshPathStatus::PathInvalid},
  };
  for (const auto& c : cases) {
    NavMeshPath path = NavMesh::CalculatePath(c.from, c.to, c.filter);
    EXPECT_EQ(path.status, c.status) << c.what;
    // A partial path still has corners, leading as far as the agent can get; just an invalid one
    // is empty.
    EXPECT_EQ(path.corners.empty(), c.status == NavMeshPathStatus::PathInvalid) << c.what;
  }
}

TEST_F(NavMeshTest, ThePathAcrossTheGapUsesTheLink) {
  NavMeshPath path = NavMesh::CalculatePath(Vector3(-10, 0, 5), Vector3(-10, 0, 13));
  ASSERT_EQ(path.status, NavMeshPathStatus::PathComplete);
  // Both ends of the link must turn up among the corners. A complete status alone would not show
  // that the path crosses there.
  bool start = false, end = false;
  for (const Vector3& c : path.corners) {
    start = start || glm::distance(c, Vector3(-10, 0, 8.3f)) < 0.3f;
    end = end || glm::distance(c, Vector3(-10, 0, 11.7f)) < 0.3f;
  }
  EXPECT_TRUE(start && end);
  // A partial path stops at the reachable point nearest the target: the gap's edge.
  NavMeshPath partial =
      NavMesh::CalculatePath(Vector3(-10, 0, 5), Vector3(-10, 0, 13), {0, engine::NavAreas::kOrdinaryEnemy});
  EXPECT_NEAR(partial.corners.back().z, 8.5f, 0.3f);
}

// The arena is left out on purpose: its floor would join the collected geometry and offer ways
// besides the two lanes.
class NavAreaCostTest : public NavTest {};

TEST_F(NavAreaCostTest, AreaCostsChooseBetweenLanes) {
  // Two rooms joined by two lanes: the western one short, on area Walkable; the eastern one
  // longer, on area Ram. A cost on Walkable sends the path east.
  auto box = [](const char* name, Vector3 at, Vector3 size, int area) {
    // The collider is what the builder collects from the scene, and the modifier beside it gives
    // the surface its area.
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(at);
    go->AddComponent<engine::BoxCollider>()->SetSize(size);
    go->AddComponent<engine::NavMeshModifier>()->area = area;
  };
  using engine::NavAreas::kOpen;
  using engine::NavAreas::kRam;
  using engine::NavAreas::kWalkable;
  // A centre at y -0.5 and a height of 1 put each top at y 0, where the paths start and end. South
  // covers z -8 to -4, the lanes -4 to 4 and North 4 to 8, so the pieces meet edge to edge and
  // form one surface.
  box("South", Vector3(0, -0.5f, -6), Vector3(20, 1, 4), kOpen);
  box("North", Vector3(0, -0.5f, 6), Vector3(20, 1, 4), kOpen);
  box("West", Vector3(-2, -0.5f, 0), Vector3(2, 1, 8), kWalkable);
  box("East", Vector3(7, -0.5f, 0), Vector3(2, 1, 8), kRam);
  auto mesh =
      engine::NavMeshBuilder::Build(engine::NavMeshBuilder::CollectSources(), engine::NavAgentTypeSettings()[0]);
  ASSERT_TRUE(mesh);
  // Building just returns a mesh; the queries below can use it once it has been added.
  NavMesh::AddNavMeshData(mesh);
  // Names the lane by the first corner between the rooms. The start and the goal, at z -6 and 6,
  // fall outside the 4.5 limit, and the lanes lie on either side of x = 0.
  auto lane = [](int mask) {
    NavMeshPath path = NavMesh::CalculatePath(Vector3(0, 0, -6), Vector3(0, 0, 6), {0, mask});
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    for (const Vector3& c : path.corners) {
      if (std::abs(c.z) < 4.5f) return c.x < 0.f ? "west" : "east";
    }
    return "none";
  };
  EXPECT_STREQ(lane(engine::NavAreas::kAllAreas), "west");
  // At cost 10 the 8 m of the western lane weigh about 80, while the whole way east is only some
  // 23 m long.
  NavMesh::SetAreaCost(kWalkable, 10.f);
  EXPECT_STREQ(lane(engine::NavAreas::kAllAreas), "east");
  // Left out of the mask, the eastern lane is closed whatever the costs.
  EXPECT_STREQ(lane(Mask(kWalkable) | Mask(kOpen)), "west");
  NavMesh::SetAreaCost(kWalkable, 0.5f);
  EXPECT_TRUE(HasLog(LogType::Error, "the cost 1 or more"));
  // The refused 0.5 leaves the earlier cost in force, neither clamped to 1 nor reset to the
  // default.
  EXPECT_EQ(NavMesh::GetAreaCost(kWalkable), 10.f);
}

TEST_F(NavMeshTest, ARaycastOnTheMeshStopsAtItsEdges) {
  auto blocked = NavMesh::Raycast(Vector3(0, 0, -5), Vector3(0, 0, 5));
  ASSERT_TRUE(blocked);
  EXPECT_TRUE(blocked->hit);
  EXPECT_NEAR(blocked->position.z, -1.5f, 0.25f);  // the obstacle's face, less the agent's radius
  // The normal points back towards the start of the ray, which travels along +z.
  EXPECT_NEAR(blocked->normal.z, -1.f, 0.01f);
  // From z -5 to the mesh's edge at -1.5 is 3.5 m.
  EXPECT_NEAR(blocked->distance, 3.5f, 0.25f);
  auto clear = NavMesh::Raycast(Vector3(-10, 0, -5), Vector3(-10, 0, 5));
  // An unhindered ray still gives a result, with hit false and the position at its end. An empty
  // result, as in the last check, means that the ray could not start on the mesh.
  ASSERT_TRUE(clear);
  EXPECT_FALSE(clear->hit);
  EXPECT_NEAR(clear->position.z, 5.f, 1e-3f);
  EXPECT_FALSE(NavMesh::Raycast(Vector3(30, 0, 0), Vector3(0, 0, 0)));
}

TEST_F(NavMeshTest, BadQueriesAreLoggedAndFindNothing) {
  const float nan = std::nanf("");
  EXPECT_EQ(NavMesh::CalculatePath(Vector3(nan, 0, 0), Vector3(0.f)).status, NavMeshPathStatus::PathInvalid);
  EXPECT_FALSE(NavMesh::SamplePosition(Vector3(0.f), -1.f));
  EXPECT_FALSE(NavMesh::Raycast(Vector3(0.f), Vector3(0, nan, 0)));
  // One error for each of the three queries: a refusal must be logged, and logged once.
  EXPECT_EQ(logs().ErrorCount(), 3);
}

TEST_F(NavMeshTest, TheSceneAndTheFileGiveTheSameMesh) {
  // The arena's colliders, now live, against the file they came from.
  auto fromScene =
      engine::NavMeshBuilder::Build(engine::NavMeshBuilder::CollectSources(), engine::NavAgentTypeSettings()[0]);
  auto level = engine::LevelGeometry::Load("levels/arena");
  auto fromFile =
      engine::NavMeshBuilder::Build(engine::NavMeshBuilder::SourcesOf(*level), engine::NavAgentTypeSettings()[0]);
  // Both results are read through on the next line, so a failed build has to stop the test here.
  ASSERT_TRUE(fromScene && fromFile);
  // Comparing the serialized meshes makes the check exact: a difference in a single polygon fails
  // it, and the build must give the same output for the same geometry.
  EXPECT_EQ(fromScene->Serialize(), fromFile->Serialize());
}

TEST_F(NavMeshTest, NothingWalkableBuildsNoMesh) {
  engine::NavMeshBuildInput wall;
  engine::NavMeshBuildSource source;
  // The points all have x = 0, so the triangle stands upright and offers no ground, although the
  // input is not empty. The empty input further down has to give a different error.
  source.vertices = {{0, 0, 0}, {0, 3, 0}, {0, 0, 3}};  // one vertical triangle
  source.triangles = {0, 1, 2};
  wall.sources.push_back(source);
  EXPECT_FALSE(engine::NavMeshBuilder::Build(wall, engine::NavAgentTypeSettings()[0]));
  EXPECT_TRUE(HasLog(LogType::Error, "nothing in the geometry is walkable"));
  EXPECT_FALSE(engine::NavMeshBuilder::Build({}, engine::NavAgentTypeSettings()[0]));
  EXPECT_TRUE(HasLog(LogType::Error, "there is no static geometry to build from"));
}

}  // namespace
