/*
 * Checks how a level document is written onto a built level and read back from it. The fixture
 * builds an arrangement with a level and its locations beneath it, and also makes documents whose
 * values differ from the built ones, so an assertion can tell an applied location from an
 * untouched one. The tests pass both to LevelScenario and compare the resulting objects, directly,
 * after a trip through JSON text, or after saving and loading files. The level built last owns the
 * fixture's `arrangement` pointer, so the order in which a test builds its levels matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "match/AtackWavesManager.h"
#include "match/Herd.h"
#include "match/LevelProgressManager.h"
#include "match/LevelScenario.h"
#include "match/Location.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace {

using Config = LevelScenario::LevelConfig;

// A level as a scene builds it: an arrangement above the level progress, locations with a wave
// director each, and named herds.
class ScenarioTest : public testsupport::EngineTest {
 protected:
  // Each call builds a separate level and moves `arrangement` to the new one. The built values
  // (WaveOffset 7, one SceneMob wave, herds holding SceneHerdMob) never occur in Document(), so
  // whatever Rewrite leaves alone can be recognised.
  LevelProgressManager* Level(int locations, const std::vector<std::string>& herdNames, std::string mode = "Clearing") {
    auto* root = engine::GameObject::Create("Arrangement A");
    arrangement = root->AddComponent<Arrangement>();
    arrangement->GameMode = std::move(mode);
    auto* level = engine::GameObject::Create("Level", root->transform())->AddComponent<LevelProgressManager>();
    for (int i = 0; i < locations; ++i) {
      auto* go = engine::GameObject::Create("Location " + std::to_string(i), level->transform());
      auto* location = go->AddComponent<Location>();
      location->WavesManager = go->AddComponent<AtackWavesManager>();
      location->WavesManager->Waves.push_back({{"SceneMob"}, {}, {}, 3, 9});
      location->WavesManager->WaveOffset = 7;
      LevelProgressManager::ProgressItem item;
      item.AtackWavesLocation = location;
      // The herds go into the item in the order of herdNames, and HerdOf() finds them by that
      // index.
      for (const auto& name : herdNames) {
        auto* herd = engine::GameObject::Create(name, go->transform())->AddComponent<Herd>();
        herd->Mobs = {"SceneHerdMob"};
        item.Herds.push_back(herd);
      }
      level->ProgressObjects.push_back(item);
    }
    return level;
  }
  // ConfigVersion keeps its default here, and the tests rely on Rewrite accepting that default.
  static Config Document(int entries) {
    Config config;
    for (int i = 0; i < entries; ++i) {
      Config::WavesManager entry;
      // The offset and the timer depend on the index, so entries applied in the wrong order would
      // show: location 1 must end with 11 and 21, not 10 and 20.
      entry.WaveOffset = 10 + i;
      entry.StartTimer = 20 + i;
      entry.RepeatLastWave = false;
      entry.MinSpawnInterval = 0.5f;
      entry.MaxSpawnInterval = 2.f;
      entry.AlliesSpawnInterval = 30.f;
      // Filled by position: Zombies, InfiniteZombies, Allies, then MaxZombieCount 8 and StartTimer
      // 4.
      entry.Waves.push_back({{"Walker", "Runner:2"}, {"Walker:3:samples"}, {"Soldier"}, 8, 4});
      entry.Waves.push_back({{"Ogre"}, {}, {}, 1, 6});
      // Only the third flag is false, and the first test finds it in DamageActivation, so a
      // shifted flag would be noticed.
      entry.Herds.push_back({"Herd A", {"Walker", "Walker::samples"}, true, true, false, true});
      config.WavesManagers.push_back(entry);
    }
    return config;
  }
  // Neither this nor HerdOf() checks its index, so i must be below the number of locations the
  // level was built with.
  AtackWavesManager* Waves(LevelProgressManager* level, int i) {
    return level->ProgressObjects[i].AtackWavesLocation->WavesManager.get();
  }
  Herd* HerdOf(LevelProgressManager* level, int i, int h) { return level->ProgressObjects[i].Herds[h].get(); }

  Arrangement* arrangement = nullptr;
};

TEST_F(ScenarioTest, MoreEntriesThanLocationsAppliesTheCommonCount) {
  LevelProgressManager* level = Level(2, {"Herd A", "Herd B"});
  // Three entries meet two locations, so the entry with WaveOffset 12 has nowhere to go and must
  // simply be passed over.
  LevelScenario::Rewrite(level, Document(3));
  for (int i = 0; i < 2; ++i) {
    AtackWavesManager* waves = Waves(level, i);
    EXPECT_EQ(waves->WaveOffset, 10 + i);
    EXPECT_EQ(waves->StartTimer(), 20 + i);
    EXPECT_NE(waves->syncVarDirtyBits() & 8u, 0u);  // through the synchronised setter (the fourth value)
    EXPECT_FALSE(waves->RepeatLastWave);
    EXPECT_EQ(waves->MinSpawnInterval, 0.5f);
    EXPECT_EQ(waves->MaxSpawnInterval, 2.f);
    EXPECT_EQ(waves->AlliesSpawnInterval, 30.f);
    ASSERT_EQ(waves->Waves.size(), 2u);
    EXPECT_EQ(waves->Waves[0].Zombies, (std::vector<std::string>{"Walker", "Runner:2"}));
    EXPECT_EQ(waves->Waves[0].InfiniteZombies, (std::vector<std::string>{"Walker:3:samples"}));
    EXPECT_EQ(waves->Waves[0].Allies, (std::vector<std::string>{"Soldier"}));
    EXPECT_EQ(waves->Waves[0].MaxZombieCount, 8);
    EXPECT_EQ(waves->Waves[0].StartTimer, 4);
    Herd* a = HerdOf(level, i, 0);
    EXPECT_EQ(a->Mobs, (std::vector<std::string>{"Walker", "Walker::samples"}));
    EXPECT_TRUE(a->AwakenWhenRespawning);
    EXPECT_TRUE(a->ZeroReward);
    EXPECT_FALSE(a->DamageActivation);
    EXPECT_TRUE(a->KillActivation);
    EXPECT_TRUE(HerdOf(level, i, 1)->Mobs.empty());  // not named by the document: emptied
  }
  // Neither the surplus entry nor the unnamed Herd B counts as missing. The error is for the
  // opposite case, a herd the document names and the location lacks, as in the next test.
  EXPECT_FALSE(HasLog(engine::LogType::Error, "not found"));
}

TEST_F(ScenarioTest, FewerEntriesLeaveTheOtherLocationsAsBuilt) {
  // The locations have only Herd B while the document names only Herd A, so location 0 shows both
  // results at once: the missing herd is logged and the unnamed one is emptied.
  LevelProgressManager* level = Level(3, {"Herd B"});
  LevelScenario::Rewrite(level, Document(1));
  EXPECT_EQ(Waves(level, 0)->WaveOffset, 10);
  EXPECT_TRUE(HerdOf(level, 0, 0)->Mobs.empty());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Herd Herd A not found"));
  // Locations 1 and 2 lie beyond the single entry. Herds are emptied only where an entry applies,
  // so their Herd B keeps its mobs although the document never names it.
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(Waves(level, i)->WaveOffset, 7);
    ASSERT_EQ(Waves(level, i)->Waves.size(), 1u);
    EXPECT_EQ(Waves(level, i)->Waves[0].Zombies, (std::vector<std::string>{"SceneMob"}));
    EXPECT_EQ(HerdOf(level, i, 0)->Mobs, (std::vector<std::string>{"SceneHerdMob"}));
  }
}

TEST_F(ScenarioTest, OnlyVersionOneIsAppliedAndOnlyTheModesSection) {
  LevelProgressManager* level = Level(1, {"Herd A"}, "Boss");
  // Kept to show by comparison that Rewrite leaves this section as it was, although the document
  // below brings a Clearing section of its own.
  auto clearing = arrangement->Clearing;
  Config config = Document(1);
  config.ConfigVersion = "2.0";
  LevelScenario::Rewrite(level, config);
  // Still the built 7 and not the document's 10, so the other version was ignored as a whole.
  EXPECT_EQ(Waves(level, 0)->WaveOffset, 7);
  config.ConfigVersion = "1.0";
  config.Boss = std::make_shared<Arrangement::BossConfig>();
  config.Boss->RewardCoins = 5;
  config.Clearing = std::make_shared<Arrangement::ClearingConfig>();
  LevelScenario::Rewrite(level, config);
  EXPECT_EQ(arrangement->Boss, config.Boss);   // the document's object itself
  EXPECT_EQ(arrangement->Clearing, clearing);  // other modes' sections stay
  config.Boss.reset();
  LevelScenario::Rewrite(level, config);
  EXPECT_EQ(arrangement->Boss, nullptr);  // a document without it leaves none
}

TEST_F(ScenarioTest, ConvertToJsonAndBackReproducesTheLevel) {
  LevelProgressManager* level = Level(2, {"Herd A", "Herd B"}, "Samples");
  Config original = Document(2);
  original.Samples = std::make_shared<Arrangement::SamplesConfig>();
  original.Samples->Duration = 90.f;
  LevelScenario::Rewrite(level, original);
  // Changed after Rewrite, which had emptied this Herd B. The text then carries a mob that
  // Document() never contains, so the copy can only have got it through Convert.
  HerdOf(level, 1, 1)->Mobs = {"Runner:4"};
  std::string text = engine::JsonUtility::ToJson(LevelScenario::Convert(level), true);

  // From here `arrangement` belongs to the copy, while `level` still points to the first level.
  LevelProgressManager* copy = Level(2, {"Herd A", "Herd B"}, "Samples");
  std::string error;
  std::optional<Config> back = engine::JsonUtility::FromJson<Config>(text, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->Boss, nullptr);  // only the current mode's section
  EXPECT_EQ(back->Clearing, nullptr);
  ASSERT_NE(back->Samples, nullptr);
  LevelScenario::Rewrite(copy, *back);
  // Reads the copy's arrangement, so the 90 seconds set on the original document must have come
  // through the JSON.
  EXPECT_EQ(arrangement->Samples->Duration, 90.f);
  for (int i = 0; i < 2; ++i) {
    AtackWavesManager* a = Waves(level, i);
    AtackWavesManager* b = Waves(copy, i);
    EXPECT_EQ(b->WaveOffset, a->WaveOffset);
    EXPECT_EQ(b->StartTimer(), a->StartTimer());
    EXPECT_EQ(b->RepeatLastWave, a->RepeatLastWave);
    ASSERT_EQ(b->Waves.size(), a->Waves.size());
    for (std::size_t w = 0; w < a->Waves.size(); ++w) {
      EXPECT_EQ(b->Waves[w].Zombies, a->Waves[w].Zombies);
      EXPECT_EQ(b->Waves[w].InfiniteZombies, a->Waves[w].InfiniteZombies);
      EXPECT_EQ(b->Waves[w].MaxZombieCount, a->Waves[w].MaxZombieCount);
    }
    for (int h = 0; h < 2; ++h) EXPECT_EQ(HerdOf(copy, i, h)->Mobs, HerdOf(level, i, h)->Mobs);
  }
  // Applied straight back, without the JSON, the herds keep their mobs too.
  LevelScenario::Rewrite(level, LevelScenario::Convert(level));
  EXPECT_EQ(HerdOf(level, 1, 1)->Mobs, (std::vector<std::string>{"Runner:4"}));
}

TEST_F(ScenarioTest, EditorSavesAndLoadsThroughTheLocalFolder) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folders.
  fs::path root = fs::temp_directory_path() / ("tarnby-editor-" + std::to_string(getpid()));
  fs::create_directories(root / "data");
  fs::create_directories(root / "configs");
  // The unnamed stream closes at the end of this statement, so the file is complete before
  // anything reads it. Its DLCVersion "E" returns below as the folder that OldSaveConfig writes
  // to.
  std::ofstream(root / "configs" / "Editor.json") << R"({"DLCVersion": "E"})";
  // The data path is the `data` folder, while the configs are found in its sibling `configs`, so
  // both have to lie under the same root.
  engine::Application::SetDataPath(root / "data");
  LevelProgressManager* level = Level(1, {"Herd A"});
  LevelScenario::Rewrite(level, Document(1));
  LevelScenario::SaveScenarioInEditor("Level1", arrangement);  // the arrangement finds its level
  LevelScenario::OldSaveConfig("Scene1", level);
  EXPECT_TRUE(fs::exists(root / "configs" / "E" / "levels" / "Scene1[0].json"));
  // A fresh level with WaveOffset 7 takes over `arrangement`, so the load below goes into the
  // copy, and the 10 found there can only come from the file.
  LevelProgressManager* copy = Level(1, {"Herd A"});
  LevelScenario::LoadScenarioInEditor("Level1", arrangement);
  EXPECT_EQ(Waves(copy, 0)->WaveOffset, 10);
  EXPECT_EQ(HerdOf(copy, 0, 0)->Mobs, HerdOf(level, 0, 0)->Mobs);
  LevelScenario::LoadScenarioInEditor("Missing", copy);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Download Level Config Error"));
  // The path is cleared before the folder it points into is removed.
  engine::Application::SetDataPath({});
  fs::remove_all(root);
}

}  // namespace
