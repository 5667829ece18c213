// Quitting with content transfers in flight, and what the transfers of earlier runs left behind.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "analytics/PlayerStatistics.h"
#include "content/DLCManager.h"
#include "content/DLCSystem.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/io/Md5.h"
#include "platform/services/RecordingAnalyticsService.h"
#include "tests/content/ContentFixture.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"
#include "tests/support/content/DLCFixture.h"
#include "tools/mirror/MirrorServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Names = std::vector<std::string>;

// Every name in a folder, sorted; none when it is missing.
Names FilesIn(const fs::path& folder) {
  Names names;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(folder, error)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Exists(const fs::path& file) {
  std::error_code error;
  return fs::exists(file, error);
}

// A file left in a content folder, and whether a start leaves it there.
struct Leftover {
  const char* name;
  bool kept;
};

// A content manager and a bundle set of the test's own engine, which the test ends itself: the
// manager downloads from a mirror that sends a byte every tenth of a second (never slow enough
// for its client's one-second pause limit), the set takes its list from a quick mirror and its
// bundle from the slow one.
class ShutdownTest : public ::testing::Test {
 protected:
  // Far more than arrives while the test runs; a teardown that waits for the transfers instead
  // of ending them takes about this many tenths of a second.
  static constexpr std::size_t kBundleSize = 200;

  ShutdownTest() {
    _previousData = engine::Application::persistentDataPath();
    engine::Application::SetPersistentDataPath(_folder.path() / "data");
    engine::PlayerPrefs::ReloadForTests();
    _analytics = std::make_shared<engine::RecordingAnalyticsService>();
    engine::AnalyticsServices::Install(_analytics, _analytics);
    PlayerStatistics::ResetForTests();
    EXPECT_TRUE(_quick.Start());
    EXPECT_TRUE(_slow.Start());
    engine = std::make_unique<engine::Engine>(std::make_unique<engine::ManualClock>());
  }
  ~ShutdownTest() override {
    engine.reset();
    _quick.Stop();
    _slow.Stop();
    engine::AnalyticsServices::Install(nullptr, nullptr);
    engine::PlayerPrefs::ReloadForTests();
    engine::Application::SetPersistentDataPath(_previousData);
  }

  fs::path ContentFolder() const { return _folder.path() / "data" / "DLC"; }
  fs::path SetFolder() const { return _folder.path() / "data" / "Weapons"; }
  std::string Md5Of(const std::string& bytes) const {
    testsupport::WriteFile(_folder.path() / "hashed", bytes);
    return engine::Md5File(_folder.path() / "hashed").value_or("");
  }
  std::string Serve(const std::string& relative, const std::string& bytes, bool slow) {
    testsupport::WriteFile(_folder.path() / (slow ? "slow" : "quick") / relative, bytes);
    return (slow ? _slow : _quick).baseUrl() + relative;
  }

  // Steps frames with the clock still until `done`; false at the test's deadline.
  template <class Pred>
  bool StepUntil(Pred done) {
    while (!done() && !deadline.passed()) engine->Step();
    return done();
  }
  const testsupport::Deadline deadline;

  // A manager with one bundle on the slow mirror, initialised.
  DLCManager* PlaceManager() {
    std::string bytes(kBundleSize, 'b');
    std::string url = Serve("bundles/trickled", bytes, true);
    auto* manager = engine::GameObject::Create("DLCManager")->AddComponent<DLCManager>();
    manager->Stopwatch = [] { return 0.0; };  // the minimum-rate rule never judges
    engine::Task<void> init = manager->Init({.DLCList = {{.Name = "trickled", .URL = {url}, .Hash = Md5Of(bytes)}}});
    EXPECT_TRUE(StepUntil([&] { return init.IsCompleted(); }));
    return manager;
  }

  // A weapons set whose list names one bundle on the slow mirror, loaded.
  DLC::DLCSystem* PlaceSet() {
    std::string url = Serve("bundles/big.bundle", std::string(kBundleSize, 's'), true);
    engine::GameObject* go = engine::GameObject::Create("[Weapons]");
    go->SetActive(false);
    auto* set = go->AddComponent<DLC::DLCSystem>();
    set->assetBundlesListURL = Serve("weapons/list.txt", "big | 1 | " + url + "\n", false);
    set->assetBundlesFolderName = "Weapons";
    go->SetActive(true);
    bool loaded = false;
    set->assetBundlesListLoadComplete += [&] { loaded = true; };
    set->LoadAssetBundlesList();
    EXPECT_TRUE(StepUntil([&] { return loaded; }));
    set->assetBundlesListLoadComplete.Clear();
    return set;
  }

  std::unique_ptr<engine::Engine> engine;
  testsupport::LogCapture logs;

 private:
  testsupport::TempFolder _folder{"shutdown"};
  fs::path _previousData;
  std::shared_ptr<engine::RecordingAnalyticsService> _analytics;
  tools::MirrorServer _quick{tools::MirrorOptions{.root = _folder.path() / "quick"}};
  tools::MirrorServer _slow{tools::MirrorOptions{.root = _folder.path() / "slow", .bytesPerSecond = 1}};
};

// Ends the run the way the program's paths do.
struct QuitPath {
  const char* name;
  void (*end)(engine::Engine&);
  friend void PrintTo(const QuitPath& path, std::ostream* os) { *os << path.name; }
};

struct Quitter : engine::Component {
  void Update() override { engine::Application::Quit(0); }
};

class QuitPathTest : public ShutdownTest, public ::testing::WithParamInterface<QuitPath> {};

TEST_P(QuitPathTest, TransfersInFlightEndWithTheEngineAndLeaveNoStagingFile) {
  DLCManager* manager = PlaceManager();
  DLC::DLCSystem* set = PlaceSet();
  ASSERT_EQ(set->GetLoaders().size(), 1u);
  set->GetLoaders()[0]->Download();
  manager->GetDownloadedProgressDLC({"trickled"}, true, false);
  ASSERT_TRUE(StepUntil([&] {
    return manager->Find("trickled")->DownloadProgress.BytesDownloaded > 0 &&
           Exists(ContentFolder() / "trickled~incoming.download") && Exists(SetFolder() / "big.bundle.part.download");
  }));

  auto start = Clock::now();
  GetParam().end(*engine);
  engine.reset();
  // Far below what the trickled transfers would take to end by themselves, however loaded the
  // machine: only an end that gives them up comes in time.
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 30.0);
  EXPECT_EQ(FilesIn(ContentFolder()), Names{});
  EXPECT_EQ(FilesIn(SetFolder()), Names{});
  EXPECT_EQ(logs.ErrorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, QuitPathTest,
                         ::testing::Values(QuitPath{"QuitDuringAFrame",
                                                    [](engine::Engine& e) {
                                                      engine::GameObject::Create("quitter")->AddComponent<Quitter>();
                                                      EXPECT_EQ(e.Run(), 0);
                                                    }},
                                           QuitPath{"QuitSignal",
                                                    [](engine::Engine& e) {
                                                      engine::Engine::QuitFromSignal();
                                                      EXPECT_EQ(e.Run(), 0);
                                                    }},
                                           QuitPath{"TornDownWithoutAQuit", [](engine::Engine&) {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole bundle is in its staging file, but the engine ends before the frame that would
// check it: the file goes with the engine.
TEST_F(ShutdownTest, ADownloadThatArrivedButWasNeverCheckedLeavesNoStagingFile) {
  std::string bytes(1000, 'q');
  std::string url = Serve("bundles/quick", bytes, false);
  auto* manager = engine::GameObject::Create("DLCManager")->AddComponent<DLCManager>();
  engine::Task<void> init = manager->Init({.DLCList = {{.Name = "quick", .URL = {url}, .Hash = Md5Of(bytes)}}});
  ASSERT_TRUE(StepUntil([&] { return init.IsCompleted(); }));
  manager->GetDownloadedProgressDLC({"quick"}, true, false);
  // From the frame that marks the bundle as downloading its transfer is on a worker.
  ASSERT_TRUE(StepUntil([&] { return manager->IsDownloading(); }));
  while (!Exists(ContentFolder() / "quick~incoming") && !deadline.passed()) std::this_thread::yield();
  ASSERT_TRUE(Exists(ContentFolder() / "quick~incoming"));

  engine::Application::Quit(0);
  EXPECT_EQ(engine->Run(), 0);
  engine.reset();
  EXPECT_EQ(FilesIn(ContentFolder()), Names{});
}

}  // namespace

namespace contenttest {
namespace {

TEST_F(ContentTest, StartUpRemovesTheStagingFilesOfEarlierRunsAndNothingElse) {
  std::string bytes = Bytes("listed", 500);
  const Leftover files[] = {
      {"listed", true},                     // the bundle's own file
      {"listed~incoming", false},           // a download that was never checked
      {"listed~incoming.download", false},  // the HTTP client's partial file of it
      {"dropped~incoming", false},          // of a bundle the list no longer names
      {"dropped~incoming.download", false},
      {"notes.txt", true},
      {"~incoming", true},  // no bundle name in front
      {"spa ce~incoming", true},
      {"listed~incoming.bak", true},
      {"listed.download", true},
  };
  for (const Leftover& file : files) Write(BundleFile(file.name), file.name == std::string("listed") ? bytes : "left");
  fs::create_directories(BundleFile("folder~incoming"));
  DLCManager* manager = Manager({.DLCList = {Item("listed", {"https://cdn.example.com/listed"}, Md5Of(bytes))}});

  std::vector<std::string> kept = {"folder~incoming"};
  for (const Leftover& file : files) {
    if (file.kept) kept.push_back(file.name);
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(ContentFiles(), kept);
  EXPECT_TRUE(manager->Find("listed")->Actual);
  EXPECT_EQ(Read(BundleFile("notes.txt")), "left");
}

}  // namespace
}  // namespace contenttest

namespace dlctest {
namespace {

// A list loaded again leaves a running transfer alone; the set going away ends it, and its
// staging files go with it, long before the slow mirror would have sent the whole bundle.
TEST_F(DLCTest, ATransferOfASetThatGoesAwayEndsAndLeavesNoStagingFile) {
  testsupport::TempFolder slowRoot("slow");
  Write(slowRoot.path() / "bundles" / "big.bundle", std::string(200, 'b'));
  tools::MirrorServer slow({.root = slowRoot.path(), .bytesPerSecond = 1});
  ASSERT_TRUE(slow.Start());
  ServeList("big | 1 | " + slow.baseUrl() + "bundles/big.bundle\n");
  DLC::DLCSystem* set = MakeSet();
  ASSERT_TRUE(LoadList(*set));
  std::shared_ptr<DLC::DLCLoader> loader = set->GetLoaders()[0];
  float progress = 0.f;
  loader->loadProgress += [&](float value) { progress = std::max(progress, value); };
  loader->Download();
  const fs::path partial = SetFolder() / "big.bundle.part.download";
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return progress > 0.f && Exists(partial); }));

  ASSERT_TRUE(LoadList(*set));
  EXPECT_NE(set->GetLoaders()[0], loader);
  EXPECT_TRUE(loader->isDownloading());
  EXPECT_TRUE(Exists(partial));

  engine::Destroy(set->gameObject());
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return FilesIn(SetFolder()).empty(); }));
  // Time for the given-up transfer's worker to report back: nobody is told of it.
  ASSERT_TRUE(StepUntilWorkersIdle());
  EXPECT_EQ(logs().ErrorCount(), 0);
  EXPECT_FALSE(HasLog(engine::LogType::Log, "Load failed"));
}

// What a killed run left in the set's folder: its list's load removes the staging files of the
// bundles it names and nothing else.
TEST_F(DLCTest, AListLoadRemovesTheStagingFilesOfItsBundlesAndNothingElse) {
  const Leftover files[] = {
      {"pistols.bundle", true},                 // a stored bundle at the list's version
      {"pistols.bundle.part", false},           // a transfer's staging file
      {"pistols.bundle.part.download", false},  // the HTTP client's partial file of it
      {"pistols.bundle.tmp", false},            // the writer's temporary file
      {"pistols.bundle.part.bak", true},
      {"rifles.bundle.part", true},  // itself a bundle of the list
      {"other.bundle.part", true},   // any plain name may be a bundle: only the list's are known
      {"notes.txt", true},
  };
  for (const Leftover& file : files) Write(SetFolder() / file.name, "left");
  DLC::DLCSystem::SetFileVersion("pistols.bundle", 3);
  DLC::DLCSystem::SetFileVersion("rifles.bundle.part", 1);
  ServeList(ListLine("pistols.bundle", 3) + ListLine("rifles.bundle.part", 1));
  DLC::DLCSystem* set = MakeSet();
  ASSERT_TRUE(LoadList(*set));

  Names kept;
  for (const Leftover& file : files) {
    if (file.kept) kept.push_back(file.name);
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(FilesIn(SetFolder()), kept);
  EXPECT_TRUE(set->GetLoaders()[0]->isLoaded());
  EXPECT_TRUE(set->GetLoaders()[1]->isLoaded());
}

}  // namespace
}  // namespace dlctest
