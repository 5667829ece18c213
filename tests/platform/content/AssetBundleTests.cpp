/*
 * Runs asset bundles inside an engine: a test saves a bundle to a file, loads it at once or over
 * frames, asks for assets by name and type, and unloads it. Loaded bundles stand in a shared list,
 * and the name inside a bundle can be taken only once at a time. Unload(true) destroys the objects
 * made from a bundle, while Unload(false) leaves them for UnloadUnusedAssets to collect when
 * nothing refers to them. Ref handles show whether an object still lives, and g_destroyed counts
 * destructions from the point where a test sets it to 0.
 */
#include <memory>

#include <gtest/gtest.h>

#include "platform/content/AssetBundle.h"
#include "platform/content/SceneAsset.h"
#include "platform/core/TextAsset.h"
#include "tests/platform/content/BundleFixture.h"

using contenttest::g_destroyed;
using contenttest::Spinner;
using contenttest::Weapons;
using contenttest::WeaponStats;
using engine::AssetBundle;
using engine::GameObject;
using engine::LogType;
using engine::Ref;
using engine::TextAsset;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class AssetBundleTest : public contenttest::BundleTest {};

TEST_F(AssetBundleTest, LoadedBundleAnswersByNameAndTypeWithOneObjectPerAsset) {
  auto bundle = AssetBundle::LoadFromFile(Save(Weapons(), "w.bundle"));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->bundleName(), "weapons.bundle");
  EXPECT_TRUE(bundle->isLoaded());
  EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"readme", "PistolStats", "Pistol", "Range"}));
  EXPECT_TRUE(bundle->Contains("Pistol"));
  EXPECT_FALSE(bundle->Contains("Rifle"));
  // Compares shared pointers, so the list must hold this very bundle and not an equal one.
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles(), std::vector<std::shared_ptr<AssetBundle>>{bundle});

  TextAsset* readme = bundle->LoadAsset<TextAsset>("readme");
  ASSERT_TRUE(readme);
  EXPECT_EQ(readme->text(), "Two guns.");
  EXPECT_EQ(readme->name(), "readme");
  // A second request must return the same object, not a new one with equal text.
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("readme"), readme);
  WeaponStats* stats = bundle->LoadAsset<WeaponStats>("PistolStats");
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->damage, 12);
  EXPECT_FLOAT_EQ(stats->range, 30.5f);

  EXPECT_EQ(bundle->LoadAsset<GameObject>("readme"), nullptr);  // another type
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("Rifle"), nullptr);    // absent: no log line
  // Of the four assets only the template answers to GameObject; the scene is asked for by its own
  // type below.
  std::vector<GameObject*> templates = bundle->LoadAllAssets<GameObject>();
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0]->name(), "Pistol");
  EXPECT_TRUE(templates[0]->isTemplate());
  EXPECT_EQ(bundle->LoadAllAssets<engine::SceneAsset>().size(), 1u);
  // Asking for the wrong type or an absent name is an ordinary question with the answer null, so
  // no error may have been logged so far.
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(AssetBundleTest, ABundleNameLoadsOnceUntilUnloaded) {
  auto first = AssetBundle::LoadFromFile(Save(Weapons(), "a.bundle"));
  ASSERT_TRUE(first);
  // Another file with the same bundle name inside. The refusal goes by that name, not by the path.
  EXPECT_EQ(AssetBundle::LoadFromFile(Save(Weapons(), "b.bundle")), nullptr);
  EXPECT_TRUE(HasLog(LogType::Error, "a bundle named \"weapons.bundle\" is already loaded"));

  first->Unload(true);
  EXPECT_FALSE(first->isLoaded());
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  // The refused file is still on disk, and now that the name is free it loads.
  EXPECT_TRUE(AssetBundle::LoadFromFile(dir() / "b.bundle"));
}

TEST_F(AssetBundleTest, UnloadWithObjectsDestroysWhatWasLoadedFromIt) {
  auto bundle = AssetBundle::LoadFromFile(Save(Weapons(), "w.bundle"));
  ASSERT_TRUE(bundle);
  Ref<TextAsset> readme = bundle->LoadAsset<TextAsset>("readme");
  Ref<GameObject> pistol = bundle->LoadAsset<GameObject>("Pistol");
  GameObject* clone = engine::Instantiate(pistol.get());
  ASSERT_TRUE(readme && pistol && clone);
  // Set to 0 only after the loads and the clone, so that the count covers the unload alone.
  g_destroyed = 0;

  bundle->Unload(true);
  EXPECT_FALSE(readme);
  EXPECT_FALSE(pistol);
  EXPECT_EQ(g_destroyed, 1);  // the template's Marker; the clone's Marker is the clone's own
  EXPECT_TRUE(Ref<GameObject>(clone));
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("readme"), nullptr);
  EXPECT_TRUE(HasLog(LogType::Error, "Asset bundle \"weapons.bundle\" is unloaded: cannot load \"readme\""));
  bundle->Unload(true);  // again: nothing
}

