// Activation of exactly the set of bundles a scene needs, its progress, and assets out of
// active bundles.

#include <gtest/gtest.h>

#include "platform/content/AssetBundleBuilder.h"
#include "platform/core/TextAsset.h"
#include "tests/content/ContentFixture.h"

using engine::LogType;
using engine::TextAsset;

namespace contenttest {
namespace {

// Puts finished bundles on the device, so that most of these tests exercise activation without any
// download.
class ActivationTest : public ContentTest {
 protected:
  // A bundle named `name` on the device, current, holding the text asset "<name>.txt".
  DLCManager::DLCListItem OnDevice(const std::string& name, std::size_t textBytes = 100) {
    engine::AssetBundleBuilder builder(name);
    // The dots only add size, which sets the bundle's weight in the progress. TextOf cuts them off
    // again.
    EXPECT_TRUE(builder.AddText(name + ".txt", "text of " + name + std::string(textBytes, '.')));
    std::string bytes = builder.ToBytes();
    Write(BundleFile(name), bytes);
    // The hash is taken from the very bytes written, which is what makes the entry current.
    return Item(name, {"https://cdn.example.com/" + name}, Md5Of(bytes));
  }
  // Keeps the 8 characters of "text of " plus the bundle's name, so bundle "a" gives "text of a".
  // Loading through the manager can itself activate a current bundle, so this is not a pure query.
  std::string TextOf(DLCManager* manager, const std::string& bundle) {
    auto* text = manager->LoadAssetFromActiveDLC<TextAsset>(bundle, bundle + ".txt");
    return text == nullptr ? std::string("<none>") : text->text().substr(0, 8 + bundle.size());
  }
  // The names come in the order of the manager's list, not in the order in which bundles were
  // activated.
  static std::vector<std::string> ActiveNames(DLCManager* manager) {
    std::vector<std::string> names;
    for (const auto& dlc : manager->Entries()) {
      if (dlc->Active) names.push_back(dlc->Config.Name);
    }
    return names;
  }
  // Runs an activation with a progress callback to its end; the engine's clock moves 1 s at a
  // time, the pace of the reports.
  bool Activate(DLCManager* manager, std::vector<std::string> names, std::vector<float>* reports = nullptr) {
    engine::Task<bool> activation = manager->TrySetActiveDLCTask(std::move(names), [reports](float value) {
      if (reports != nullptr) reports->push_back(value);
    });
    // Each round lets the workers finish before the clock moves, and the limit of 30 rounds turns
    // a stuck activation into a failed expectation instead of a hang.
    for (int i = 0; i < 30 && !activation.IsCompleted(); ++i) {
      StepUntilWorkersIdle();
      if (!activation.IsCompleted()) Step(1.f);
    }
    EXPECT_TRUE(activation.IsCompleted());
    // Result() is read only from a completed task; one that ran out of rounds counts as a failure.
    return activation.IsCompleted() && activation.Result();
  }
};

TEST_F(ActivationTest, ExactlyTheWantedSetIsActiveAndAnActiveBundleIsNotReloaded) {
  DLCManager* manager = Manager({.DLCList = {OnDevice("a"), OnDevice("b"), OnDevice("c")}});
  std::vector<float> reports;
  ASSERT_TRUE(Activate(manager, {"a", "b"}, &reports));
  EXPECT_EQ(ActiveNames(manager), (std::vector<std::string>{"a", "b"}));
  EXPECT_FLOAT_EQ(manager->ActivatedDLCProgressValue, 1.f);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), 0.f);
  EXPECT_FLOAT_EQ(reports.back(), 1.f);
  EXPECT_EQ(TextOf(manager, "a"), "text of a");
  // The reference is used to see the asset die: it must turn empty once the bundle of a is
  // released.
  engine::Ref<TextAsset> assetOfA(manager->LoadAssetFromActiveDLC<TextAsset>("a", "a.txt"));
  // Holding the old bundle keeps its address from being reused, so equal pointers later prove that
  // b was not loaded again.
  std::shared_ptr<engine::AssetBundle> bundleOfB = manager->Find("b")->AssetBundle;

