/*
 * Checks how level JSON becomes geometry data and then scene objects. Load reads a level by its
 * asset path and Parse takes the text directly, and both give an empty result when the level as a
 * whole is unusable. A single bad piece or link is instead logged and skipped while the rest
 * loads. CreateLevelObjects then turns the parsed data into objects with colliders, which the
 * arena test inspects piece by piece.
 */
#include <gtest/gtest.h>

#include "tests/platform/physics/PhysicsFixture.h"

using engine::ColliderShape;
using engine::GameObject;
using engine::LevelGeometry;
using engine::LogType;
using physicstest::PhysicsTest;

namespace {

class PhysicsLevelGeometryTest : public PhysicsTest {};

TEST_F(PhysicsLevelGeometryTest, TheArenaBecomesCollidersWithItsLayersTagsAndTriggers) {
  auto level = LevelGeometry::Load("levels/arena");
  // The optional is dereferenced from here on, so an empty one must end the test.
  ASSERT_TRUE(level);
  EXPECT_EQ(level->name, "Arena");
  EXPECT_EQ(level->pieces.size(), 18u);
  ASSERT_EQ(level->links.size(), 1u);
  EXPECT_EQ(level->links[0].area, 2);
  // Skipped entries are logged as errors, so a clean log together with the counts above shows that
  // the whole file was accepted.
  EXPECT_EQ(logs().ErrorCount(), 0);

  engine::LevelObjects arena = engine::CreateLevelObjects(*level);
  EXPECT_EQ(arena.root->name(), "Arena");
  ASSERT_EQ(arena.pieces.size(), level->pieces.size());
  auto* ramp = Piece(arena, "Ramp");
  // Each shape in the file is expected to become its own collider type; the casts check box, mesh
  // and capsule.
  EXPECT_NE(dynamic_cast<engine::BoxCollider*>(ramp), nullptr);
  EXPECT_EQ(ramp->layer(), engine::Layers::kGround);
  // The slope is the angle of a 2 m rise over a 6 m run: atan(2 / 6) is 18.435 degrees.
  EXPECT_NEAR(ramp->transform()->eulerAngles().x, 18.435f, 1e-3f);
  EXPECT_NE(dynamic_cast<engine::MeshCollider*>(Piece(arena, "Rock")), nullptr);
  EXPECT_NE(dynamic_cast<engine::CapsuleCollider*>(Piece(arena, "Post")), nullptr);
  auto* zone = Piece(arena, "AmmoZone");
  EXPECT_TRUE(zone->isTrigger());
  EXPECT_TRUE(zone->CompareTag("AmmoZone"));
  ASSERT_EQ(arena.links.size(), 1u);
  // A link's far end is a child object named "End", compared here by its world position.
  EXPECT_EQ(arena.links[0]->transform()->Find("End")->position(), engine::Vector3(-10, 0, 11.7f));
}

TEST_F(PhysicsLevelGeometryTest, TheHashFollowsTheText) {
  const char* text = R"({"pieces": []})";
  // The hash is taken from the raw text. The second text differs by one space and parses to the
  // same empty level, yet its hash must differ.
  EXPECT_EQ(LevelGeometry::Parse(text, "a")->sourceHash, engine::HashText(text));
  EXPECT_NE(LevelGeometry::Parse(R"({"pieces": [] })", "b")->sourceHash, engine::HashText(text));
}

TEST_F(PhysicsLevelGeometryTest, AFileThatIsNoLevelLoadsNothing) {
  // Two failures reject the whole text: it is not a JSON object (cut short, or an array at the
  // top), or "pieces" is missing or not an array.
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"{\"pieces\": [", "is not a JSON object"},
      {"[1, 2]", "is not a JSON object"},
      {"{\"name\": \"x\"}", "has no \"pieces\" array"},
      {"{\"pieces\": {}}", "has no \"pieces\" array"},
  };
  for (const Case& c : cases) {
    // Without clearing, a message left by an earlier case could satisfy the check, since several
    // cases expect the same line.
    logs().Clear();
    EXPECT_FALSE(LevelGeometry::Parse(c.text, "broken.json")) << c.text;
    EXPECT_TRUE(HasLog(LogType::Error, std::string("Level geometry broken.json ") + c.line)) << c.text;
  }
  EXPECT_FALSE(LevelGeometry::Load("levels/missing"));
  EXPECT_TRUE(HasLog(LogType::Error, "missing.json not found"));
}