TEST_F(AssetBundleTest, AssetsKeptByUnloadGoOnlyWhenNothingReferencesThem) {
  auto bundle = AssetBundle::LoadFromFile(Save(Weapons(), "w.bundle"));
  ASSERT_TRUE(bundle);
  Ref<WeaponStats> stats = bundle->LoadAsset<WeaponStats>("PistolStats");
  // Only the component is held, not its GameObject, so the template's survival depends on that
  // reference being traced back to its owner.
  Ref<Spinner> spinner = bundle->LoadAsset<GameObject>("Pistol")->GetComponent<Spinner>();
  g_destroyed = 0;
  // Closes the bundle but leaves its objects alive and readable.
  bundle->Unload(false);
  ASSERT_TRUE(stats && spinner);
  EXPECT_EQ(stats->damage, 12);

  AssetBundle::UnloadUnusedAssets();
  EXPECT_TRUE(stats && spinner);  // a component of a template counts as a reference to it
  EXPECT_EQ(g_destroyed, 0);

  // With both handles empty nothing refers to the two assets, and the next collection may take
  // them.
  stats.reset();
  spinner.reset();
  AssetBundle::UnloadUnusedAssets();
  EXPECT_EQ(g_destroyed, 2);  // the data asset and the template's Marker
}

TEST_F(AssetBundleTest, AsyncLoadReportsProgressOverFramesThenCompletesOnce) {
  auto request = AssetBundle::LoadFromFileAsync(Save(Weapons(), "w.bundle"));
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->isDone());  // never within the call
  EXPECT_EQ(request->assetBundle(), nullptr);
  int completions = 0;
  // Subscribing after the call misses nothing, because the request cannot be done before the first
  // step.
  request->completed += [&](engine::AssetBundleCreateRequest& r) {
    ++completions;
    EXPECT_TRUE(r.isDone());
  };
  float last = 0.f;
  bool monotonic = true;
  ASSERT_TRUE(StepUntilWorkersFinish([&] {
    // Sampled each time the condition is asked. Once progress has gone backwards the flag stays
    // false, whatever later samples say.
    monotonic = monotonic && request->progress() >= last;
    last = request->progress();
    return request->isDone();
  }));
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(request->progress(), 1.f);
  EXPECT_EQ(completions, 1);
  ASSERT_TRUE(request->assetBundle());
  EXPECT_EQ(request->assetBundle()->LoadAsset<TextAsset>("readme")->text(), "Two guns.");
  // Further frames would expose a completion that is raised again after the request is done.
  StepFrames(3);
  EXPECT_EQ(completions, 1);
}