  reports.clear();
  ASSERT_TRUE(Activate(manager, {"b", "c"}, &reports));
  EXPECT_EQ(ActiveNames(manager), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(manager->Find("b")->AssetBundle, bundleOfB);  // kept as it was
  EXPECT_EQ(manager->Find("a")->AssetBundle, nullptr);
  EXPECT_FALSE(assetOfA);                                    // released with its bundle
  EXPECT_FLOAT_EQ(manager->ActivatedDLCProgressValue, 1.f);  // c alone carried the whole bar
  // Counts the bundles loaded in the whole engine, so a copy of a left behind would show even
  // though its entry looks inactive.
  EXPECT_EQ(engine::AssetBundle::GetAllLoadedAssetBundles().size(), 2u);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(ActivationTest, ProgressIsReportedOnceASecondOfTheEnginesClock) {
  DLCManager* manager = Manager({.DLCList = {OnDevice("big", 30000), OnDevice("small", 10000)}});
  std::vector<float> reports;
  engine::Task<bool> activation =
      manager->TrySetActiveDLCTask({"big", "small"}, [&](float value) { reports.push_back(value); });
  // The first report of 0 is made inside the call, before any frame.
  EXPECT_EQ(reports, std::vector<float>{0.f});
  // Both bundles load while the clock stands still; the next report waits for its second.
  ASSERT_TRUE(WaitFor([&] { return ActiveNames(manager).size() == 2; }));
  StepFrames(10, 0.f);
  EXPECT_EQ(reports, std::vector<float>{0.f});
  EXPECT_FALSE(activation.IsCompleted());
  // The manager's own value already stands at 1 while the callback has only heard 0: only the
  // reports are held to the one-second pace.
  EXPECT_FLOAT_EQ(manager->ActivatedDLCProgressValue, 1.f);
  Step(1.f);
  ASSERT_TRUE(WaitFor([&] { return activation.IsCompleted(); }));
  EXPECT_TRUE(activation.Result());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FLOAT_EQ(reports[1], 1.f);
}

// Bundles fill the bar by bytes, not by count: 30 MB and 10 MB give 30/40 = 0.75 and 10/40 = 0.25.
TEST(SizePartsTest, EachBundleWeighsItsShareOfTheTotalSize) {
  struct Case {
    std::vector<std::int64_t> sizes;
    std::vector<float> parts;
  };
  const std::int64_t MB = 1'000'000;
  const Case cases[] = {
      {{30 * MB, 10 * MB}, {0.75f, 0.25f}},
      {{3'000'000'000, 1'000'000'000}, {0.75f, 0.25f}},  // past 32 bits
      {{5, 0}, {1.f, 0.f}},
      {{0, 0}, {0.5f, 0.5f}},  // nothing to divide by: equal shares
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sizes));
    std::vector<float> parts = DLCManager::SizeParts(c.sizes);
    ASSERT_EQ(parts.size(), c.parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_FLOAT_EQ(parts[i], c.parts[i]);
  }
}

// With nothing to load there is only the opening report of 0 and no closing 1, so a caller must
// take completion from the task, not from the progress.
TEST_F(ActivationTest, AnEmptySetReleasesEverythingAndCompletesWithOneReport) {
  DLCManager* manager = Manager({.DLCList = {OnDevice("a"), OnDevice("b")}});
  ASSERT_TRUE(Activate(manager, {"a", "b"}));
  std::vector<float> reports;
  engine::Task<bool> activation = manager->TrySetActiveDLCTask({}, [&](float value) { reports.push_back(value); });
  ASSERT_TRUE(WaitFor([&] { return activation.IsCompleted(); }));
  EXPECT_TRUE(activation.Result());
  EXPECT_EQ(reports, std::vector<float>{0.f});
  EXPECT_TRUE(ActiveNames(manager).empty());
  EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(ActivationTest, ASetWithAMissingBundleIsRefusedAtOnceAndQueuesIt) {
  AddMirror(400'000);
  std::string bytes = Bytes("later", 200'000);
  DLCManager* manager = Manager({.DLCList = {OnDevice("a"), Item("later", {Serve(0, "later", bytes)}, Md5Of(bytes))}});
  ASSERT_TRUE(Activate(manager, {"a"}));
  engine::Task<bool> refused = manager->TrySetActiveDLCTask({"a", "later"}, nullptr);
  // The refusal is known before any frame runs. All wanted bundles are checked before anything is
  // unloaded, so a stays active while the missing one starts to download.
  ASSERT_TRUE(refused.IsCompleted());
  EXPECT_FALSE(refused.Result());
  EXPECT_EQ(ActiveNames(manager), (std::vector<std::string>{"a"}));  // nothing unloaded
  EXPECT_TRUE(manager->Find("later")->IsDownloading);
  // Asking again while the download runs is refused too and must not start a second one, which the
  // single request counted at the end confirms.
  EXPECT_FALSE(manager->TrySetActiveDLC({"later"}, nullptr));
  ASSERT_TRUE(WaitFor([&] { return manager->Find("later")->Actual; }));
  EXPECT_EQ(mirrors[0]->requestCount(), 1);
}

TEST_F(ActivationTest, ABundleThatFailsToLoadStaysInactiveAndTheActivationFails) {
  // A file that matches the list's hash but is no bundle.
  std::string junk = Bytes("junk", 500);
  // The matching hash makes the entry current, so the activation is accepted and fails only when
  // the file is opened as a bundle.
  Write(BundleFile("junk"), junk);
  DLCManager* manager =
      Manager({.DLCList = {OnDevice("a"), Item("junk", {"https://cdn.example.com/junk"}, Md5Of(junk))}});
  ASSERT_TRUE(manager->Find("junk")->Actual);
  // An optional tells a callback that has not run yet from one that reported false.
  std::optional<bool> completed;
  // The returned true means only that the activation was accepted; its outcome comes through the
  // callback. The good bundle stays active even though the set as a whole fails.
  ASSERT_TRUE(manager->TrySetActiveDLC({"a", "junk"}, [&](bool loaded) { completed = loaded; }));
  ASSERT_TRUE(WaitFor([&] { return completed.has_value(); }));
  EXPECT_FALSE(*completed);
  EXPECT_EQ(ActiveNames(manager), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(HasLog(LogType::Error, "DLC junk could not be loaded"));
  EXPECT_EQ(manager->LoadAssetFromActiveDLC<TextAsset>("junk", "junk.txt"), nullptr);
  EXPECT_FALSE(manager->Find("junk")->Active);
}

TEST_F(ActivationTest, AssetsComeFromActiveBundlesAndABundleIsLoadedOnDemand) {
  std::string outdated = "not what the list says";
  // The file's bytes do not match the hash listed for it, so the entry exists on the device but is
  // not current.
  Write(BundleFile("old"), outdated);
  DLCManager* manager = Manager({.DLCList = {OnDevice("a"), OnDevice("b"), OnDevice("skin.skin"),
                                             Item("old", {"https://cdn.example.com/old"}, Md5Of("other"))}});
  ASSERT_TRUE(Activate(manager, {"b", "a"}));
  // List order, not the order asked for.
  std::vector<std::string> texts;
  for (TextAsset* text : manager->LoadAllAssetsFromActiveDLC<TextAsset>()) texts.push_back(text->name());
  EXPECT_EQ(texts, (std::vector<std::string>{"a.txt", "b.txt"}));

  // A current bundle that is not active is loaded on demand, and released by the next activation.
  EXPECT_EQ(TextOf(manager, "skin.skin"), "text of skin.skin");
  EXPECT_TRUE(manager->Find("skin.skin")->Active);
  EXPECT_EQ(manager->LoadAssetFromActiveDLC<TextAsset>("skin.skin", "no such asset"), nullptr);
  EXPECT_EQ(manager->LoadAssetFromActiveDLC<TextAsset>("not listed", "a.txt"), nullptr);
  // An outdated file is never opened.
  EXPECT_EQ(manager->LoadAssetFromActiveDLC<TextAsset>("old", "old.txt"), nullptr);
  EXPECT_TRUE(HasLog(LogType::Error, "DLC old is not downloaded"));
  // The new set names only a, so b and the bundle loaded on demand must both be released.
  ASSERT_TRUE(Activate(manager, {"a"}));
  EXPECT_EQ(ActiveNames(manager), (std::vector<std::string>{"a"}));
}

TEST_F(ActivationTest, ASecondActivationWaitsForTheFirst) {
  DLCManager* manager = Manager({.DLCList = {OnDevice("a"), OnDevice("b")}});
  std::vector<std::string> finished;
  // Both calls are made before any frame runs, so the second arrives while the first is
  // unfinished. It is accepted and queued: a completes first, then b replaces it.
  ASSERT_TRUE(manager->TrySetActiveDLC({"a"}, [&](bool loaded) { finished.push_back(loaded ? "a" : "a failed"); }));
  ASSERT_TRUE(manager->TrySetActiveDLC({"b"}, [&](bool loaded) { finished.push_back(loaded ? "b" : "b failed"); }));
  ASSERT_TRUE(WaitFor([&] { return finished.size() == 2; }));
  EXPECT_EQ(finished, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ActiveNames(manager), (std::vector<std::string>{"b"}));
  EXPECT_EQ(engine::AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(ActivationTest, AnActivationWhoseManagerGoesAwayStillCompletes) {
  DLCManager* manager = Manager({.DLCList = {OnDevice("a")}});
  engine::Task<bool> activation = manager->TrySetActiveDLCTask({"a"}, [](float) {});
  engine::Destroy(manager->gameObject());
  // The first frame lets the requested destruction take place, and the next moves the clock past
  // the one-second report pause. A caller waiting on the task must then get false rather than wait
  // forever.
  Step(0.f);
  Step(1.f);
  ASSERT_TRUE(WaitFor([&] { return activation.IsCompleted(); }));
  EXPECT_FALSE(activation.Result());
}

}  // namespace
}  // namespace contenttest
