// The maps catalogue: its document, mission lookups, bundle lists and the mission download queue.

#include <gtest/gtest.h>

#include "config/ConfigController.h"
#include "content/MapsConfig.h"
#include "foundations/Localization.h"
#include "tests/content/ContentFixture.h"

using engine::LogType;
using Mission = MapsConfig::Mission;

namespace contenttest {
namespace {

// The scene doubles as the mission's name. Name has to be copied first, because the next line
// moves the string away.
Mission MissionOf(std::string scene, std::vector<std::string> bundles = {}, std::vector<std::string> skins = {}) {
  Mission mission;
  mission.Name = scene;
  mission.Scene = std::move(scene);
  mission.DLCList = std::move(bundles);
  mission.Skins = std::move(skins);
  return mission;
}

class MapsConfigTest : public ContentTest {
 protected:
  // The configuration object of the first scene: the holder and the catalogue, set up before
  // the object wakes, as a scene would.
  MapsConfig* PlaceCatalogue(bool debug, std::vector<MapsConfig::Chapter> chapters = {}) {
    engine::GameObject* go = engine::GameObject::Create("Config");
    // Components wake when their object is active. Keeping it inactive lets DebugVersion and
    // Chapters be filled in first, so both components see them on waking.
    go->SetActive(false);
    go->AddComponent<ConfigController>()->DebugVersion = debug;
    auto* maps = go->AddComponent<MapsConfig>();
    maps->Chapters = std::move(chapters);
    go->SetActive(true);
    return maps;
  }
  // A catalogue as the scene set it, without a document.
  MapsConfig* Catalogue(std::vector<MapsConfig::Chapter> chapters) {
    // Here the object is active from the start, so the component is awake before its chapters
    // arrive. That suits tests which call the catalogue directly and need no configuration
    // document.
    auto* maps = engine::GameObject::Create("Maps")->AddComponent<MapsConfig>();
    maps->Chapters = std::move(chapters);
    return maps;
  }
  static std::string CatalogueJson(const std::vector<MapsConfig::Chapter>& chapters) {
    nlohmann::json document;
    document["autokill_timer"] = 12.5;
    document["autokill_zombie_count"] = 2;
    // LevelBase is a plain string and Tutorial0 an object with its own fields. FirstParstLevels is
    // left out on purpose of the reading test, which expects it to be empty.
    document["SystemScenes"] = {{"LevelBase", "LVL_BASE"},
                                {"Tutorial0", {{"Scene", "TUT_0"}, {"GameMode", "Tutorial"}}}};
    document["Chapters"] = chapters;
    return document.dump();
  }
};

TEST_F(MapsConfigTest, TheDocumentFillsTheCatalogueAndTheSceneKeepsTheRest) {
  EXPECT_EQ(MapsConfig::Instanse(), nullptr);  // never made by code
  EXPECT_TRUE(engine::FindObjectsOfType<MapsConfig>().empty());

  AddMirror();
  // Bundles and skins are given separately so that the order in which they are joined can be
  // checked after loading.
  Mission harbor = MissionOf("LVL_HARBOR", {"harbor"}, {"zombie.skin"});
  harbor.UseMatchmaking = true;
  harbor.Relesed = true;
  harbor.GameModes = {{.GameMode = "Clearing", .Arrangements = {{.Arrangement = "Night", .Scenarios = {"s1", "s2"}}}}};
  // The document must be on the mirror before StartConfigs begins to fetch.
  WriteConfig(0, "MapsConfig.json", CatalogueJson({{.Name = "One", .Missions = {harbor}}}));
  StartConfigs();
  LocalizationHelperAsset names;
  MapsConfig* maps = PlaceCatalogue(false);
  maps->LocalizationHelper = &names;
  EXPECT_TRUE(maps->Chapters.empty());  // until the document arrives
  EXPECT_EQ(MapsConfig::Instanse(), maps);

  ASSERT_TRUE(WaitFor([] { return ConfigController::AllConfigLoaded(); }));
  EXPECT_FLOAT_EQ(maps->autokill_timer, 12.5f);
  EXPECT_EQ(maps->autokill_zombie_count, 2);
  EXPECT_EQ(maps->SystemScenes.LevelBase, "LVL_BASE");
  EXPECT_EQ(maps->SystemScenes.Tutorial0.Scene, "TUT_0");
  EXPECT_TRUE(maps->SystemScenes.FirstParstLevels.empty());
  ASSERT_EQ(maps->Chapters.size(), 1u);
  const Mission& loaded = maps->Chapters[0].Missions.at(0);
  EXPECT_EQ(loaded.Scene, "LVL_HARBOR");
  EXPECT_TRUE(loaded.UseMatchmaking);
  EXPECT_TRUE(loaded.Relesed);
  // The needed bundles are the mission's own list followed by its skins.
  EXPECT_EQ(loaded.AllNeedDLC(), (std::vector<std::string>{"harbor", "zombie.skin"}));
  EXPECT_EQ(loaded.GameModes.at(0).Arrangements.at(0).Scenarios, (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(maps->LocalizationHelper.get(), &names);  // not part of the document
}

TEST_F(MapsConfigTest, ANumberItsFieldCannotHoldRefusesTheWholeDocument) {
  MapsConfig* maps = Catalogue({});
  // Values that none of the documents below contain, so a field that was overwritten cannot look
  // untouched.
  maps->autokill_timer = 3.f;
  maps->autokill_zombie_count = 4;
  // A float ends near 3.4e38, so 1e39 does not fit, and a 32-bit int ends at 2147483647, below
  // 99999999999. In the second text the timer is a valid 1, yet it must stay 3: one bad number
  // refuses its valid neighbours too.
  for (const char* text :
       {R"({"autokill_timer": 1e39, "autokill_zombie_count": 1})",
        R"({"autokill_timer": 1, "autokill_zombie_count": 99999999999})", R"({"autokill_zombie_count": -1e20})"}) {
    std::string error;
    EXPECT_FALSE(engine::JsonUtility::FromJsonOverwrite(text, *maps, &error)) << text;
    EXPECT_NE(error.find("is out of range"), std::string::npos) << error;
    EXPECT_EQ(maps->autokill_timer, 3.f) << text;
    EXPECT_EQ(maps->autokill_zombie_count, 4) << text;
  }
}

TEST_F(MapsConfigTest, MissionsAreListedWithoutTheSystemChapterButFoundInIt) {
  // Only the exact name "system" marks the chapter that is left out. "System" with a capital is an
  // ordinary chapter, so C is listed and TUT is not.
  MapsConfig* maps = Catalogue({{.Name = "One", .Missions = {MissionOf("A"), MissionOf("B")}},
                                {.Name = "system", .Missions = {MissionOf("TUT")}},
                                {.Name = "System", .Missions = {MissionOf("C")}}});
  std::vector<std::string> listed;
  for (const Mission* mission : maps->GetAllMissionsEnumerator()) listed.push_back(mission->Scene);
  EXPECT_EQ(listed, (std::vector<std::string>{"A", "B", "C"}));
  // Lookup by scene covers the system chapter, so the listing and the lookup differ on purpose
  // here.
  ASSERT_NE(maps->FindMission("TUT"), nullptr);
  EXPECT_EQ(maps->FindMission("TUT")->Name, "TUT");
  // A scene that no mission has needs nothing.
  EXPECT_EQ(maps->DLCIsDownloadedProgress("NOWHERE"), 100);
  EXPECT_TRUE(maps->DLCIsDownloaded("NOWHERE"));
  // Without a content manager nothing of a mission counts as present.
  EXPECT_EQ(maps->DLCIsDownloadedProgress("A"), 100);  // A needs no bundle
  // Set before B's progress is asked for the first time, because a mission builds its bundle list
  // once and does not see later changes to DLCList.
  maps->Chapters[0].Missions[1].DLCList = {"b"};
  // The need for one bundle with no manager to ask counts as 0, not as an error.
  EXPECT_EQ(maps->DLCIsDownloadedProgress("B"), 0);
}

TEST_F(MapsConfigTest, BundleListsAreBuiltOnceAndTheHomeBaseIsLeftOutOnce) {
  // The home base appears in both lists, so the joined list holds it twice. Leaving it out removes
  // the first occurrence only: four entries become three, with the second LVL_BASE still there.
  Mission mission = MissionOf("M", {"LVL_BASE", "a"}, {"LVL_BASE", "s"});
  const std::vector<std::string>& all = mission.AllNeedDLC();
  EXPECT_EQ(all, (std::vector<std::string>{"LVL_BASE", "a", "LVL_BASE", "s"}));
  EXPECT_EQ(mission.AllNeedDLCWithoutBase(), (std::vector<std::string>{"a", "LVL_BASE", "s"}));
  mission.DLCList.push_back("late");
  // The same vector is handed out again, so references stay valid, and "late" is not in it: the
  // size remains 4, not 5.
  EXPECT_EQ(&mission.AllNeedDLC(), &all);
  EXPECT_EQ(mission.AllNeedDLC().size(), 4u);

  // The text is looked up under "MapWindow." followed by M. A mission without a name gives an
  // empty string instead of a key.
  Localization::Instanse()->Rewrite("MapWindow.M|The harbour\n");
  EXPECT_EQ(mission.LocalName(), "The harbour");
  EXPECT_EQ(Mission{}.LocalName(), "");
  EXPECT_TRUE(mission.AlwaysOpen());
}

TEST_F(MapsConfigTest, InDebugModeTheMissionsPresentAtFirstAccessNeedNoBundles) {
  AddMirror();
  WriteConfig(0, "Debug/MapsConfig.json",
              CatalogueJson({{.Name = "One", .Missions = {MissionOf("LATER", {"later"})}}}));
  StartConfigs();
  DLCManager* manager = Manager({});
  MapsConfig* maps = PlaceCatalogue(true, {{.Name = "One", .Missions = {MissionOf("EARLY", {"early"}, {"e.skin"})}}});
  // This first access must come while EARLY is in the catalogue and LATER is not; that order
  // separates the two outcomes below.
  ASSERT_EQ(MapsConfig::Instanse(), maps);
  // Both the bundle and the skin are gone, so there is nothing left to download and the progress
  // reads 100.
  EXPECT_TRUE(maps->FindMission("EARLY")->AllNeedDLC().empty());
  EXPECT_EQ(maps->DLCIsDownloadedProgress("EARLY"), 100);

  // A document that comes later keeps its lists.
  ASSERT_TRUE(WaitFor([] { return ConfigController::AllConfigLoaded(); }));
  ASSERT_NE(maps->FindMission("LATER"), nullptr);
  EXPECT_EQ(maps->FindMission("LATER")->DLCList, (std::vector<std::string>{"later"}));
  EXPECT_EQ(manager->GetDownloadedProgressDLC({"later"}, false, false), 100);  // unknown to the manager
}

TEST_F(MapsConfigTest, TheQueueFetchesEachMissionsBundlesOnceOneMissionAtATime) {
  AddMirror();
  DLCManager::DLCConfig list;
  for (const char* name : {"a1", "a2", "b1"}) {
    std::string bytes = Bytes(name, 3000);
    // The checksum is taken from the same bytes that are served, so the manager can accept each
    // download.
    list.DLCList.push_back(Item(name, {Serve(0, name, bytes)}, Md5Of(bytes)));
  }
  DLCManager* manager = Manager(list);
  MapsConfig* maps =
      Catalogue({{.Name = "One", .Missions = {MissionOf("A", {"a1"}, {"a2"}), MissionOf("B", {"a1", "b1"})}}});

  // The calls chain because each returns the catalogue. Repeats are dropped, both across calls (A)
  // and within one vector (B), so the queue holds A, B and NOWHERE.
  maps->AddDownloadInQueue("A")->AddDownloadInQueue("A")->AddDownloadInQueue(
      std::vector<std::string>{"B", "NOWHERE", "B"});
  EXPECT_TRUE(maps->DownloadQueueStarted());
  std::vector<std::string> order;
  ASSERT_TRUE(WaitFor([&] {
    // Sampled once per step and noted only when the name changes, so a download that spans many
    // frames appears once.
    if (auto* downloading = manager->GetDownloadManager()->DownlodingDLC.get()) {
      if (order.empty() || order.back() != downloading->Config.Name) order.push_back(downloading->Config.Name);
    }
    return !maps->DownloadQueueStarted();
  }));
  // B also needs a1, but A has fetched it by then, so only b1 is left for B. That makes three
  // requests for four needs.
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "a2", "b1"}));
  EXPECT_EQ(mirrors[0]->requestCount(), 3);
  std::vector<std::string> done;
  // NOWHERE belongs to no mission and so needs nothing, yet it takes its turn in the queue and is
  // reported like the others.
  for (const std::string& line : logs().messages()) {
    if (line.starts_with("Misson loaded completed:")) done.push_back(line);
  }
  EXPECT_EQ(done, (std::vector<std::string>{"Misson loaded completed:A", "Misson loaded completed:B",
                                            "Misson loaded completed:NOWHERE"}));

  // Queued once in a run: asking again after the download changes nothing.
  maps->AddDownloadInQueue("A");
  EXPECT_FALSE(maps->DownloadQueueStarted());
  // Lets a queue that was restarted by mistake log a second completion; the count covers the whole
  // run, so it must still be 1.
  StepFrames(5, 0.f);
  EXPECT_EQ(logs().Count(LogType::Log, "Misson loaded completed:A"), 1);
  EXPECT_TRUE(maps->DLCIsDownloaded("B"));
}

}  // namespace
}  // namespace contenttest
