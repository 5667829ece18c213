/*
 * Checks the navigation bake, a file of ready-built meshes stored beside a level. The fixture
 * copies the arena level and its bake into a temporary folder and points the data path there, so a
 * test can spoil or delete the bake while LoadLevel reads that same copy. A bake counts only if
 * its stored hash matches the one computed from the geometry; otherwise the level builds its
 * meshes itself. The last part runs the bake tool as a child process and judges it by exit code,
 * printed lines and output file.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/platform/nav/NavFixture.h"
#include "tests/support/ChildProcess.h"

using engine::LogType;
using engine::NavMeshOrigin;
using navtest::NavTest;

namespace {

// A copy of the assets' levels folder to spoil bakes in.
class NavBakeTest : public NavTest {
 protected:
  NavBakeTest() {
    // Per process and test: other builds may run these tests at the same time.
    root = std::filesystem::temp_directory_path() / ("navbake-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // copy_file throws when its target exists, so a folder left under the same process id and test
    // name has to go first.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "levels");
    for (const char* file : {"arena.json", "arena.navmesh"}) {
      std::filesystem::copy_file(std::filesystem::path(TARNBY_TEST_ASSETS) / "levels" / file, root / "levels" / file);
    }
    // Must come before the load below, which finds "levels/arena" through the data path.
    engine::Application::SetDataPath(root);
    geometry = *engine::LevelGeometry::Load("levels/arena");
  }
  ~NavBakeTest() override { std::filesystem::remove_all(root); }

  std::filesystem::path bake() const { return root / "levels" / "arena.navmesh"; }
  void Overwrite(std::size_t at, unsigned char byte) {
    // Opening with in as well as out keeps the existing bytes; out alone would empty the file.
    std::fstream f(bake(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.put(static_cast<char>(byte));
  }

  std::filesystem::path root;
  engine::LevelGeometry geometry;
};

TEST_F(NavBakeTest, TheCommittedBakeIsCurrentAndLoadsWhatABuildMakes) {
  auto baked = engine::LoadNavMeshBake(bake(), engine::NavMeshBakeHash(geometry));
  ASSERT_TRUE(baked) << "assets/levels/arena.navmesh is out of date: build the nav_bakes target";
  auto built = engine::BuildLevelNavMeshes(geometry);
  // Stops here on a mismatch, since the loop indexes both lists by the same i.
  ASSERT_EQ(baked->size(), built.size());
  for (std::size_t i = 0; i < built.size(); ++i) {
    EXPECT_EQ((*baked)[i]->agentTypeID(), built[i]->agentTypeID());
    EXPECT_EQ((*baked)[i]->Serialize(), built[i]->Serialize());
  }
  auto level = engine::LoadLevel("levels/arena");
  ASSERT_TRUE(level);
  // The origin tells a real load from the fallback, which would give a usable level too.
  EXPECT_EQ(level->navMesh, NavMeshOrigin::Baked);
}

TEST_F(NavBakeTest, ASaveLoadsBackTheSameMeshes) {
  auto built = engine::BuildLevelNavMeshes(geometry);
  std::filesystem::path file = root / "copy.navmesh";
  // 42 stands in for a geometry hash: loading needs only the same number that was saved.
  ASSERT_TRUE(engine::SaveNavMeshBake(file, 42, built));
  EXPECT_FALSE(std::filesystem::exists(root / "copy.navmesh.tmp"));
  auto loaded = engine::LoadNavMeshBake(file, 42);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), built.size());
  // The second mesh is compared because it is read correctly only if the first one's extent was.
  EXPECT_EQ((*loaded)[1]->Serialize(), built[1]->Serialize());
  EXPECT_EQ((*loaded)[1]->settings().agentRadius, built[1]->settings().agentRadius);
}

TEST_F(NavBakeTest, AStaleOrDamagedBakeIsIgnoredAndTheLevelBuildsItsOwn) {
  // Offsets 0, 4 and 8 fall in the header, which is judged before the meshes; 2000 falls in the
  // first mesh. A stale bake only warns, while a damaged one is an error.
  struct Case {
    const char* what;
    std::size_t at;  // the byte spoilt
    LogType type;
    const char* line;
  } cases[] = {
      {"another magic", 0, LogType::Warning, "is no navigation bake of this version"},
      {"another version", 4, LogType::Warning, "is no navigation bake of this version"},
      {"other geometry", 8, LogType::Warning, "was baked from other geometry or settings"},
      {"a spoilt mesh byte", 2000, LogType::Error, "is damaged (mesh 0)"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case leaves one spoilt byte at a time; otherwise the bad magic of the
    // first case would hide the later ones.
    std::filesystem::copy_file(std::filesystem::path(TARNBY_TEST_ASSETS) / "levels" / "arena.navmesh", bake(),
                               std::filesystem::copy_options::overwrite_existing);
    Overwrite(c.at, 0x5A);
    // The first two cases expect the same line, so the first one's log must not satisfy the
    // second.
    logs().Clear();
    EXPECT_FALSE(engine::LoadNavMeshBake(bake(), engine::NavMeshBakeHash(geometry))) << c.what;
    EXPECT_TRUE(HasLog(c.type, c.line)) << c.what;
  }
  // Cut short, the file is damaged too; the level then builds its meshes itself.
  std::filesystem::resize_file(bake(), 100);
  // The cut to 100 bytes also drops the byte spoilt at 2000, so the header is intact and only the
  // missing data is at fault.
  auto level = engine::LoadLevel("levels/arena");
  ASSERT_TRUE(level);
  EXPECT_EQ(level->navMesh, NavMeshOrigin::Built);
  EXPECT_TRUE(HasLog(LogType::Error, "is damaged"));
  EXPECT_TRUE(engine::NavMesh::CalculatePath(engine::Vector3(0, 0, -5), engine::Vector3(0, 0, 5)).status ==
              engine::NavMeshPathStatus::PathComplete);
}

TEST_F(NavBakeTest, DetourTileBytesAreCheckedBeforeDetourReadsThem) {
  auto built = engine::BuildLevelNavMeshes(geometry);
  std::vector<std::uint8_t> bytes = built[0]->Serialize();
  EXPECT_FALSE(engine::NavMeshData::Deserialize(built[0]->settings(), bytes.data(), bytes.size() - 4));
  // Flipping all bits is sure to change the byte, whatever it was. The length is whole this time,
  // so the content alone causes the refusal.
  bytes[0] ^= 0xFF;
  EXPECT_FALSE(engine::NavMeshData::Deserialize(built[0]->settings(), bytes.data(), bytes.size()));
  EXPECT_EQ(logs().Count(LogType::Error, "is not a whole Detour tile"), 2);
}

TEST_F(NavBakeTest, TheToolBakesOnlyAWholeLevelAndSaysWhyNot) {
  // Pieces are counted from 0, so the faulty second piece is reported as piece 1.
  struct Case {
    const char* what;
    const char* text;
    int exitCode;
    const char* line;  // "" for none
  } cases[] = {
      {"a floor", R"({"pieces": [{"name": "Floor", "shape": "box", "size": [20, 1, 20]}]})", 0, ""},
      {"a coordinate past a float",
       R"({"pieces": [{"name": "Floor", "shape": "box", "size": [20, 1, 20]},
                      {"name": "Far", "shape": "box", "position": [1e39, 0, 0]}]})",
       1, "piece 1 (Far): position must be 3 numbers from -100000 to 100000"},
      {"no width",
       R"({"pieces": [{"name": "Floor", "shape": "box", "size": [20, 1, 20]},
                      {"name": "Sheet", "shape": "box", "size": [0, 1, 1]}]})",
       1, "piece 1 (Sheet): size must be 3 numbers more than 0"},
      {"no level at all", "[]", 1, "is not a JSON object"},
      {"nothing walkable", R"({"pieces": [{"name": "Post", "shape": "box", "size": [0.1, 5, 0.1]}]})", 1,
       "nothing in the geometry is walkable"},
  };
  for (const Case& c : cases) {
    std::filesystem::path level = root / "level.json";
    std::filesystem::path out = root / "level.navmesh";
    // The first case succeeds and leaves a bake behind, which would make the failing cases look as
    // if they had written one.
    std::filesystem::remove(out);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool starts.
    std::ofstream(level, std::ios::binary) << c.text;
    testsupport::ChildProcess tool(NAVBAKE_BINARY, {level.string()});
    ASSERT_TRUE(tool.started()) << c.what;
    EXPECT_EQ(tool.Wait(testsupport::Deadline()), c.exitCode) << c.what;
    auto said = [&](const std::string& text) {
      return std::any_of(tool.lines().begin(), tool.lines().end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(std::filesystem::exists(out), c.exitCode == 0) << c.what;
    if (c.exitCode == 0) continue;
    EXPECT_TRUE(said(c.line)) << c.what;
    EXPECT_TRUE(said("navbake: " + level.string() + ": ")) << c.what;
    EXPECT_TRUE(said("; nothing written")) << c.what;
  }
}

TEST_F(NavBakeTest, AMissingBakeIsNoFault) {
  std::filesystem::remove(bake());
  auto level = engine::LoadLevel("levels/arena");
  ASSERT_TRUE(level);
  EXPECT_EQ(level->navMesh, NavMeshOrigin::Built);
  // Falling back to a build is normal here, unlike with a damaged bake, which logs an error.
  EXPECT_EQ(logs().ErrorCount(), 0);
}

}  // namespace
