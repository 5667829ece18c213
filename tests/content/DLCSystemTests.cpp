/*
 * Runs the bundle list parser, a set with its loaders and cache, the threaded writer and the
 * controller against a local mirror and a folder on disc. A download case serves a list and its
 * bundles, makes a set, loads the list, watches a loader, then starts it and steps frames until
 * the workers are done. Handlers are attached before the call under test, because some calls raise
 * their events before they return. File versions go through static functions keyed by file name,
 * so a test can plant one before a set exists.
 */
#include <thread>

#include <gtest/gtest.h>

#include "content/DLCController.h"
#include "content/DLCDataSaver.h"
#include "content/DLCSystem.h"
#include "tests/support/content/DLCFixture.h"

using DLC::AssetBundleParamsItem;
using DLC::DLCLoader;
using DLC::DLCSystem;
using engine::GameObject;
using engine::LogType;
namespace fs = std::filesystem;

namespace {

// Adds event recording and ready-made sets to the shared fixture. The record is plain data filled
// by loader handlers, so whole sequences of events can be compared with one expected vector.
class DLCSystemTest : public dlctest::DLCTest {
 protected:
  // Every event of a loader, a run of progress values recorded once, and whether the
  // progress stayed within 0..1.
  struct Record {
    std::vector<std::string> events;
    bool progressInRange = true;
  };
  // Attach this before Download: a bundle that is already stored completes inside that call. Each
  // handler holds its own shared pointer to the record, so the record lives as long as either the
  // loader's handlers or the test needs it.
  static std::shared_ptr<Record> Watch(DLCLoader& loader) {
    auto record = std::make_shared<Record>();
    loader.startLoading += [record](const std::string& f) { record->events.push_back("startLoading " + f); };
    loader.loadProgress += [record](float v) {
      // Once false, the flag stays false, so one bad value in a long run is still seen at the end.
      // A NaN also fails these comparisons.
      record->progressInRange = record->progressInRange && v >= 0.f && v <= 1.f;
      // How many progress values arrive depends on timing, so neighbours are folded together: 0.2,
      // 0.5 and 1 leave one "progress". A value that came after startSaving would still add a
      // second entry and break the expected order.
      if (record->events.empty() || record->events.back() != "progress") record->events.push_back("progress");
    };
    loader.loadFailed += [record](const std::string&) { record->events.push_back("loadFailed"); };
    loader.startSaving += [record](const std::string& f) { record->events.push_back("startSaving " + f); };
    loader.saveFailed += [record] { record->events.push_back("saveFailed"); };
    loader.complete += [record](const std::string& f) { record->events.push_back("complete " + f); };
    return record;
  }
  // Runs a download to its end (complete, or a failure).
  bool Finish(DLCLoader& loader, const Record& record) {
    // The wait below looks at the last event only. A record that still ends with the outcome of an
    // earlier run could satisfy it too early, so a test that runs a loader twice clears the events
    // in between.
    loader.Download();
    return StepUntilWorkersFinish([&] {
      // The emptiness test has to come first, since back() on an empty vector is undefined.
      return !record.events.empty() && (record.events.back().starts_with("complete") ||
                                        record.events.back() == "loadFailed" || record.events.back() == "saveFailed");
    });
  }
  // A set whose list names the given bundles, all served, loaded.
  DLCSystem* SetWith(const std::vector<std::pair<std::string, int>>& bundles) {
    std::string list;
    for (const auto& [file, version] : bundles) {
      Serve("bundles/" + file, WeaponsBundle(file, {1, 2}));
      list += ListLine(file, version);
    }
    // The mirror must hold the list before LoadList asks for it.
    ServeList(list);
    DLCSystem* set = MakeSet();
    // EXPECT and not ASSERT: the fatal form returns without a value, which does not compile in a
    // function that returns a pointer.
    EXPECT_TRUE(LoadList(*set));
    EXPECT_TRUE(set->isAssetBundleListLoaded());
    return set;
  }
};

TEST(BundleListTest, LinesAreTrimmedAndTheFileNameIsTheAddressesLastSegment) {
  DLC::BundleListFault fault;
  // One text covers the tolerated forms: blanks around fields, a CRLF ending, an empty line and a
  // line of blanks, a plus sign before the number, and fields after the third, which are ignored.
  // Two items must come out.
  auto items = DLC::ParseAssetBundlesList(
      " Pistols | 3 | http://127.0.0.1:8/c/pistols.bundle \r\n\n   "
      "\nRifles|+12|https://cdn.example/x/rifles.bundle?sig=1|extra|more",
      &fault);
  // Fatal, because the lines below dereference the result.
  ASSERT_TRUE(items) << fault.reason;
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].name, "Pistols");
  EXPECT_EQ((*items)[0].version, 3);
  EXPECT_EQ((*items)[0].url, "http://127.0.0.1:8/c/pistols.bundle");
  EXPECT_EQ(DLC::LastPathSegment((*items)[0].url), "pistols.bundle");
  EXPECT_EQ((*items)[1].version, 12);
  // The query is not part of the name: "rifles.bundle?sig=1" gives "rifles.bundle", while the
  // stored address is only trimmed.
  EXPECT_EQ(DLC::LastPathSegment((*items)[1].url), "rifles.bundle");
}