TEST_F(PhysicsLevelGeometryTest, ABadEntryIsLeftOutAndTheRestLoads) {
  // Each bad entry is paired with the exact message it must log. The first mesh refers to vertex 2
  // with just two vertices given; the second has its three vertices on one line, so its triangle
  // has no area. A size of 1e-50 is above 0 as a double but becomes 0 as a float, so it must be
  // refused as not more than 0.
  struct Case {
    const char* entry;
    const char* line;
  } cases[] = {
      {R"({"name": "A", "shape": "cone"})", "piece 0 (A): shape must be box, sphere, capsule or mesh"},
      {R"({"name": "A", "shape": "box", "size": [1, -1, 1]})", "piece 0 (A): size must be 3 numbers more than 0"},
      {R"({"name": "A", "shape": "box", "position": [1, 2]})", "piece 0 (A): position must be 3 numbers"},
      {R"({"name": "A", "shape": "sphere", "radius": 0})", "piece 0 (A): radius must be more than 0"},
      {R"({"name": "A", "shape": "box", "layer": 32})", "piece 0 (A): layer must be a whole number from 0 to 31"},
      {R"({"name": "A", "shape": "box", "navArea": 7})", "piece 0 (A): navArea must be a whole number from 0 to 6"},
      {R"({"name": "A", "shape": "box", "trigger": "yes"})", "piece 0 (A): trigger must be true or false"},
      {R"({"name": "A", "shape": "mesh", "vertices": [[0,0,0],[1,0,0]], "triangles": [[0,1,2]]})",
       "piece 0 (A): the mesh has no usable triangle"},
      {R"({"name": "A", "shape": "mesh", "vertices": [[0,0,0],[1,0,0],[2,0,0]], "triangles": [[0,1,2]]})",
       "piece 0 (A): the mesh has no usable triangle"},
      {R"(7)", "piece 0 is not an object"},
      // Numbers are checked before they become floats: 1e39 would be infinite, 1e30 far off any grid.
      {R"({"name": "A", "shape": "box", "position": [1e39, 0, 0]})",
       "piece 0 (A): position must be 3 numbers from -100000 to 100000"},
      {R"({"name": "A", "shape": "box", "position": [0, 0, 1e30]})",
       "piece 0 (A): position must be 3 numbers from -100000 to 100000"},
      {R"({"name": "A", "shape": "box", "rotation": [0, -1e39, 0]})",
       "piece 0 (A): rotation must be 3 numbers from -100000 to 100000"},
      {R"({"name": "A", "shape": "box", "size": [1e39, 1, 1]})",
       "piece 0 (A): size must be 3 numbers from -100000 to 100000"},
      {R"({"name": "A", "shape": "box", "size": [1e-50, 1, 1]})", "piece 0 (A): size must be 3 numbers more than 0"},
      {R"({"name": "A", "shape": "sphere", "radius": 1e39})",
       "piece 0 (A): radius must be a number from -100000 to 100000"},
      {R"({"name": "A", "shape": "capsule", "height": 0})", "piece 0 (A): height must be more than 0"},
      {R"({"name": "A", "shape": "mesh", "vertices": [[0,0,0],[1,0,0],[0,0,1e39]], "triangles": [[0,2,1]]})",
       "piece 0 (A): vertices must be 3 numbers from -100000 to 100000"},
  };
  for (const Case& c : cases) {
    logs().Clear();
    // The bad entry goes first and a plain box "B" second. The message must therefore say piece 0,
    // and finding "B" as the one remaining piece shows that parsing carried on after the error.
    std::string text = std::string(R"({"pieces": [)") + c.entry + R"(, {"name": "B", "shape": "box"}]})";
    auto level = LevelGeometry::Parse(text, "bad.json");
    ASSERT_TRUE(level) << c.entry;
    ASSERT_EQ(level->pieces.size(), 1u) << c.entry;
    EXPECT_EQ(level->pieces[0].name, "B");
    EXPECT_TRUE(HasLog(LogType::Error, std::string("Level geometry bad.json: ") + c.line)) << c.entry;
  }
  // Three links, each with a different fault: no start, an area above 6, and an end out of range.
  // The latter two have no name, so their messages leave out the part in brackets. The "pieces"
  // array is empty but present, which is enough for the level to load.
  auto links = LevelGeometry::Parse(R"({"pieces": [], "links": [{"name": "L", "end": [0, 0, 1]},
                                                                   {"start": [0,0,0], "end": [1,0,0], "area": 9},
                                                                   {"start": [0,0,0], "end": [1e39,0,0]}]})",
                                    "links.json");
  ASSERT_TRUE(links);
  EXPECT_TRUE(links->links.empty());
  EXPECT_TRUE(HasLog(LogType::Error, "link 0 (L): start is missing"));
  EXPECT_TRUE(HasLog(LogType::Error, "link 1: area must be a whole number from 0 to 6"));
  EXPECT_TRUE(HasLog(LogType::Error, "link 2: end must be 3 numbers from -100000 to 100000"));
}

TEST_F(PhysicsLevelGeometryTest, AMeshLosesItsDegenerateTrianglesOnly) {
  auto level = LevelGeometry::Parse(
      R"({"pieces": [{"shape": "mesh", "vertices": [[0,0,0],[1,0,0],[0,0,1],[2,0,0]], "triangles": [[0,2,1],[0,1,3]]}]})",
      "mesh.json");
  ASSERT_TRUE(level);
  ASSERT_EQ(level->pieces.size(), 1u);
  // Triangle 0, 1, 3 has its corners at x 0, 1 and 2 on one line and is dropped. The good one
  // keeps its index order, which decides the side it faces.
  EXPECT_EQ(level->pieces[0].shape.mesh->triangles, (std::vector<int>{0, 2, 1}));
  // A collider given a broken mesh says so and has no shape.
  auto broken = std::make_shared<engine::Mesh>(engine::Mesh{{{0, 0, 0}}, {0, 0, 5}});
  auto* collider = GameObject::Create("Broken")->AddComponent<engine::MeshCollider>();
  // The mesh has a single vertex and its triangle refers to index 5, so nothing usable remains and
  // the collider refuses it.
  collider->SetSharedMesh(broken);
  EXPECT_EQ(collider->sharedMesh(), nullptr);
  EXPECT_TRUE(HasLog(LogType::Error, "Mesh of Broken has no usable triangle"));
  // No arena is loaded in this test and the object stands at the origin, so a hit on this ray
  // could come from the broken collider alone.
  EXPECT_FALSE(engine::Physics::Raycast(engine::Vector3(0, 1, 0), engine::Vector3(0, -1, 0)));
}

}  // namespace
