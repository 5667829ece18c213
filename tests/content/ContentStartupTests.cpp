// The content manager's start-up: login, the content list of the platform, the preferred
// mirror, and the progress queries that screens poll.

#include <gtest/gtest.h>

#include "platform/core/Application.h"

#include "config/ConfigController.h"
#include "content/DLCManagerInitializer.h"
#include "content/DLCManagerSingleton.h"
#include "content/MapsConfig.h"
#include "foundations/Localization.h"
#include "seams/OneButtonDialog.h"
#include "tests/content/ContentFixture.h"

using engine::LogType;
using tools::MirrorMode;

namespace contenttest {
namespace {

// Tests here let DLCManagerInitializer fetch the list and initialise the manager, where the
// fixture's Manager() helper would call Init directly with a ready list.
class StartupTest : public ContentTest {
 protected:
  // The content objects as the first scene holds them.
  DLCManager* PlaceManager() {
    engine::GameObject* go = engine::GameObject::Create("DLC");
    auto* manager = go->AddComponent<DLCManager>();
    // Set before the initializer is added, so the manager already reads the test's time when its
    // list arrives. The lambda captures the fixture, so it may only be called while the fixture
    // lives.
    manager->Stopwatch = [this] { return stopwatch; };
    go->AddComponent<DLCManagerInitializer>();
    return manager;
  }
  // Serialises the same DLCConfig type that Init takes, so the field names in the served document
  // cannot drift from the ones the manager knows.
  std::string ListJson(const std::vector<DLCManager::DLCListItem>& items) {
    return engine::JsonUtility::ToJson(DLCManager::DLCConfig{.DLCList = items});
  }
};

TEST_F(StartupTest, TheListIsLoadedAfterLoginAndTheMirrorThatServedItIsPreferred) {
  AddMirror();
  std::string bytes = Bytes("base", 2000);
  // The bundle is already on disk with the listed hash, so it becomes current without a download,
  // and the request counts below measure the list alone.
  Write(BundleFile("LVL_BASE"), bytes);
  // Listed first, ahead of the mirror's own address, so that the swapped order checked later can
  // only come from the preference step.
  std::string elsewhere = "https://cdn.example.com/bundles/LVL_BASE";
  WriteConfig(0, "DLCList[Android].json",
              ListJson({Item("LVL_BASE", {elsewhere, mirrors[0]->baseUrl() + "bundles/LVL_BASE"}, Md5Of(bytes))}));
  auto* login = engine::GameObject::Create("PlayerDataController")->AddComponent<PendingLogin>();
  // Called after AddMirror, because StartConfigs registers only the mirrors that exist at that
  // moment.
  HTTPConfigsController* loader = StartConfigs();
  ASSERT_TRUE(WaitFor([&] { return loader->IsReady(); }));
  ASSERT_EQ(PlayerDataController::Instanse(), login);
  DLCManager* manager = PlaceManager();
  EXPECT_EQ(DLCManagerSingleton::Instanse(), manager);

  // Taken once the loader is ready, so its own requests are already in the baseline.
  int asked = mirrors[0]->requestCount();
  StepFrames(10, 0.f);  // frames enough to start a request that must not come, and its end
  StepUntilWorkersIdle();
  EXPECT_EQ(mirrors[0]->requestCount(), asked);  // nothing before the login
  // Before the list is loaded a name yields 0. Once it is loaded, an unknown name would count as
  // 100, so a screen polling this early is not told that the content is there.
  EXPECT_EQ(manager->GetDownloadedProgressDLC({"LVL_BASE"}, true, false), 0);
  EXPECT_FALSE(manager->TrySetActiveDLC({"LVL_BASE"}, nullptr));

  login->LogIn();
  ASSERT_TRUE(WaitFor([&] { return manager->Initialized(); }));
  // The one extra request is the content list; the bundle's matching hash makes fetching it
  // unnecessary.
  EXPECT_EQ(mirrors[0]->requestCount(), asked + 1);
  auto* initializer = manager->GetComponent<DLCManagerInitializer>();
  ASSERT_TRUE(initializer->Config.has_value());
  EXPECT_EQ(manager->Find("LVL_BASE")->Config.URL,
            (std::vector<std::string>{mirrors[0]->baseUrl() + "bundles/LVL_BASE", elsewhere}));
  EXPECT_TRUE(manager->Find("LVL_BASE")->Actual);
  EXPECT_EQ(manager->GetDownloadedProgressDLC({"LVL_BASE"}, true, false), 100);

  // A second initializer in a later scene does nothing.
  engine::GameObject* later = engine::GameObject::Create("later");
  later->AddComponent<DLCManager>();
  later->AddComponent<DLCManagerInitializer>();
  StepFrames(5, 0.f);
  EXPECT_FALSE(later->GetComponent<DLCManager>()->Initialized());
}

TEST_F(StartupTest, AFailedListLoadAsksBehindABoxAndTriesAgainAfterAPause) {
  tools::MirrorServer& mirror = AddMirror();
  WriteConfig(0, "DLCList[Android].json", ListJson({Item("a", {"https://cdn.example.com/a"}, Md5Of("a"))}));
  HTTPConfigsController* loader = StartConfigs();
  ASSERT_TRUE(WaitFor([&] { return loader->IsReady(); }));
  // Switched only after the loader is ready, so that the version document loads normally and the
  // content list is the first thing to meet malformed answers.
  mirror.SetMode(MirrorMode::Malformed);
  DLCManager* manager = PlaceManager();

  OneButtonDialog* box = nullptr;
  // The predicate stores what it finds, so box still points to the dialog after the wait ends.
  ASSERT_TRUE(WaitFor([&] { return (box = engine::FindObjectOfType<OneButtonDialog>()) != nullptr; }));
  EXPECT_EQ(box->Message(), DialogLocalization("DLCListDownloadError").Message);
  EXPECT_FALSE(manager->Initialized());
  mirror.SetMode(MirrorMode::Serve);
  // Read before the click, so a retry sent too early would show up as a difference.
  int asked = mirror.requestCount();
  box->ClickButton();
  // Pressed at once, the next try still waits out the first pause of 1 s.
  StepFrames(20, 0.f);
  EXPECT_EQ(mirror.requestCount(), asked);
  // WaitFor steps with a zero time delta, so the pause can only run out through an explicit step
  // of the engine's clock.
  Step(1.0f);
  ASSERT_TRUE(WaitFor([&] { return manager->Initialized(); }));
  EXPECT_EQ(mirror.requestCount(), asked + 1);
  EXPECT_EQ(manager->Entries().size(), 1u);
}

// What a local run reads from the mirror tree in the assets: the catalogue and the content list.
TEST_F(StartupTest, TheLocalMirrorsCatalogueAndContentListLoad) {
  // The program's own resources (the built-in texts) as a local run has them.
  engine::Application::SetDataPath(ASSETS_DIR);
  // AddMirror would serve an empty folder of the test, so this server is built by hand on the
  // assets tree. Keeping it in mirrors lets the fixture's destructor stop it.
  mirrors.push_back(
      std::make_unique<tools::MirrorServer>(tools::MirrorOptions{.root = fs::path(ASSETS_DIR) / "mirror"}));
  ASSERT_TRUE(mirrors.back()->Start());
  auto* loader = engine::GameObject::Create("Configs")->AddComponent<HTTPConfigsController>();
  // StartConfigs is not used here: it would write its version document into the test's temporary
  // folder, which this mirror does not serve.
  loader->ConfigsUrls = {mirrors.back()->baseUrl()};
  HTTPConfigsController::Instanse();
  engine::GameObject* holder = engine::GameObject::Create("Config");
  // The object is switched on only after both components are added, so activation finds MapsConfig
  // already beside ConfigController.
  holder->SetActive(false);
  holder->AddComponent<ConfigController>();
  auto* maps = holder->AddComponent<MapsConfig>();
  holder->SetActive(true);
  DLCManager* manager = PlaceManager();

  ASSERT_TRUE(WaitFor([&] { return ConfigController::AllConfigLoaded() && manager->Initialized(); }));
  EXPECT_EQ(maps->SystemScenes.LevelBase, "LVL_BASE");
  // Without this check an empty catalogue would pass the loop below without testing anything.
  EXPECT_FALSE(maps->GetAllMissionsEnumerator().empty());
  for (const MapsConfig::Mission* mission : maps->GetAllMissionsEnumerator()) {
    SCOPED_TRACE(mission->Scene);
    EXPECT_FALSE(mission->GameModes.empty());
    EXPECT_EQ(maps->DLCIsDownloadedProgress(mission->Scene), 100);
  }
  EXPECT_FALSE(HasLog(LogType::Error, "is not valid for MapsConfig"));
  // GetDownloadedProgressDLC answers 100 for a name missing from the list, but also logs "Not
  // found DLC ...". This broad match catches what the percentage alone would hide.
  EXPECT_FALSE(HasLog(LogType::Error, "DLC"));
  // The data path is application-wide state, and ContentTest's destructor puts back only the
  // persistent one.
  engine::Application::SetDataPath({});
}

TEST(ContentListSourceTest, OnlyHttpsOrThisMachineMayServeTheList) {
  struct Case {
    const char* mirror;
    bool trusted;
  };
  const Case cases[] = {
      {"https://configs.example.com/configs/", true},
      {"http://127.0.0.1:8080/configs/", true},
      {"http://localhost:8080/configs/", true},
      {"http://configs.example.com/configs/", false},
      {"http://10.0.0.2/configs/", false},
      {"", false},
      {"not an address", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mirror);
    EXPECT_EQ(DLCManagerInitializer::IsTrustedListSource(c.mirror), c.trusted);
  }
}

TEST(PreferredAddressTest, MatchingAddressesMoveToTheFrontUntilAFirstAddressAlreadyMatches) {
  const std::string mirror = "https://m1.example.com/configs/";
  using Urls = std::vector<std::string>;
  const std::vector<DLCManager::DLCListItem> items = {
      {.Name = "second", .URL = {"https://other/b", "https://third/b", mirror + "b"}},
      {.Name = "both", .URL = {"https://other/c", mirror + "c1", mirror + "c2"}},
      {.Name = "none", .URL = {"https://other/d", "https://third/d"}},
  };
  const std::vector<Urls> reordered = {
      {mirror + "b", "https://third/b", "https://other/b"},
      {mirror + "c2", "https://other/c", mirror + "c1"},  // the last match ends at the front
      {"https://other/d", "https://third/d"},
  };
  // Without a first address that matches, every item is reordered.
  DLCManager::DLCConfig config{.DLCList = items};
  DLCManagerInitializer::InitPrioritetURL(config, mirror);
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(config.DLCList[i].URL, reordered[i]) << i;
  // An item whose first address already matches ends the reordering: it and every later item
  // keep their order; the items before it were reordered.
  DLCManager::DLCConfig stopped{.DLCList = items};
  // Inserted at index 1, which moves "both" to index 2 and "none" to index 3; hence the shifted
  // indices in the comparisons below.
  stopped.DLCList.insert(stopped.DLCList.begin() + 1, {.Name = "first", .URL = {mirror + "a", "https://other/a"}});
  DLCManagerInitializer::InitPrioritetURL(stopped, mirror);
  EXPECT_EQ(stopped.DLCList[0].URL, reordered[0]);
  EXPECT_EQ(stopped.DLCList[1].URL, (Urls{mirror + "a", "https://other/a"}));
  // This is the item that proves the stop, since it holds matching addresses that would otherwise
  // have moved. "none" would stay the same either way.
  EXPECT_EQ(stopped.DLCList[2].URL, items[1].URL);
  EXPECT_EQ(stopped.DLCList[3].URL, items[2].URL);
}

// The progress of a set, from the entries' own state.
TEST_F(ContentTest, ProgressOfASetCountsKnownEntriesAndStartsMissingOnes) {
  std::string bytes = Bytes("here", 100);
  Write(BundleFile("here"), bytes);
  DLCManager* manager = Manager({.DLCList = {Item("here", {"https://cdn.example.com/here"}, Md5Of(bytes)),
                                             Item("half", {"https://cdn.example.com/half"}, Md5Of("x")),
                                             Item("broken", {"https://cdn.example.com/broken"}, Md5Of("y"))}});
  // Put as a download in progress leaves them.
  DLCManager::DLC* half = manager->Find("half");
  // With this flag set, a query that asks for missing bundles to be started leaves the entry
  // alone, so no request goes to its address.
  half->IsDownloading = true;
  half->DownloadProgressPercentage = 40;
  DLCManager::DLC* broken = manager->Find("broken");
  broken->IsDownloading = true;
  broken->DownloadProgressPercentage = 30;
  // An entry with an error turns the whole set's answer into -1, unless the caller ignores errors;
  // then its percentage counts like the others.
  broken->Error = "Cannot download file broken";

  struct Case {
    std::vector<std::string> names;
    bool ignoreError;
    int percent;
  };
  // The result is the average over known entries, rounded down: here and half give (100 + 40) / 2
  // = 70, and all three give (40 + 30 + 100) / 3 = 56. Unknown names enter neither the sum nor the
  // count, and a set with no known entry gives 100.
  const Case cases[] = {
      {{}, false, 100},
      {{"unknown", "other"}, false, 100},
      {{"here"}, false, 100},
      {{"here", "half"}, false, 70},
      {{"here", "unknown", "half"}, false, 70},
      {{"here", "broken"}, false, -1},
      {{"here", "broken"}, true, 65},
      {{"half", "broken", "here"}, true, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    EXPECT_EQ(manager->GetDownloadedProgressDLC(c.names, true, c.ignoreError), c.percent);
  }
  // Asked for in two cases and polled every frame, an unknown name is logged once.
  EXPECT_EQ(logs().Count(LogType::Error, "Not found DLC unknown"), 1);
  // Entries already downloading were not queued again.
  EXPECT_EQ(manager->CountDLCInQueue(), 0);
  EXPECT_FALSE(HasLog(LogType::Error, "File already downloaded"));
}

TEST_F(ContentTest, BeforeTheListHasLoadedEveryQueryAnswersNothing) {
  // Created directly, because the Manager() helper would run Init.
  auto* manager = engine::GameObject::Create("DLCManager")->AddComponent<DLCManager>();
  EXPECT_FALSE(manager->Initialized());
  EXPECT_EQ(manager->GetDownloadedProgressDLC({"any"}, true, false), 0);
  EXPECT_EQ(manager->CountDLCInQueue(), 0);
  EXPECT_FALSE(manager->IsDownloading());
  EXPECT_FALSE(manager->IsLowDownloadSpeed());
  EXPECT_EQ(manager->DownloadingProgress().Size, 0);
  // Even an empty set is refused, although its progress would read 100 once a list is loaded.
  EXPECT_FALSE(manager->TrySetActiveDLC({}, nullptr));
  engine::Task<bool> activation = manager->TrySetActiveDLCTask({}, nullptr);
  // No frame is stepped in between, so the task must come back already completed; Result() is read
  // only after that is established.
  ASSERT_TRUE(activation.IsCompleted());
  EXPECT_FALSE(activation.Result());
  EXPECT_EQ(manager->LoadAssetFromActiveDLC<engine::Object>("any", "asset"), nullptr);
}

}  // namespace
}  // namespace contenttest