TEST(BundleListTest, TheFirstLineThatDoesNotParseIsNamedWithItsReason) {
  // The reason is a fragment looked for inside the full message, so the wording around it may
  // change without touching the table.
  struct Case {
    const char* text;
    int line;
    const char* reason;
  };
  const Case cases[] = {
      {"a | 1", 1, "fewer than three fields"},
      {"a | 1 | http://h/a.bundle\nb | x | http://h/b.bundle", 2, "not a decimal integer"},
      {"a | 1.5 | http://h/a.bundle", 1, "not a decimal integer"},
      {"a |  | http://h/a.bundle", 1, "not a decimal integer"},
      {"a | 99999999999 | http://h/a.bundle", 1, "not a decimal integer"},
      {"a | 1 | ftp://h/a.bundle", 1, "not an http or https address"},
      {"a | 1 | pistols.bundle", 1, "not an http or https address"},
      {"a | 1 | http://h/bundles/", 1, "plain file name"},
      {"a | 1 | http://h", 1, "plain file name"},
      {"a | 1 | http://h/bundles/..", 1, "plain file name"},
      {"a | 1 | http://h/bundles/..\\..\\prefs.json", 1, "plain file name"},
  };
  for (const Case& c : cases) {
    // A new fault for each row, so that nothing left by the previous row can satisfy the checks.
    DLC::BundleListFault fault;
    EXPECT_FALSE(DLC::ParseAssetBundlesList(c.text, &fault)) << c.text;
    EXPECT_EQ(fault.lineNumber, c.line) << c.text;
    EXPECT_NE(fault.reason.find(c.reason), std::string::npos) << c.text << ": " << fault.reason;
  }
}

TEST_F(DLCSystemTest, ListLoadMakesOneLoaderPerLineInOrder) {
  ServeList(ListLine("pistols.bundle", 3) + ListLine("rifles.bundle", 1));
  DLCSystem* set = MakeSet();
  EXPECT_TRUE(fs::is_directory(SetFolder()));  // made when the set wakes
  int completions = 0;
  // Counts rather than flags, so that a completion raised twice for one load would show.
  set->assetBundlesListLoadComplete += [&] { ++completions; };
  ASSERT_TRUE(LoadList(*set));
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(set->isAssetBundleListLoaded());
  // Fatal, because the loaders are indexed next.
  ASSERT_EQ(set->GetLoaders().size(), 2u);
  EXPECT_EQ(set->GetLoaders()[0]->fileName(), "pistols.bundle");
  EXPECT_EQ(set->GetLoaders()[0]->version(), 3);
  EXPECT_EQ(set->GetLoaders()[1]->fileName(), "rifles.bundle");
  EXPECT_EQ(set->assetBundleParamsList()[0].name, "pistols.bundle");
  EXPECT_TRUE(HasLog(LogType::Log, "[Weapons] assetbundles list loaded successfully"));
}

