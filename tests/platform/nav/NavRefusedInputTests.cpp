/*
 * Feeds the navigation mesh builder geometry that is not finite, too far from the origin or
 * without a width, and checks that it builds nothing and logs what was wrong. One test passes
 * levels assembled in code to BuildLevelNavMeshes; the other calls NavMeshBuilder::Build with live
 * colliders and with input made by hand. Where a bad piece or link is added to a sound base, that
 * base is first shown to build, so the refusal can be put down to the addition.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/nav/NavMeshBuilder.h"
#include "platform/physics/Collider.h"
#include "tests/platform/nav/NavFixture.h"

using engine::ColliderShape;
using engine::GameObject;
using engine::LevelGeometry;
using engine::LevelPiece;
using engine::LogType;
using engine::Vector3;
using navtest::NavTest;

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Geometry Recast must never see: not finite, far out of any grid, or without a width.
class NavRefusedInputTest : public NavTest {
 protected:
  // A level made in code: a floor to walk on, and one more piece "Bad" when given.
  static LevelGeometry Level(std::optional<LevelPiece> bad = std::nullopt) {
    LevelGeometry level;
    level.name = "Made";
    LevelPiece floor;
    floor.name = "Floor";
    // The box is 1 high, so its top lies at y 0.
    floor.position = Vector3(0, -0.5f, 0);
    floor.shape = ColliderShape{.kind = ColliderShape::Kind::Box, .size = Vector3(20, 1, 20)};
    level.pieces.push_back(floor);
    if (bad) {
      // The floor is always piece 0 and the added one piece 1. The fixed name lets a single log
      // prefix, "piece 1 (Bad)", serve each case.
      bad->name = "Bad";
      level.pieces.push_back(*bad);
    }
    return level;
  }
  static LevelPiece Box(const Vector3& position, const Vector3& size = Vector3(1.f)) {
    LevelPiece piece;
    piece.position = position;
    piece.shape = ColliderShape{.kind = ColliderShape::Kind::Box, .size = size};
    return piece;
  }
};

TEST_F(NavRefusedInputTest, ALevelWithABadNumberBuildsNoMeshAndSaysWhich) {
  // The floor alone gives one mesh for each agent type and no error, so the failures below come
  // from the added piece.
  ASSERT_EQ(engine::BuildLevelNavMeshes(Level()).size(), engine::NavAgentTypeSettings().size());
  ASSERT_EQ(logs().ErrorCount(), 0);

  LevelPiece spun = Box(Vector3(0, 1, 0));
  spun.rotation = Vector3(0, std::nanf(""), 0);
  LevelPiece ball;
  ball.shape = ColliderShape{.kind = ColliderShape::Kind::Sphere, .radius = kInfinity};
  LevelPiece rock;
  // 1e30 is a finite float, so a test for infinity or NaN alone would let this vertex through; it
  // takes the range check to refuse it.
  auto farVertex = std::make_shared<engine::Mesh>(engine::Mesh{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1e30f}}, {0, 2, 1}});
  rock.shape = ColliderShape{.kind = ColliderShape::Kind::Mesh, .mesh = farVertex};
  struct Case {
    const char* what;
    LevelPiece piece;
    const char* line;
  } cases[] = {
      {"an infinite position", Box(Vector3(kInfinity, 0, 0)), "position must be 3 numbers from -100000 to 100000"},
      {"a position far off", Box(Vector3(0, 0, 1e30f)), "position must be 3 numbers from -100000 to 100000"},
      {"no width", Box(Vector3(0, 1, 0), Vector3(0, 1, 1)), "size must be 3 numbers more than 0"},
      {"an infinite size", Box(Vector3(0, 1, 0), Vector3(1, kInfinity, 1)), "size must be 3 numbers more than 0"},
      {"a NaN rotation", spun, "rotation must be 3 numbers from -100000 to 100000"},
      {"an infinite radius", ball, "radius must be more than 0"},
      {"a vertex far off", rock, "vertices must be 3 numbers from -100000 to 100000"},
  };
  for (const Case& c : cases) {
    // Several cases expect the same text. Without clearing, a line logged by an earlier case would
    // satisfy a later one.
    logs().Clear();
    EXPECT_TRUE(engine::BuildLevelNavMeshes(Level(c.piece)).empty()) << c.what;
    EXPECT_TRUE(
        HasLog(LogType::Error, std::string("Navigation meshes of level Made are not built: piece 1 (Bad): ") + c.line))
        << c.what;
  }
  LevelGeometry linked = Level();
  // The start is sound and just the end is bad, so the message has to name the right field as well
  // as the link's index and name.
  linked.links.push_back(engine::LevelLink{.name = "Gap", .start = Vector3(0.f), .end = Vector3(0, 0, -kInfinity)});
  EXPECT_TRUE(engine::BuildLevelNavMeshes(linked).empty());
  EXPECT_TRUE(HasLog(LogType::Error, "link 0 (Gap): end must be 3 numbers from -100000 to 100000"));
}

TEST_F(NavRefusedInputTest, PointsOffAnyGridAreRefusedBeforeRecastSeesThem) {
  // The scene's colliders go through the same gate as a level's pieces.
  GameObject* far = GameObject::Create("Far");
  // The collider's size is ordinary; its position alone carries the vertices past the limit.
  far->transform()->SetPosition(Vector3(1e30f, 0, 0));
  far->AddComponent<engine::BoxCollider>()->SetSize(Vector3(20, 1, 20));
  const engine::NavMeshBuildSettings& humanoid = engine::NavAgentTypeSettings()[0];
  EXPECT_FALSE(engine::NavMeshBuilder::Build(engine::NavMeshBuilder::CollectSources(), humanoid));
  EXPECT_TRUE(HasLog(LogType::Error, "Navigation mesh for agent type 0: a vertex at ("));
  EXPECT_TRUE(HasLog(LogType::Error, "is not within 100000 metres of the origin: nothing built"));

  engine::NavMeshBuildInput input;
  input.sources.push_back(
      engine::NavMeshBuildSource{.vertices = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}}, .triangles = {0, 1, 2}});
  // The same input builds without its link, which shows that the triangle is walkable and that the
  // next refusal is the link's doing.
  ASSERT_TRUE(engine::NavMeshBuilder::Build(input, humanoid));
  input.links.push_back(engine::NavMeshLinkSource{.start = Vector3(0.f), .end = Vector3(std::nanf(""), 0, 0)});
  // Drops the errors of the far collider, so that the check below sees the second refusal alone.
  logs().Clear();
  EXPECT_FALSE(engine::NavMeshBuilder::Build(input, humanoid));
  EXPECT_TRUE(HasLog(LogType::Error, "a link to (nan, 0, 0) is not within 100000 metres"));
}

}  // namespace
