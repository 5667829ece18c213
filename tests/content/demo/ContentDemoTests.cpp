/*
 * Drives the demo scene from a click on a view's button to weapons standing in the scene, with the
 * bundles coming from the test's mirror. Open publishes a list, registers and loads the scene, and
 * waits until the controller has made one view per listed bundle; the tests then click and step
 * frames until the expected number of weapons is alive. The view's text, the log and the mirror's
 * request count show which way a load went. A bundle given without speeds is listed but not
 * served, which is how the failing and the already stored cases are set up.
 */
#include <gtest/gtest.h>

#include "content/demo/ContentDemoScene.h"
#include "content/demo/DLCControllerExample.h"
#include "content/demo/DLCLoaderViewController.h"
#include "content/demo/Weapon.h"
#include "platform/core/Scene.h"
#include "tests/support/content/DLCFixture.h"

using engine::GameObject;
using engine::LogType;
namespace fs = std::filesystem;

namespace {

// The demo scene against the test's mirror, its views made from the served list.
class ContentDemoTest : public dlctest::DLCTest {
 protected:
  // Open registers the scene in static state that outlasts the test's own objects, so it is
  // cleared here for the next test.
  ~ContentDemoTest() override { engine::SceneManager::ClearRegisteredScenes(); }

  // Serves the given bundles (those with speeds) and lists every name, then opens the scene.
  void Open(const std::vector<std::pair<std::string, std::vector<int>>>& bundles) {
    std::string list;
    for (const auto& [file, speeds] : bundles) {
      if (!speeds.empty()) Serve("bundles/" + file, WeaponsBundle(file, speeds));
      list += ListLine(file, 1);
    }
    ServeList(list);
    // The scene is loaded by name, so it has to be registered first, with the address of the list
    // it will read.
    ContentDemoScene::Register(ListUrl(), "Weapons");
    engine::SceneManager::LoadScene(ContentDemoScene::kName);
    Step();
    controller = engine::FindObjectOfType<DLCControllerExample>();
    ASSERT_TRUE(controller);
    // The views appear only once the list has arrived through a worker, so their number is the
    // sign that the scene is ready for use.
    ASSERT_TRUE(StepUntilWorkersFinish([&] { return controller->views().size() == bundles.size(); }));
    Step();  // the views' Start binds their buttons
  }
  DLCLoaderViewController& View(std::size_t i) { return *controller->views().at(i); }
  static std::string Info(DLCLoaderViewController& view) { return view.info->text; }
  std::size_t LiveWeapons() const { return engine::FindObjectsOfType<Weapon>().size(); }

  DLCControllerExample* controller = nullptr;
};

TEST_F(ContentDemoTest, OneViewPerBundleSideBySideAndTheDonorHidden) {
  Open({{"a.bundle", {1}}, {"b.bundle", {1}}, {"c.bundle", {1}}});
  // The views are 620 apart: 310, 310 + 620 = 930, and 930 + 620 = 1550.
  const float xs[] = {310.f, 930.f, 1550.f};
  for (std::size_t i = 0; i < 3; ++i) {
    DLCLoaderViewController& view = View(i);
    EXPECT_FLOAT_EQ(view.transform()->position().x, xs[i]);
    EXPECT_FLOAT_EQ(view.transform()->position().y, 800.f);
    EXPECT_EQ(view.transform()->parent()->gameObject()->name(), "Canvas");
    EXPECT_EQ(view.currentLoader()->fileName(), std::string(1, static_cast<char>('a' + i)) + ".bundle");
    EXPECT_TRUE(view.gameObject()->activeInHierarchy());
    EXPECT_NE(view.loadButton.get(), controller->donor->loadButton.get());  // each view its own controls
  }
  // The donor is hidden, yet the views made from it were active above, so making a view has to
  // switch it on.
  EXPECT_FALSE(controller->donor->gameObject()->activeSelf());
}

TEST_F(ContentDemoTest, ALoadShowsItsStepsThenPlacesTheBundlesWeaponsThatTurn) {
  Open({{"pistols.bundle", {3, 5}}});
  DLCLoaderViewController& view = View(0);
  view.loadButton->Click();
  EXPECT_EQ(view.title->text, "pistols.bundle");
  // No frame is stepped between the click and these checks, so the title and the text must be set
  // inside the click itself.
  EXPECT_EQ(Info(view), "Loading...");
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return LiveWeapons() == 2; }));
  EXPECT_EQ(Info(view), "Load complete");
  EXPECT_FLOAT_EQ(view.progress->fillAmount, 1.f);
  EXPECT_FALSE(view.gameObject()->activeSelf());
  EXPECT_TRUE(HasLog(LogType::Log, "in \"pistols.bundle\" wpns cnt 2"));
  EXPECT_TRUE(HasLog(LogType::Log, "Reset"));

  std::vector<Weapon*> weapons = engine::FindObjectsOfType<Weapon>();
  for (Weapon* weapon : weapons) {
    engine::Vector3 at = weapon->transform()->position();
    EXPECT_GE(at.x, -0.3f);
    EXPECT_LE(at.x, 0.3f);
    EXPECT_EQ(at.y, 0.f);
    EXPECT_EQ(weapon->transform()->parent(), nullptr);
  }
  // Per frame, not per second: three frames of any length turn by three times the speed.
  Weapon* slow = weapons[0]->speed == 3 ? weapons[0] : weapons[1];
  float before = slow->transform()->eulerAngles().y;
  Step(0.5f);
  Step(0.01f);
  Step(0.2f);
  // Three frames at speed 3 give 9 degrees. Turning by time would give 3 * 0.71 = 2.13 for the
  // same 0.71 seconds, so the uneven steps tell the two rules apart.
  EXPECT_NEAR(slow->transform()->eulerAngles().y, before + 9.f, 1e-3f);
}