TEST_F(DLCSystemTest, ListFaultsRaiseTheFailureAndKeepTheListThatWasLoaded) {
  ServeList(ListLine("pistols.bundle", 3));
  DLCSystem* set = MakeSet();
  ASSERT_TRUE(LoadList(*set));
  // Holding the first loader keeps its address in use. A replacement loader could otherwise be
  // allocated at the same address and pass the comparisons below.
  std::shared_ptr<DLCLoader> first = set->GetLoaders()[0];
  int failures = 0;
  set->assetBundlesListLoadFailed += [&] { ++failures; };

  // The first line is good and the second has a single field. One bad line refuses the whole list,
  // so no loader for rifles.bundle appears.
  ServeList(ListLine("rifles.bundle", 1) + "broken line\n");
  ASSERT_TRUE(LoadList(*set));
  EXPECT_EQ(failures, 1);
  // The flag speaks of the latest attempt, not of the loaders: it is false here although the
  // loaders of the earlier list are still in place.
  EXPECT_FALSE(set->isAssetBundleListLoaded());
  EXPECT_TRUE(HasLog(LogType::Warning, "assetbundles list line 2 refused (fewer than three fields): \"broken line\""));
  EXPECT_EQ(set->GetLoaders()[0], first);

  // From here the request itself fails, before there is any text to parse. It must end the same
  // way as a parse fault, taking the count from 1 to 2.
  mirror->SetMode(tools::MirrorMode::Fail);
  ASSERT_TRUE(LoadList(*set));
  EXPECT_EQ(failures, 2);
  EXPECT_FALSE(set->isAssetBundleListLoaded());
  EXPECT_EQ(set->GetLoaders()[0], first);

  logs().Clear();
  // An empty address is refused with an error in the log and without the failure event, so the
  // count stays at 2. The frames that follow give a late event time to show itself.
  set->assetBundlesListURL.clear();
  set->LoadAssetBundlesList();
  StepFrames(3);
  EXPECT_EQ(failures, 2);
  EXPECT_TRUE(HasLog(LogType::Error, "assetbundles list url is null"));
}

TEST_F(DLCSystemTest, DownloadStoresTheFileAndItsVersionThenServesItsAssetsFromDisc) {
  DLCSystem* set = SetWith({{"pistols.bundle", 3}});
  DLCLoader& loader = *set->GetLoaders()[0];
  EXPECT_FALSE(loader.isLoaded());
  auto record = Watch(loader);
  // Fatal, since the files and versions checked below exist only after the run has ended.
  ASSERT_TRUE(Finish(loader, *record));
  // The bytes arrive in full before saving starts, so no progress entry may stand between
  // startSaving and complete.
  EXPECT_EQ(record->events, (std::vector<std::string>{"startLoading pistols.bundle", "progress",
                                                      "startSaving pistols.bundle", "complete pistols.bundle"}));
  EXPECT_TRUE(record->progressInRange);
  EXPECT_TRUE(loader.isLoaded());
  // A byte for byte comparison with what the mirror served; the temporary ".part" file must be
  // gone as well.
  EXPECT_EQ(Read(SetFolder() / "pistols.bundle"), WeaponsBundle("pistols.bundle", {1, 2}));
  EXPECT_FALSE(fs::exists(SetFolder() / "pistols.bundle.part"));
  EXPECT_EQ(DLCSystem::GetFileVersion("pistols.bundle"), 3);
  EXPECT_TRUE(DLCSystem::CheckFileVersion("pistols.bundle", 3));
  for (const char* line : {"Start loading: \"pistols.bundle\"", "Start saving: \"pistols.bundle\"",
                           "File \"pistols.bundle\" loaded successfully!"}) {
    EXPECT_TRUE(HasLog(LogType::Log, line)) << line;
  }

  EXPECT_TRUE(set->IsAssetBundleLoaded("pistols.bundle"));
  // The asset name comes first and the bundle's file name second. "#1" counts from zero, so it is
  // the second weapon of {1, 2} and its speed is 2.
  engine::GameObject* pistol = set->LoadAssetFromDisc<GameObject>("pistols.bundle#1", "pistols.bundle");
  ASSERT_TRUE(pistol);
  EXPECT_EQ(pistol->GetComponent<Weapon>()->speed, 2);
  EXPECT_EQ(set->LoadAllAssetsFromDisc<GameObject>("pistols.bundle")->size(), 2u);
  // An empty asset name and an absent bundle both give null. Asking for all assets of an absent
  // bundle gives a result that tests false, which a caller can tell from a bundle without matching
  // assets.
  EXPECT_EQ(set->LoadAssetFromDisc<GameObject>("", "pistols.bundle"), nullptr);
  EXPECT_EQ(set->LoadAssetFromDisc<GameObject>("pistols.bundle#1", "absent.bundle"), nullptr);
  EXPECT_FALSE(set->LoadAllAssetsFromDisc<GameObject>("absent.bundle"));
  EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());  // released after each call
}

