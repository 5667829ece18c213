// The content list, the hash rule and the download queue against local mirrors.

#include <gtest/gtest.h>

#include "content/DLCManager.h"
#include "tests/content/ContentFixture.h"

using engine::LogType;
using tools::MirrorMode;

namespace contenttest {
namespace {

using Rate = DLCManager::DownloadManager;

TEST_F(ContentTest, CurrentFilesAreKeptAndOutdatedOnesAreReplacedInQueueOrder) {
  AddMirror();
  std::string current = Bytes("current", 3000);
  std::string fresh = Bytes("fresh", 5000);
  std::string added = Bytes("added", 4000);
  Write(BundleFile("current"), current);
  Write(BundleFile("fresh"), "an older version");
  // Leftovers of a run that was cut off in the middle of a download.
  Write(BundleFile("fresh~incoming"), "half");
  Write(BundleFile("fresh~incoming.download"), "ha");
  DLCManager* manager = Manager({.DLCList = {Item("current", {Serve(0, "current", current)}, Md5Of(current)),
                                             Item("fresh", {Serve(0, "fresh", fresh)}, Md5Of(fresh)),
                                             Item("added", {Serve(0, "added", added)}, Md5Of(added))}});
  EXPECT_TRUE(manager->Find("current")->Actual);
  EXPECT_EQ(manager->Find("current")->ByteSize, 3000);
  EXPECT_FALSE(manager->Find("fresh")->Actual);
  EXPECT_FALSE(manager->Find("added")->Actual);
  EXPECT_EQ(manager->Find("added")->LocalFileHash, "");

  // Asked for, the current bundle is never fetched.
  EXPECT_EQ(manager->GetDownloadedProgressDLC({"current"}, true, false), 100);
  EXPECT_EQ(mirrors[0]->requestCount(), 0);

  EXPECT_EQ(manager->GetDownloadedProgressDLC({"fresh", "added"}, true, false), 0);
  EXPECT_EQ(manager->CountDLCInQueue(), 1);  // the first one is taken at once
  std::vector<std::string> order;
  ASSERT_TRUE(WaitFor([&] {
    if (auto* downloading = manager->GetDownloadManager()->DownlodingDLC.get()) {
      if (order.empty() || order.back() != downloading->Config.Name) order.push_back(downloading->Config.Name);
    }
    return manager->GetDownloadedProgressDLC({"fresh", "added"}, false, false) == 100;
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"fresh", "added"}));
  EXPECT_EQ(Read(BundleFile("fresh")), fresh);
  EXPECT_EQ(Read(BundleFile("added")), added);
  EXPECT_EQ(ContentFiles(), (std::vector<std::string>{"added", "current", "fresh"}));
  EXPECT_FALSE(manager->IsDownloading());
  EXPECT_EQ(manager->Find("fresh")->ByteSize, 5000);
  // A bundle whose old file was there is an update, a new one is new.
  EXPECT_EQ(FirstKeyOf("Statistics.DLC.DownloadStarted"), "fresh[UPDATE]");
  EXPECT_EQ(CountEvents("Statistics.DLC.DownloadCompleted"), 2);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(ContentTest, BundleNamesThatWouldLeaveTheContentFolderAreRefused) {
  AddMirror();
  std::string bytes = Bytes("good", 100);
  std::string url = Serve(0, "good", bytes);
  const char* refused[] = {"../outside", "/etc/passwd", "sub/inner", "..", ".", "", "back\\slash", "spa ce"};
  DLCManager::DLCConfig config;
  for (const char* name : refused) config.DLCList.push_back(Item(name, {url}, Md5Of(bytes)));
  config.DLCList.push_back(Item("good", {url}, Md5Of(bytes)));
  DLCManager* manager = Manager(config);

  ASSERT_EQ(manager->Entries().size(), 1u);
  EXPECT_EQ(manager->Entries()[0]->Config.Name, "good");
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(HasLog(LogType::Error, engine::Format("DLC name \"{0}\" is refused", name)));
    EXPECT_EQ(manager->Find(name), nullptr);
  }
  // Asked for anyway, such a name is unknown and starts nothing.
  EXPECT_EQ(manager->GetDownloadedProgressDLC({"../outside"}, true, false), 100);
  EXPECT_TRUE(HasLog(LogType::Error, "Not found DLC ../outside"));
  EXPECT_EQ(manager->CountDLCInQueue(), 0);
  EXPECT_EQ(fs::path(manager->Entries()[0]->LocalFileName), BundleFile("good"));
}

// Each way the first address of a pass can fail; the second address then serves the bundle in
// the same pass, and only a whole failed pass lowers the minimum rate.
TEST_F(ContentTest, TheNextAddressIsTriedWhenOneFails) {
  struct Case {
    const char* what;
    std::string firstUrl;  // filled in below
    LogType type;
    std::string logged;
  };
  AddMirror();
  AddMirror().SetMode(MirrorMode::Fail);
  std::string bytes = Bytes("bundle", 20000);
  std::string good = Serve(0, "bundle", bytes);
  std::string corrupt = Serve(0, "corrupt", Bytes("other", 20000));
  std::string failing = mirrors[1]->baseUrl() + "bundles/bundle";
  std::vector<Case> cases = {
      {"failing mirror", failing, LogType::Warning, "Download DLC Exeption " + failing + ": HTTP 503"},
      {"missing file", mirrors[0]->baseUrl() + "bundles/none", LogType::Warning, "Download DLC Exeption"},
      {"not an address", "ftp://example.com/bundle", LogType::Warning, "not an http or https address"},
      {"wrong bytes", corrupt, LogType::Error, "Error md5 hash in url bundle from url " + corrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(BundleFile("bundle"));
    logs().Clear();
    DLCManager* manager = Manager({.DLCList = {Item("bundle", {c.firstUrl, good}, Md5Of(bytes))}});
    manager->GetDownloadedProgressDLC({"bundle"}, true, false);
    ASSERT_TRUE(WaitFor([&] { return manager->Find("bundle")->Actual; }));
    EXPECT_TRUE(HasLog(c.type, c.logged));
    EXPECT_FALSE(HasLog(LogType::Warning, "Cannot download file"));
    EXPECT_EQ(manager->GetDownloadManager()->CurrentMinByteInSeconds(), Rate::MinByteInSeconds);
    EXPECT_FALSE(manager->IsLowDownloadSpeed());
    EXPECT_EQ(Read(BundleFile("bundle")), bytes);
    EXPECT_EQ(ContentFiles(), (std::vector<std::string>{"bundle"}));
  }
  EXPECT_EQ(CountEvents("DLC.Error.Md5Hash"), 1);
  EXPECT_EQ(FirstKeyOf("DLC.Error.Md5Hash"), "bundle");
}

// The mirror answers only errors: every pass fails at once, so passes are spaced by a growing
// wait, the minimum halves after each, and the error statistic is sent once.
TEST_F(ContentTest, FailedPassesWaitLongerEachTimeAndHalveTheMinimumRate) {
  tools::MirrorServer& mirror = AddMirror();
  std::string bytes = Bytes("offline", 1000);
  std::string url = Serve(0, "offline", bytes);
  mirror.SetMode(MirrorMode::Fail);
  DLCManager* manager = Manager({.DLCList = {Item("offline", {url}, Md5Of(bytes))}});
  DLCManager::DLC* entry = manager->Find("offline");
  manager->GetDownloadedProgressDLC({"offline"}, true, false);

  ASSERT_TRUE(WaitFor([&] { return entry->Error.has_value(); }));
  EXPECT_EQ(*entry->Error, "Cannot download file offline");
  EXPECT_TRUE(HasLog(LogType::Warning, "Cannot download file offline"));
  EXPECT_EQ(manager->GetDownloadManager()->CurrentMinByteInSeconds(), 524'288);
  EXPECT_TRUE(manager->IsLowDownloadSpeed());
  EXPECT_TRUE(entry->IsDownloading);
  EXPECT_EQ(manager->GetDownloadedProgressDLC({"offline"}, false, false), -1);
  EXPECT_EQ(manager->GetDownloadedProgressDLC({"offline"}, false, true), 0);

  // Nothing is asked while the engine's clock stands still: no busy loop.
  int asked = mirror.requestCount();
  StepFrames(20, 0.f);
  EXPECT_EQ(mirror.requestCount(), asked);
  // The second pass comes after 1 s; the third only 1.5 s after that.
  Step(1.0f);
  ASSERT_TRUE(WaitFor([&] {
    return mirror.requestCount() == asked + 1 && manager->GetDownloadManager()->CurrentMinByteInSeconds() == 262'144;
  }));
  Step(1.0f);
  StepFrames(20, 0.f);
  EXPECT_EQ(mirror.requestCount(), asked + 1);
  Step(0.5f);
  ASSERT_TRUE(WaitFor([&] { return mirror.requestCount() == asked + 2; }));
  EXPECT_EQ(CountEvents("Statistics.DLC.DownloadError"), 1);

  // Back online, the pass after the next wait (2.25 s) completes the bundle.
  ASSERT_TRUE(WaitFor([&] { return manager->GetDownloadManager()->CurrentMinByteInSeconds() == 131'072; }));
  mirror.SetMode(MirrorMode::Serve);
  Step(2.0f);
  StepFrames(20, 0.f);
  EXPECT_FALSE(entry->Actual);
  Step(0.25f);
  ASSERT_TRUE(WaitFor([&] { return entry->Actual; }));
  EXPECT_FALSE(entry->Error.has_value());
  EXPECT_EQ(entry->DownloadProgressPercentage, 100);
  EXPECT_EQ(Read(BundleFile("offline")), bytes);
}

// Downloaded bytes that do not match the list never sit under the bundle's name; the next pass
// fetches the bundle again.
TEST_F(ContentTest, ACorruptDownloadIsThrownAwayAndFetchedAgainOnTheNextPass) {
  AddMirror();
  std::string bytes = Bytes("corrupted", 20000);
  std::string url = Serve(0, "corrupted", Bytes("tampered", 20000));
  DLCManager* manager = Manager({.DLCList = {Item("corrupted", {url}, Md5Of(bytes))}});
  DLCManager::DLC* entry = manager->Find("corrupted");
  manager->GetDownloadedProgressDLC({"corrupted"}, true, false);

  ASSERT_TRUE(WaitFor([&] { return entry->Error.has_value(); }));
  // The address delivered bytes, so it was also the pass's fastest and got its second try.
  EXPECT_EQ(logs().Count(LogType::Error, "Error md5 hash in url corrupted from url " + url), 2);
  EXPECT_EQ(CountEvents("DLC.Error.Md5Hash"), 2);
  EXPECT_EQ(mirrors[0]->requestCount(), 2);
  // Every byte came, but without a matching hash the bundle is not there.
  EXPECT_EQ(entry->DownloadProgressPercentage, 99);
  EXPECT_EQ(manager->GetDownloadedProgressDLC({"corrupted"}, false, true), 99);
  EXPECT_FALSE(entry->Actual);
  EXPECT_TRUE(ContentFiles().empty());
  EXPECT_EQ(manager->GetDownloadManager()->CurrentMinByteInSeconds(), 524'288);

  Serve(0, "corrupted", bytes);
  Step(1.f);
  ASSERT_TRUE(WaitFor([&] { return entry->Actual; }));
  EXPECT_EQ(Read(BundleFile("corrupted")), bytes);
  EXPECT_EQ(mirrors[0]->requestCount(), 3);
}

// One single-address bundle on a mirror that sends 40000 bytes every 100 ms. The stopwatch
// moves only when the test moves it, so the rate the rule sees is the bytes so far over the
// test's time.
class ThrottledTest : public ContentTest {
 protected:
  // Lists the bundle and starts its download.
  void Start(const std::string& name, std::size_t size) {
    AddMirror(400'000);
    bytes = Bytes(name, size);
    manager = Manager({.DLCList = {Item(name, {Serve(0, name, bytes)}, Md5Of(bytes))}});
    entry = manager->Find(name);
    downloads = manager->GetDownloadManager();
    manager->GetDownloadedProgressDLC({name}, true, false);
  }
  bool FirstBytesArrived() {
    return WaitFor([&] { return entry->DownloadProgress.BytesDownloaded > 0; });
  }

  std::string bytes;
  DLCManager* manager = nullptr;
  DLCManager::DLC* entry = nullptr;
  Rate* downloads = nullptr;
};

TEST_F(ThrottledTest, ASlowAttemptIsAbandonedAndTheFastestAddressRetriedAtATenthOfTheMinimum) {
  Start("slow", 200'000);

  // Within the first 500 ms nothing is judged: progress is reported and the address noted.
  ASSERT_TRUE(FirstBytesArrived());
  EXPECT_TRUE(manager->IsDownloading());
  EXPECT_EQ(manager->DownloadingProgress().Size, 200'000);
  // 600 ms later at most the whole file has come: far below 1 MiB/s.
  stopwatch = 0.6;
  ASSERT_TRUE(WaitFor([&] { return HasLog(LogType::Warning, "bytesPerSeconds = "); }));
  EXPECT_TRUE(HasLog(LogType::Warning, "url=" + entry->Config.URL[0]));
  // The same address again at once, judged against a tenth of the minimum; the stopwatch
  // stands still now, so this attempt is never judged and completes.
  ASSERT_TRUE(WaitFor([&] { return downloads->CurrentMinByteInSeconds() == 104'857 || entry->Actual; }));
  EXPECT_EQ(downloads->CurrentMinByteInSeconds(), 104'857);
  ASSERT_TRUE(WaitFor([&] { return entry->Actual; }));
  EXPECT_EQ(downloads->CurrentMinByteInSeconds(), Rate::MinByteInSeconds);
  EXPECT_FALSE(HasLog(LogType::Warning, "Cannot download file"));
  EXPECT_FALSE(manager->IsLowDownloadSpeed());
  EXPECT_EQ(Read(BundleFile("slow")), bytes);
}

TEST_F(ThrottledTest, WhenTheRetryIsSlowTooThePassFailsAndNoPartialFileIsLeft) {
  Start("slower", 400'000);
  ASSERT_TRUE(FirstBytesArrived());
  stopwatch = 0.6;
  ASSERT_TRUE(WaitFor([&] { return downloads->CurrentMinByteInSeconds() == 104'857; }));
  // The retry started at 0.6 s; 10 s later its average is far below 104857 bytes/s too.
  stopwatch = 10.6;
  ASSERT_TRUE(WaitFor([&] { return entry->Error.has_value(); }));
  EXPECT_EQ(logs().Count(LogType::Warning, "bytesPerSeconds = "), 2);
  EXPECT_EQ(downloads->CurrentMinByteInSeconds(), 524'288);
  EXPECT_TRUE(manager->IsLowDownloadSpeed());
  // Neither the bundle's name nor a staging file holds any of it.
  ASSERT_TRUE(WaitFor([&] { return ContentFiles().empty(); }));
  EXPECT_FALSE(entry->Actual);
}

TEST_F(ThrottledTest, TheWorkerKeepsPercentagesBelow100UntilTheHashMatches) {
  Start("steps", 200'000);
  EXPECT_EQ(entry->DownloadProgressPercentage, 0);
  std::vector<int> seen;
  ASSERT_TRUE(WaitFor([&] {
    if (seen.empty() || seen.back() != entry->DownloadProgressPercentage)
      seen.push_back(entry->DownloadProgressPercentage);
    return entry->Actual;
  }));
  if (seen.back() != 100) seen.push_back(entry->DownloadProgressPercentage);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.size(), 3u);  // some steps between 0 and 100
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_LE(seen[i], 99);
  EXPECT_EQ(manager->GetDownloadedProgressDLC({"steps"}, false, false), 100);
}

TEST_F(ThrottledTest, ADownloadCutOffByTheManagerGoingAwayLeavesNoFile) {
  Write(BundleFile("cut"), "outdated");
  Start("cut", 400'000);
  std::shared_ptr<DLCManager::DLC> kept = manager->Entries()[0];
  ASSERT_TRUE(FirstBytesArrived());
  engine::Destroy(manager->gameObject());
  ASSERT_TRUE(WaitFor([&] { return !kept->IsDownloading; }));
  ASSERT_TRUE(WaitFor([&] { return ContentFiles().empty(); }));
  EXPECT_FALSE(kept->Actual);
  EXPECT_FALSE(HasLog(LogType::Warning, "Cannot download file"));
}

TEST_F(ThrottledTest, ADownloadCutOffByTheMirrorGoingAwayLeavesNoFile) {
  Start("gone", 400'000);
  ASSERT_TRUE(FirstBytesArrived());
  mirrors[0]->Stop();
  ASSERT_TRUE(WaitFor([&] { return entry->Error.has_value(); }));
  EXPECT_TRUE(HasLog(LogType::Warning, "Download DLC Exeption"));
  EXPECT_TRUE(ContentFiles().empty());
  EXPECT_FALSE(entry->Actual);
  EXPECT_TRUE(entry->IsDownloading);  // the next pass comes after its pause
}

TEST_F(ThrottledTest, AskingAgainWhileQueuedStartsNothingTwice) {
  Start("twice", 100'000);
  manager->GetDownloadedProgressDLC({"twice"}, true, false);
  EXPECT_FALSE(HasLog(LogType::Error, "File already downloaded"));
  // Started by hand while it downloads, it is refused and not queued again.
  manager->Find("twice")->StartDownload();
  EXPECT_TRUE(HasLog(LogType::Error, "File already downloaded"));
  EXPECT_EQ(manager->CountDLCInQueue(), 0);
  ASSERT_TRUE(WaitFor([&] { return manager->Find("twice")->Actual; }));
  EXPECT_EQ(mirrors[0]->requestCount(), 1);
}

}  // namespace
}  // namespace contenttest
