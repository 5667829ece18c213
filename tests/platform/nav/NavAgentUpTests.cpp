// The agent's up follows the mesh surface it stands on: flat ground, the arena's ramp, a ramp
// steeper than the default walkable slope (in a level of the test's own), and off the mesh.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Math.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/physics/LevelGeometry.h"
#include "tests/platform/nav/NavFixture.h"

using engine::NavMeshAgent;
using engine::Vector3;
using navtest::NavTest;

namespace {

// A floor and a ramp of 48 degrees rising towards +z from the floor at z = 0, walkable only by
// a mesh built for steeper slopes than the default 45 (much steeper and Recast's voxels take
// the slope for a ledge).
constexpr const char* kSteepLevel = R"({"name": "Steep", "pieces": [
  {"name": "Floor", "shape": "box", "position": [0, -0.5, 0], "size": [40, 1, 40], "layer": 21},
  {"name": "Ramp", "shape": "box", "position": [0, 3.72, 3.35], "rotation": [-48, 0, 0],
   "size": [6, 0.4, 10], "layer": 21}]})";

float Tilt(const NavMeshAgent& agent) { return engine::math::Angle(agent.up(), engine::math::Up()); }

class NavAgentUpTest : public NavTest {
 protected:
  NavAgentUpTest() { engine::Time::SetFixedDeltaTime(0.1f); }

  void LoadSteepLevel() {
    auto geometry = engine::LevelGeometry::Parse(kSteepLevel, "steep");
    ASSERT_TRUE(geometry.has_value());
    engine::NavMeshBuildSettings settings = *engine::NavMesh::GetSettingsByID(engine::NavAgentTypes::kHumanoid);
    settings.agentSlope = 70.f;
    auto mesh = engine::NavMeshBuilder::Build(engine::NavMeshBuilder::SourcesOf(*geometry), settings);
    ASSERT_NE(mesh, nullptr);
    engine::NavMesh::AddNavMeshData(mesh);
  }
};

TEST_F(NavAgentUpTest, UpIsTheSurfaceNormalUnderTheAgent) {
  LoadArena();
  struct Case {
    const char* where;
    Vector3 feet;
    float tilt;  // degrees from world up
  };
  // The arena's ramp rises 18.4 degrees towards the platform at -z; the platform is flat.
  const Case cases[] = {
      {"on the floor", {-5.f, 0.f, -8.f}, 0.f},
      {"on the ramp", {14.f, 1.05f, -4.f}, 18.435f},
      {"on the platform", {14.f, 2.f, -10.f}, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    NavMeshAgent* agent = Agent("Walker", c.feet);
    ASSERT_TRUE(agent->isOnNavMesh());
    EXPECT_NEAR(Tilt(*agent), c.tilt, 1.f);
    EXPECT_NEAR(glm::length(agent->up()), 1.f, 1e-4f);
    if (c.tilt > 0.f) {
      EXPECT_GT(agent->up().z, 0.f);  // leaning away from the way up
      EXPECT_NEAR(agent->up().x, 0.f, 0.02f);
    }
    engine::DestroyImmediate(agent->gameObject());
  }
}

TEST_F(NavAgentUpTest, AWalkerTiltsOnTheRampAndStandsUprightAgainOnThePlatform) {
  LoadArena();
  NavMeshAgent* agent = Agent("Walker", Vector3(14.f, 0.f, 2.f));
  ASSERT_TRUE(agent->SetDestination(Vector3(14.f, 2.f, -11.f)));
  float steepest = 0.f;
  int onTheSlope = 0;
  bool upright = true;
  ASSERT_TRUE(RunUntil(
      [&] {
        steepest = std::max(steepest, Tilt(*agent));
        // Half-way up, away from where the ramp meets the floor and the platform.
        const Vector3 at = agent->nextPosition();
        if (at.z < -2.5f && at.z > -5.5f) {
          ++onTheSlope;
          EXPECT_NEAR(Tilt(*agent), 18.435f, 1.f) << at.z;
        }
        // The transform keeps the heading only: bodies that follow it stay upright.
        upright = upright &&
                  engine::math::Angle(agent->transform()->rotation() * engine::math::Up(), engine::math::Up()) < 1e-3f;
        return agent->nextPosition().y > 1.9f && agent->nextPosition().z < -10.f;
      },
      15.f))
      << agent->nextPosition().x << " " << agent->nextPosition().y << " " << agent->nextPosition().z;
  EXPECT_GT(onTheSlope, 0);
  // Where the ramp meets the platform the mesh bends more steeply, but never past a crawl.
  EXPECT_LT(steepest, 45.f);
  EXPECT_TRUE(upright);
  EXPECT_NEAR(Tilt(*agent), 0.f, 0.5f);
}

TEST_F(NavAgentUpTest, TheSurfaceRotationIsTheHeadingLaidOnTheSurface) {
  LoadArena();
  NavMeshAgent* agent = Agent("Walker", Vector3(14.f, 1.05f, -4.f));
  for (float yaw : {0.f, 90.f, 200.f}) {
    SCOPED_TRACE(yaw);
    agent->SetRotation(engine::math::Euler(0.f, yaw, 0.f));
    engine::Quaternion full = agent->surfaceRotation();
    EXPECT_LT(engine::math::Angle(full * engine::math::Up(), agent->up()), 0.1f);
    // Seen from above it still faces its heading.
    Vector3 forward = full * engine::math::Forward();
    Vector3 heading = agent->rotation() * engine::math::Forward();
    EXPECT_LT(engine::math::Angle(Vector3(forward.x, 0.f, forward.z), heading), 0.5f);
  }
}

TEST_F(NavAgentUpTest, ARampSteeperThanHalfARightAngleTiltsTheAgentAsSteeply) {
  LoadSteepLevel();
  NavMeshAgent* onRamp = Agent("Climber", Vector3(0.f, 3.85f, 3.2f));
  NavMeshAgent* onFloor = Agent("Walker", Vector3(0.f, 0.f, -6.f));
  ASSERT_TRUE(onRamp->isOnNavMesh());
  ASSERT_TRUE(onFloor->isOnNavMesh());
  EXPECT_NEAR(Tilt(*onRamp), 48.f, 1.5f);
  EXPECT_LT(onRamp->up().z, 0.f);
  EXPECT_NEAR(Tilt(*onFloor), 0.f, 0.5f);
}

TEST_F(NavAgentUpTest, OffTheMeshOrOutOfTheWorldUpIsWorldUp) {
  LoadArena();
  NavMeshAgent* away = Agent("Away", Vector3(100.f, 50.f, 100.f));
  EXPECT_FALSE(away->isOnNavMesh());
  EXPECT_EQ(away->up(), engine::math::Up());
  NavMeshAgent* disabled = Agent("Disabled", Vector3(14.f, 1.05f, -4.f));
  disabled->SetEnabled(false);
  EXPECT_EQ(disabled->up(), engine::math::Up());
}

}  // namespace