TEST_F(DLCSystemTest, AStoredFileAtTheListsVersionCompletesAtOnceWithoutTheNetwork) {
  // These bytes differ from the bundle that the mirror serves, so finding them unchanged at the
  // end proves that the file was not fetched again.
  Write(SetFolder() / "pistols.bundle", "stored");
  // Planted before the list loads, because the loader compares the stored version with the list's
  // when it is made ready; 3 equals 3, so it starts out loaded.
  DLCSystem::SetFileVersion("pistols.bundle", 3);
  DLCSystem* set = SetWith({{"pistols.bundle", 3}});
  DLCLoader& loader = *set->GetLoaders()[0];
  EXPECT_TRUE(loader.isLoaded());
  // Taken after the set is ready, since fetching the list is itself a request.
  int requests = mirror->requestCount();
  auto record = Watch(loader);
  // The loader already counts as loaded, so wiping the version does not cause a fetch. Download
  // completes and writes the list's 3 back.
  DLCSystem::SetFileVersion("pistols.bundle", 0);
  loader.Download();
  // Checked without stepping a frame: the completion was raised inside Download, with no
  // startLoading before it.
  EXPECT_EQ(record->events, std::vector<std::string>{"complete pistols.bundle"});
  EXPECT_EQ(DLCSystem::GetFileVersion("pistols.bundle"), 3);  // stored again
  // Gives a request started by mistake the time to reach the mirror before the count is compared.
  StepFrames(3);
  EXPECT_EQ(mirror->requestCount(), requests);
  EXPECT_EQ(Read(SetFolder() / "pistols.bundle"), "stored");
}

TEST_F(DLCSystemTest, AStoredFileOfAnotherVersionIsDeletedAndFetchedAgain) {
  Write(SetFolder() / "pistols.bundle", "old");
  // Version 2 on disc against 3 in the list. Any difference makes the stored file stale, and it is
  // deleted while the list loads, before a download is asked for.
  DLCSystem::SetFileVersion("pistols.bundle", 2);
  DLCSystem* set = SetWith({{"pistols.bundle", 3}});
  DLCLoader& loader = *set->GetLoaders()[0];
  EXPECT_FALSE(loader.isLoaded());
  // Between the list load and the end of the download there is no copy on disc, neither the old
  // nor the new one.
  EXPECT_FALSE(fs::exists(SetFolder() / "pistols.bundle"));
  EXPECT_TRUE(HasLog(LogType::Log, "assetbundle \"pistols.bundle\" deleted"));
  auto record = Watch(loader);
  ASSERT_TRUE(Finish(loader, *record));
  EXPECT_EQ(record->events.back(), "complete pistols.bundle");
  EXPECT_EQ(Read(SetFolder() / "pistols.bundle"), WeaponsBundle("pistols.bundle", {1, 2}));
  EXPECT_EQ(DLCSystem::GetFileVersion("pistols.bundle"), 3);
}