TEST_F(ContentDemoTest, ASecondClickWhileALoadRunsDoesNothing) {
  Open({{"pistols.bundle", {1}}});
  DLCLoaderViewController& view = View(0);
  view.loadButton->Click();
  EXPECT_TRUE(view.inProgress());
  view.loadButton->Click();
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return LiveWeapons() == 1; }));
  EXPECT_EQ(logs().Count(LogType::Log, "Start loading: \"pistols.bundle\""), 1);
  EXPECT_FALSE(HasLog(LogType::Warning, "Already loading"));  // the view itself refused it
}

TEST_F(ContentDemoTest, AFailedDownloadSaysSoAndTheNextClickTriesAgain) {
  Open({{"pistols.bundle", {}}});  // listed, not served
  DLCLoaderViewController& view = View(0);
  view.loadButton->Click();
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return Info(view) == "Load failed"; }));
  EXPECT_FALSE(view.inProgress());
  EXPECT_TRUE(view.isFree());
  // The view keeps its loader after a failure, so the second click can start again without
  // anything being bound anew.
  EXPECT_TRUE(view.currentLoader());  // still bound
  EXPECT_TRUE(view.gameObject()->activeSelf());

  Serve("bundles/pistols.bundle", WeaponsBundle("pistols.bundle", {2}));
  view.loadButton->Click();
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return LiveWeapons() == 1; }));
  EXPECT_EQ(Info(view), "Load complete");
}

TEST_F(ContentDemoTest, BundlesLoadedTogetherAreEachPlacedOnce) {
  Open({{"pistols.bundle", {1, 2}}, {"rifles.bundle", {3}}});
  View(0).loadButton->Click();
  View(1).loadButton->Click();
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return LiveWeapons() == 3; }));
  // The extra frames would reveal weapons placed a second time, for instance when one bundle's
  // completion also places the other's. The log count is 2 because the line is written per bundle,
  // not per weapon.
  StepFrames(10);
  EXPECT_EQ(LiveWeapons(), 3u);
  EXPECT_EQ(logs().Count(LogType::Log, "wpns cnt"), 2);
}

TEST_F(ContentDemoTest, ABundleAlreadyStoredCompletesInTheClickAndLeavesTheViewFree) {
  // The file and its version are stored before the scene opens. The version must equal the 1 that
  // Open writes into the list, or the bundle would not count as already stored.
  Write(SetFolder() / "pistols.bundle", WeaponsBundle("pistols.bundle", {4}));
  DLC::DLCSystem::SetFileVersion("pistols.bundle", 1);
  Open({{"pistols.bundle", {}}});
  DLCLoaderViewController& view = View(0);
  // The count is taken after Open, since fetching the list costs requests of its own.
  int requests = mirror->requestCount();
  view.loadButton->Click();
  EXPECT_EQ(Info(view), "Load complete");
  EXPECT_FALSE(view.gameObject()->activeSelf());
  EXPECT_FALSE(view.inProgress());
  // The view finishes within the click, but the weapons still take frames to appear.
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return LiveWeapons() == 1; }));
  EXPECT_EQ(mirror->requestCount(), requests);
}

TEST_F(ContentDemoTest, AControllerWithoutAWeaponsSetSaysSo) {
  // This controller is made outside the demo scene, so nothing hands it a weapons set.
  auto* other = GameObject::Create("Controller")->AddComponent<DLCControllerExample>();
  (void)other;
  ASSERT_TRUE(StepUntil([&] { return HasLog(LogType::Error, "no weapons set"); }, 120));
}

}  // namespace