TEST_F(AssetBundleTest, MissingCorruptOrHostileFilesEndLoadsWithNoBundleAndAReason) {
  const std::string text(4096, 'x');
  nlohmann::json sameRange = nlohmann::json::array();
  for (int i = 0; i < 1000; ++i)
    sameRange.push_back(contenttest::Entry("t" + std::to_string(i), "text", 0, text.size()));
  const std::string deepFields =
      R"({"components": [{"type": "Spinner", "fields": )" + contenttest::NestedText(300000) + "}]}";
  // Sparse: the loader must refuse it by its size, before reading it.
  std::filesystem::path huge = WriteBytes("huge.bundle", contenttest::OneAsset("text", text));
  // One byte over the limit, which the expected message gives as 285212688. The real content takes
  // up only the start of the file.
  std::filesystem::resize_file(huge, engine::bundlefile::kMaxFileBytes + 1);
  struct Case {
    const char* what;
    std::filesystem::path file;
    const char* reason;
  };
  // The corrupt row gives its length, 19, because the bytes contain zeros: 8 for the leading text,
  // 4 up to the last zero and 7 for the word after it. Built from the literal alone, the string
  // would end at the first zero.
  const Case cases[] = {
      {"missing", dir() / "absent.bundle", "the file does not exist"},
      {"folder", dir(), "not a regular file"},
      {"corrupt", WriteBytes("corrupt.bundle", std::string("TARNBNDL\x01\0\0\0garbage", 19)), "manifest length"},
      {"nested past the limit", WriteBytes("deep.bundle", contenttest::OneAsset("template", deepFields)),
       "asset \"a\": nests deeper than 256 levels"},
      {"many assets naming one range",
       WriteBytes("same.bundle", contenttest::Raw(contenttest::Manifest(sameRange, text.size()), text)), "overlap"},
      {"larger than a bundle may be", huge, "more than the 285212688 a bundle may be"},
  };
  for (const Case& c : cases) {
    logs().Clear();
    EXPECT_EQ(AssetBundle::LoadFromFile(c.file), nullptr) << c.what;
    EXPECT_TRUE(HasLog(LogType::Error, c.reason)) << c.what;

    // Cleared between the two ways of loading, so that the loading over frames has to log the
    // reason itself.
    logs().Clear();
    auto request = AssetBundle::LoadFromFileAsync(c.file);
    ASSERT_TRUE(StepUntilWorkersFinish([&] { return request->isDone(); })) << c.what;
    EXPECT_EQ(request->assetBundle(), nullptr) << c.what;
    // A failed request also ends at full progress, so code that waits for progress to reach 1 does
    // not wait forever.
    EXPECT_EQ(request->progress(), 1.f);
    EXPECT_TRUE(HasLog(LogType::Error, c.reason)) << c.what;
  }
  // None of the failed loads may leave an entry behind in the shared list.
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetBundleTest, AnAssetThatCannotBeMadeIsNoneWithItsReasonAndTheRestStillLoad) {
  // The builder accepts these descriptions, and the bundle loads as a whole. An unregistered type
  // or a field of the wrong type comes to light only when LoadAsset makes the object, and the
  // reason then names the asset or the type.
  engine::AssetBundleBuilder builder("odd.bundle");
  ASSERT_TRUE(builder.AddObjectTemplate("Ghost", {{"components", {{{"type", "Unregistered"}}}}}));
  ASSERT_TRUE(
      builder.AddObjectTemplate("Wrong", {{"components", {{{"type", "Spinner"}, {"fields", {{"speed", "fast"}}}}}}}));
  ASSERT_TRUE(builder.AddDataAsset("Stats", {{"type", "WeaponStats"}, {"fields", {{"damage", "lots"}}}}));
  ASSERT_TRUE(builder.AddText("ok", "fine"));
  auto bundle = AssetBundle::LoadFromFile(Save(builder, "odd.bundle"));
  ASSERT_TRUE(bundle);

  EXPECT_EQ(bundle->LoadAsset<GameObject>("Ghost"), nullptr);
  EXPECT_TRUE(HasLog(LogType::Error,
                     "Asset \"Ghost\" of bundle \"odd.bundle\" cannot be made: Ghost: component type \"Unregistered\" "
                     "is not registered"));
  EXPECT_EQ(bundle->LoadAsset<GameObject>("Wrong"), nullptr);
  EXPECT_TRUE(HasLog(LogType::Error, "fields of component \"Spinner\""));
  EXPECT_EQ(bundle->LoadAsset<WeaponStats>("Stats"), nullptr);
  EXPECT_TRUE(HasLog(LogType::Error, "fields of data asset \"WeaponStats\""));
  // Asked for last, to show that three failures have not spoiled the bundle for its good asset.
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("ok")->text(), "fine");
}

// Each engine starts with nothing loaded: its objects, and so its bundles, died with the last one.
TEST(AssetBundleEngineTest, ANewEngineFindsNoBundleOfTheLastOne) {
  // This test runs without the fixture, because it needs two engines one after the other, and so
  // registers the types itself.
  contenttest::RegisterTypes();
  // The process id keeps test processes that run at the same time from sharing a file.
  auto file = std::filesystem::temp_directory_path() / ("tarnby-engines-" + std::to_string(getpid()) + ".bundle");
  ASSERT_TRUE(contenttest::Weapons().Save(file));
  // Declared outside the block so that both outlive the first engine. Holding the shared pointer
  // keeps the bundle object readable but does not keep it loaded.
  std::shared_ptr<AssetBundle> old;
  Ref<TextAsset> readme;
  {
    engine::Engine first(std::make_unique<engine::ManualClock>());
    old = AssetBundle::LoadFromFile(file);
    ASSERT_TRUE(old);
    readme = old->LoadAsset<TextAsset>("readme");
  }
  engine::Engine second(std::make_unique<engine::ManualClock>());
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  EXPECT_FALSE(old->isLoaded());
  EXPECT_FALSE(readme);
  // The name is free again, although the old bundle was never unloaded by a call.
  EXPECT_TRUE(AssetBundle::LoadFromFile(file));
  std::filesystem::remove(file);
}

}  // namespace