TEST_F(DLCSystemTest, AFailedDownloadLeavesTheBundleMissingAndMayBeStartedAgain) {
  ServeList(ListLine("pistols.bundle", 3));  // the bundle itself is not served yet
  DLCSystem* set = MakeSet();
  ASSERT_TRUE(LoadList(*set));
  DLCLoader& loader = *set->GetLoaders()[0];
  auto record = Watch(loader);
  std::string error;
  // The record keeps only the fact of a failure, so a second handler takes the error text.
  loader.loadFailed += [&](const std::string& e) { error = e; };
  ASSERT_TRUE(Finish(loader, *record));
  EXPECT_EQ(record->events.back(), "loadFailed");
  // The mirror answers 404 for an address it does not serve, and that status has to reach the
  // caller inside the error text.
  EXPECT_NE(error.find("404"), std::string::npos) << error;
  EXPECT_TRUE(HasLog(LogType::Log, "Load failed: \"pistols.bundle\" with error: " + error));
  EXPECT_FALSE(loader.isLoaded());
  EXPECT_FALSE(fs::exists(SetFolder() / "pistols.bundle"));
  EXPECT_FALSE(fs::exists(SetFolder() / "pistols.bundle.part"));
  // A file without a stored version reads as 0, so a failed download leaves nothing that could
  // later pass for version 3.
  EXPECT_EQ(DLCSystem::GetFileVersion("pistols.bundle"), 0);

  Serve("bundles/pistols.bundle", WeaponsBundle("pistols.bundle", {1}));
  // Without this the record would still end with "loadFailed" from the first run. The same loader
  // is used again: a failure does not spend it.
  record->events.clear();
  ASSERT_TRUE(Finish(loader, *record));
  EXPECT_EQ(record->events.back(), "complete pistols.bundle");
  EXPECT_TRUE(loader.isLoaded());
}

TEST_F(DLCSystemTest, AWriteThatFailsRaisesSaveFailedAndStoresNoVersion) {
  DLCSystem* set = SetWith({{"pistols.bundle", 3}});
  // A folder where the file should go: the write cannot replace it.
  fs::create_directories(SetFolder() / "pistols.bundle" / "in-the-way");
  DLCLoader& loader = *set->GetLoaders()[0];
  auto record = Watch(loader);
  ASSERT_TRUE(Finish(loader, *record));
  // The transfer succeeds and only the write fails, so progress and startSaving still come first
  // and saveFailed takes the place of complete.
  EXPECT_EQ(record->events, (std::vector<std::string>{"startLoading pistols.bundle", "progress",
                                                      "startSaving pistols.bundle", "saveFailed"}));
  EXPECT_TRUE(HasLog(LogType::Log, "Save failed: \"pistols.bundle\""));
  EXPECT_FALSE(loader.isLoaded());
  // The version may be stored only once the file is in place. Otherwise the next list load would
  // find version 3 recorded for a bundle that was not written.
  EXPECT_EQ(DLCSystem::GetFileVersion("pistols.bundle"), 0);
}

TEST_F(DLCSystemTest, ASecondDownloadWhileOneRunsIsIgnored) {
  DLCSystem* set = SetWith({{"pistols.bundle", 3}});
  DLCLoader& loader = *set->GetLoaders()[0];
  auto record = Watch(loader);
  loader.Download();
  EXPECT_TRUE(loader.isDownloading());
  // No frame is stepped between the two calls, so the first download is still under way when the
  // second is made.
  loader.Download();
  EXPECT_TRUE(HasLog(LogType::Warning, "Already loading: \"pistols.bundle\""));
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return loader.isLoaded(); }));
  // The refused call must raise nothing, and the running download must go on to its end
  // undisturbed.
  EXPECT_EQ(std::count(record->events.begin(), record->events.end(), "startLoading pistols.bundle"), 1);
  EXPECT_FALSE(loader.isDownloading());
}

