/*
 * Tests tools::BundleFromFolder, which turns a folder of content files into a bundle builder and
 * reports faults through a list of strings. One test writes a good folder, saves the bundle and
 * loads it back to compare names and contents. Another mixes faulty entries with a good one and
 * expects a message for each fault and no builder. The last rebuilds bundles from the content
 * folders among the test assets and compares them byte for byte with the stored copies.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/content/AssetBundle.h"
#include "platform/content/SceneAsset.h"
#include "platform/core/TextAsset.h"
#include "tests/platform/content/BundleFixture.h"
#include "tools/bundle/BundleFolder.h"

using contenttest::WeaponStats;
using engine::AssetBundle;
using engine::GameObject;
namespace fs = std::filesystem;

namespace {

class BundleToolTest : public contenttest::BundleTest {
 protected:
  // The folder lies inside the fixture's own, so it is removed along with it. A second call in one
  // test would add to the same folder rather than start a new one.
  fs::path Folder(const std::vector<std::pair<std::string, std::string>>& files) {
    fs::path folder = dir() / "content";
    fs::create_directories(folder);
    for (const auto& [name, text] : files) std::ofstream(folder / name, std::ios::binary) << text;
    return folder;
  }
};

// A file that cannot be opened reads as an empty string, so a missing mirror bundle shows up as a
// failed comparison.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(BundleToolTest, FileNamesSayTheKindAndTheAssetName) {
  // The endings .template.json, .scene.json and .asset.json choose the kind, and the whole ending
  // is dropped from the asset name. Any other .json here becomes plain text, as table.json does.
  // Zombie.skin.txt loses only .txt, and .hidden is skipped without an error.
  fs::path folder = Folder({
      {"Pistol.template.json", R"({"components": [{"type": "Spinner", "fields": {"speed": 4}}]})"},
      {"Range.scene.json", R"({"roots": [{"name": "Target"}]})"},
      {"PistolStats.asset.json", R"({"type": "WeaponStats", "fields": {"damage": 9}})"},
      {"Zombie.skin.txt", "green"},
      {"table.json", R"({"a": 1})"},
      {".hidden", "not part of it"},
  });
  std::vector<std::string> errors;
  auto builder = tools::BundleFromFolder(folder, "demo.bundle", errors);
  ASSERT_TRUE(builder) << (errors.empty() ? "" : errors[0]);
  auto bundle = AssetBundle::LoadFromFile(Save(*builder, "demo.bundle"));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->bundleName(), "demo.bundle");
  // The expected order is by character code, which puts capitals before small letters, so "table"
  // comes last.
  EXPECT_EQ(bundle->GetAllAssetNames(),
            (std::vector<std::string>{"Pistol", "PistolStats", "Range", "Zombie.skin", "table"}));
  EXPECT_TRUE(bundle->LoadAsset<GameObject>("Pistol"));
  EXPECT_EQ(bundle->LoadAsset<WeaponStats>("PistolStats")->damage, 9);
  EXPECT_TRUE(bundle->LoadAsset<engine::SceneAsset>("Range"));
  EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("Zombie.skin")->text(), "green");
  EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("table")->text(), R"({"a": 1})");
}

TEST_F(BundleToolTest, EveryFaultyFileIsNamedAndNoBundleIsMade) {
  fs::path folder = Folder({
      {"model.fbx", "binary"},
      {"Broken.template.json", "{not json"},
      {"Odd.template.json", R"({"layer": 99})"},
      {"Stats.asset.json", R"({"fields": {}})"},
      {"fine.txt", "ok"},
      {"Deep.template.json",
       R"({"components": [{"type": "Spinner", "fields": )" + contenttest::NestedText(300000) + "}]}"},
  });
  // Even an empty subfolder counts as a fault, because a content folder may hold only files.
  fs::create_directories(folder / "nested");
  std::vector<std::string> errors;
  EXPECT_FALSE(tools::BundleFromFolder(folder, "demo.bundle", errors));
  // Searches all messages for a piece of text, so the checks do not depend on the order in which
  // the folder is read.
  auto has = [&](const std::string& text) {
    return std::any_of(errors.begin(), errors.end(),
                       [&](const std::string& e) { return e.find(text) != std::string::npos; });
  };
  // Five faulty files and the subfolder make six, and fine.txt adds none. The exact count also
  // shows that one fault does not stop the scan and that none is reported twice.
  EXPECT_EQ(errors.size(), 6u);
  EXPECT_TRUE(has("model.fbx: unknown kind of file"));
  EXPECT_TRUE(has("Broken.template.json: not valid JSON"));
  // The first "Odd" is part of the file name; the second is the object, which has no name of its
  // own and goes by the asset's.
  EXPECT_TRUE(has("Odd.template.json: Odd: \"layer\" must be an integer from 0 to 31"));
  EXPECT_TRUE(has("Stats.asset.json: a data asset needs a \"type\" name"));
  EXPECT_TRUE(has("Deep.template.json: nests deeper than 256 levels"));
  EXPECT_TRUE(has("nested: not a file"));
}

// The local mirror serves committed bundles; they must be what their folders make today.
TEST_F(BundleToolTest, CommittedMirrorBundlesMatchTheirContentFolders) {
  const fs::path assets = TARNBY_TEST_ASSETS;
  int checked = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(assets / "content")) {
    if (!entry.is_directory()) continue;
    // The name is both the mirror's file name and the name stored in the bundle, so a folder
    // "demo" must match "demo.bundle" in both respects.
    std::string name = entry.path().filename().string() + ".bundle";
    std::vector<std::string> errors;
    auto builder = tools::BundleFromFolder(entry.path(), name, errors);
    // A folder that cannot be built ends the test here, while a mere mismatch below lets the
    // remaining folders be checked too.
    ASSERT_TRUE(builder) << name << ": " << (errors.empty() ? "" : errors[0]);
    // This holds only while the same folder always gives the same bytes, so the output must not
    // depend on the order in which the filesystem lists files.
    EXPECT_EQ(builder->ToBytes(), ReadAll(assets / "mirror" / "content" / name))
        << name << " is out of date: build the target content_bundles and commit the result";
    ++checked;
  }
  // Without this, an empty content folder would let the test pass with nothing compared.
  EXPECT_GT(checked, 0);
}

}  // namespace