TEST_F(DLCSystemTest, NextLoaderSkipsTheLoadedOnesAndSaysSo) {
  for (const char* file : {"a.bundle", "b.bundle"}) {
    // Files and versions are planted before the set exists, so a.bundle and b.bundle are loaded
    // from the start and c.bundle is not.
    Write(SetFolder() / file, "stored");
    DLCSystem::SetFileVersion(file, 1);
  }
  DLCSystem* set = SetWith({{"a.bundle", 1}, {"b.bundle", 1}, {"c.bundle", 1}});
  EXPECT_EQ(set->GetNextLoader(), set->GetLoaders()[2]);
  // The search walks the loaders in list order and logs each one it passes: two here, then
  // c.bundle is returned.
  EXPECT_EQ(logs().Count(LogType::Log, "skipped because already has been uploaded"), 2);

  // The next search walks from the beginning again. Without clearing, its three lines would be
  // added to the first two and the count would be 5.
  logs().Clear();
  auto record = Watch(*set->GetLoaders()[2]);
  ASSERT_TRUE(Finish(*set->GetLoaders()[2], *record));
  // Null means that every bundle is loaded, which is how a caller knows that the work is done.
  EXPECT_EQ(set->GetNextLoader(), nullptr);
  EXPECT_EQ(logs().Count(LogType::Log, "skipped because already has been uploaded"), 3);
  EXPECT_TRUE(HasLog(LogType::Log, "uploading of assetbundle \"c.bundle\" skipped because already has been uploaded"));
}

TEST_F(DLCSystemTest, CacheKeepsABundleLoadedUntilUnloadedAndLoadsEachNameOnce) {
  Write(SetFolder() / "pistols.bundle", WeaponsBundle("pistols.bundle", {1, 2}));
  Write(SetFolder() / "rifles.bundle", WeaponsBundle("rifles.bundle", {3}));
  DLCSystem* set = MakeSet();
  // Asking the whole cache gives an empty list when nothing is cached, while asking for a named
  // bundle that is not cached gives a result that tests false.
  EXPECT_TRUE(set->LoadAllAssetsFromCache<GameObject>().empty());
  EXPECT_FALSE(set->LoadAllAssetsFromCache<GameObject>("pistols.bundle"));
  std::vector<std::string> cached;
  set->assetBundleLoadToCacheComplete += [&](const std::string& name) { cached.push_back(name); };

  set->LoadAssetBundleToCacheFromDiscAsync("pistols.bundle");
  set->LoadAssetBundleToCacheFromDiscAsync("pistols.bundle");  // on its way: nothing
  // The event marks the moment when the bundle is in the cache. The call before it came while the
  // load was pending and the one after it finds the bundle cached, so both branches that ignore a
  // repeat are covered.
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return !cached.empty(); }));
  set->LoadAssetBundleToCacheFromDiscAsync("pistols.bundle");  // cached: nothing
  set->LoadAssetBundleToCacheFromDiscAsync("rifles.bundle");
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return cached.size() == 2; }));
  // Spare frames for a duplicate load to raise its event; the vector must still hold each name
  // once.
  StepFrames(5);
  EXPECT_EQ(cached, (std::vector<std::string>{"pistols.bundle", "rifles.bundle"}));
  EXPECT_TRUE(HasLog(LogType::Log, "assetbundle pistols.bundle loaded to cache"));

  // A Ref notices when its object is destroyed, so it can be tested after the unload, when a plain
  // pointer would dangle.
  engine::Ref<GameObject> pistol = set->LoadAssetFromCache<GameObject>("pistols.bundle#0", "pistols.bundle");
  ASSERT_TRUE(pistol);
  // The search stays within the named bundle, even though the asset is cached under another one.
  EXPECT_EQ(set->LoadAssetFromCache<GameObject>("pistols.bundle#0", "rifles.bundle"), nullptr);
  EXPECT_EQ(set->LoadAssetFromCache<GameObject>("", "pistols.bundle"), nullptr);
  EXPECT_EQ(set->LoadAllAssetsFromCache<GameObject>("pistols.bundle")->size(), 2u);
  // Two weapons from pistols.bundle and one from rifles.bundle.
  EXPECT_EQ(set->LoadAllAssetsFromCache<GameObject>().size(), 3u);

  // Unloading one bundle takes its two objects out of the total of 3 and leaves the other bundle's
  // single weapon.
  set->UnloadAssetBundle("pistols.bundle");
  EXPECT_FALSE(pistol);  // with every object loaded from it
  EXPECT_FALSE(set->LoadAllAssetsFromCache<GameObject>("pistols.bundle"));
  EXPECT_EQ(set->LoadAllAssetsFromCache<GameObject>().size(), 1u);
  set->UnloadAllAssetBundles();
  EXPECT_TRUE(set->cacheList().empty());
  EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(DLCSystemTest, CacheLoadsOfAMissingFileOrAMisnamedBundleRaiseNothing) {
  // The third argument is the name written inside the bundle. The file is called pistols.bundle
  // but says it is other.bundle, and the cache accepts a bundle only when the two agree.
  Write(SetFolder() / "pistols.bundle", WeaponsBundle("pistols.bundle", {1}, "other.bundle"));
  DLCSystem* set = MakeSet();
  int cached = 0;
  set->assetBundleLoadToCacheComplete += [&](const std::string&) { ++cached; };
  set->LoadAssetBundleToCacheFromDiscAsync("absent.bundle");
  set->LoadAssetBundleToCacheFromDiscAsync("pistols.bundle");
  // Neither load raises an event, so the error line is the only sign that the misnamed bundle has
  // been read and turned down.
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return HasLog(LogType::Error, "holds the bundle \"other.bundle\""); }));
  StepFrames(5);
  EXPECT_EQ(cached, 0);
  EXPECT_TRUE(set->cacheList().empty());
  // The misnamed bundle had to be loaded before its name could be read, so refusing it includes
  // releasing it.
  EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(DLCSystemTest, ACacheLoadCutShortByTheSetGoingAwayLeavesNoBundleLoaded) {
  Write(SetFolder() / "pistols.bundle", WeaponsBundle("pistols.bundle", {1}));
  DLCSystem* set = MakeSet();
  set->LoadAssetBundleToCacheFromDiscAsync("pistols.bundle");
  // Destroyed before any frame is stepped, so the load has had no chance to finish on the main
  // thread.
  engine::Destroy(set->gameObject());
  // Time for the read on the worker to end; the bundle it makes is let go at once.
  ASSERT_TRUE(StepUntilWorkersIdle());
  EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());

  // A new set loads the same bundle into its cache.
  DLCSystem* again = MakeSet();
  int cached = 0;
  again->assetBundleLoadToCacheComplete += [&](const std::string&) { ++cached; };
  again->LoadAssetBundleToCacheFromDiscAsync("pistols.bundle");
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return cached == 1; }));
  // The log is not cleared between the two sets, so this covers the interrupted load as well as
  // the repeated one.
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(DLCSystemTest, NamesFromCallersStayInsideTheSetsFolder) {
  DLCSystem* set = MakeSet();
  // One level above the set's folder, exactly where "../victim.txt" would lead if the name were
  // simply joined to the folder.
  Write(SetFolder() / ".." / "victim.txt", "keep me");
  set->DeleteAssetBundle("../victim.txt");
  EXPECT_TRUE(fs::exists(SetFolder() / ".." / "victim.txt"));
  EXPECT_FALSE(set->IsAssetBundleLoaded("../victim.txt"));
  // Joining with the filesystem's slash operator drops the folder when the right side is an
  // absolute path, so such a name has to be refused before it is joined.
  EXPECT_EQ(set->LoadAssetFromDisc<GameObject>("x", "/etc/passwd"), nullptr);
  set->LoadAssetBundleToCacheFromDiscAsync("..");
  // One warning for each of the four calls above: delete, loaded check, load from disc and load to
  // cache. The empty name is tried only after this count.
  EXPECT_EQ(logs().Count(LogType::Warning, "not a plain file name"), 4);
  EXPECT_FALSE(set->IsAssetBundleLoaded(""));

  // A loader made by hand from an unsafe address never touches the disc.
  DLCLoader loader(set, set->assetBundlesPath(), AssetBundleParamsItem("x", 1, Url("bundles/..")));
  std::string error;
  loader.loadFailed += [&](const std::string& e) { error = e; };
  // The failure is raised inside the call, so the text can be checked without stepping frames.
  loader.Download();
  EXPECT_EQ(error, "the address does not end in a plain file name");
}

TEST_F(DLCSystemTest, TheWriterRaisesItsEventsOnItsOwnThread) {
  auto main = std::this_thread::get_id();
  // Written on the writer's thread and read by the test on the main one, so the members are
  // atomic.
  struct Outcome {
    std::atomic<int> complete{0}, failed{0};
    std::atomic<bool> onMain{false};
  };
  // Shared by value with the handlers, so that one running late on the other thread still has
  // valid memory to write to.
  auto outcome = std::make_shared<Outcome>();
  DLC::DataSaver saver;
  saver.saveComplete += [outcome, main] {
    // Stored before the counter goes up. The test waits for the counter, so once it reads 1 this
    // answer is already visible.
    outcome->onMain = outcome->onMain || std::this_thread::get_id() == main;
    ++outcome->complete;
  };
  saver.saveFailed += [outcome] { ++outcome->failed; };
  // The folder "deep" does not exist yet; the writer has to create the parents of its target.
  saver.Start("bytes", SetFolder() / "deep" / "file.bin");
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return outcome->complete == 1; }));
  EXPECT_EQ(Read(SetFolder() / "deep" / "file.bin"), "bytes");
  EXPECT_FALSE(outcome->onMain);

  // The target is a folder that is not empty, so the file cannot be put in its place. The same
  // saver is used again after its first write has ended.
  fs::create_directories(SetFolder() / "taken" / "x");
  saver.Start("bytes", SetFolder() / "taken");
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return outcome->failed == 1; }));
  // Each run raises one outcome: the failed one must not add a completion.
  EXPECT_EQ(outcome->complete, 1);

  // A saver destroyed while its thread writes: the write finishes and tells nobody.
  {
    DLC::DataSaver gone;
    gone.saveComplete += [outcome] { ++outcome->complete; };
    gone.Start("late", SetFolder() / "late.bin");
  }
  // With the saver gone no event can be awaited, so the file's content serves as the sign that the
  // write has ended.
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return Read(SetFolder() / "late.bin") == "late"; }));
}

TEST_F(DLCSystemTest, ControllerFindsTheFirstSetOfAKind) {
  DLCSystem* weapons = MakeSet();
  DLCSystem* zombies = MakeSet("Zombies");
  zombies->DLCType = DLC::DLCType::Zombies;
  auto* controller = GameObject::Create("Controller")->AddComponent<DLC::DLCController>();
  // The zombies set stands first, so finding weapons shows that the search goes by kind and not by
  // position.
  controller->dlcList = {zombies, weapons};
  EXPECT_EQ(DLC::DLCController::instance.get(), controller);
  EXPECT_EQ(controller->GetDLC(DLC::DLCType::Weapons), weapons);
  EXPECT_EQ(controller->GetDLC(DLC::DLCType::Zombies), zombies);
  // A kind that no listed set has gives null, which callers must expect.
  EXPECT_EQ(controller->GetDLC(DLC::DLCType::Vehicles), nullptr);
}

}  // namespace
