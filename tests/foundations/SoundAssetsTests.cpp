/*
 * Writes small JSON asset files into a temporary data folder and loads them through Resources,
 * checking the objects that come out and the lines that are logged. Lists name their packs by
 * resource path and packs name their clips the same way, so loading one list pulls in the whole
 * chain. A missing reference costs a warning and is left out, while a document of the wrong shape
 * loads as null with an error. The last test leaves the temporary folder and reads the game's own
 * mixer instead.
 */
#include <string>

#include <gtest/gtest.h>

#include "foundations/MusicPack.h"
#include "foundations/SoundAssets.h"
#include "foundations/SoundPack.h"
#include "platform/core/Resources.h"
#include "tests/foundations/SoundFixture.h"

namespace soundtest {
namespace {

using engine::LogType;
using engine::Resources;

// Adds a data folder and the asset loaders to the sound fixture. The base constructor has already
// set up its own folder for preferences, so the two folders stay apart.
class SoundAssetsTest : public SoundTest {
 protected:
  // The data path is set before the files are written and the cache is cleared, so nothing loaded
  // by an earlier test can answer for a path used here.
  SoundAssetsTest() : _data("sound-assets") {
    engine::Application::SetDataPath(_data.path());
    Resources::Clear();
    RegisterSoundAssetLoaders();
    Write("Audio/ClickA.clip", R"({ "length": 0.1 })");
    Write("Audio/ClickB.clip", R"({ "length": 0.2 })");
    Write("Audio/Loop.clip", R"({ "length": 8 })");
  }
  // The body runs before _data is destroyed, so cached assets are dropped and the data path is
  // reset while the folder still exists.
  ~SoundAssetsTest() override {
    Resources::Clear();
    engine::Application::SetDataPath({});
  }

  // Paths are relative to the Resources folder and carry an extension; the matching load leaves it
  // off. "Sounds/UI.soundlist" is loaded as "Sounds/UI".
  void Write(const std::string& path, const std::string& text) {
    testsupport::WriteFile(_data.path() / "Resources" / path, text);
  }

 private:
  testsupport::TempFolder _data;
};

TEST_F(SoundAssetsTest, SoundListsLoadWithTheirPacksAndClipsByPath) {
  Write("Sounds/Clicks.soundpack", R"({ "sounds": ["Audio/ClickA", "Audio/ClickB"] })");
  // The list finds its packs by path ("Sounds/Clicks"), but its items refer to them by bare name
  // ("Clicks"), which is the file name without folder or extension.
  Write("Sounds/UI.soundlist", R"({ "packs": ["Sounds/Clicks"], "soundItemList": [
      { "objectKey": "Button", "soundPack": "Clicks" },
      { "objectKey": "Hum", "soundPack": "Clicks", "playOnAwake": true, "loop": true } ] })");
  auto* list = Resources::Load<SoundPackList>("Sounds/UI");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->name(), "UI");
  SoundPack* pack = list->GetSoundPack("Clicks");
  ASSERT_NE(pack, nullptr);
  ASSERT_EQ(pack->sounds.size(), 2u);
  EXPECT_EQ(pack->sounds[1]->name(), "ClickB");
  EXPECT_FLOAT_EQ(pack->sounds[1]->length(), 0.2f);
  const SoundPackList::SoundItem* hum = list->GetSoundItem("Hum");
  ASSERT_NE(hum, nullptr);
  EXPECT_EQ(hum->soundPack, "Clicks");
  EXPECT_TRUE(hum->playOnAwake);
  EXPECT_TRUE(hum->loop);
  // "Button" gives no flags in the document, so this reads the default.
  EXPECT_FALSE(list->GetSoundItem("Button")->loop);
  EXPECT_TRUE(logs().messages().empty()) << ::testing::PrintToString(logs().messages());
}

TEST_F(SoundAssetsTest, MusicListsLoadWithTheirEnumerationsByName) {
  Write("Music/Waves.musicpack", R"({ "mainLoop": "Audio/Loop", "shortIntro": "Audio/ClickA" })");
  // The same pack appears in both lists on purpose, and the second game mode names nothing but
  // itself so that its defaults can be read.
  Write("Music/Main.musiclist", R"({ "packs": ["Music/Waves"], "ambientPacks": ["Music/Waves"],
      "sceneMusicList": [ { "sceneName": "LVL_1", "fadeType": "Volume", "gameModes": [
        { "gameMode": "Boss", "ambientPack": "Waves", "wavesMusicPack": "Waves", "bossMusicPack": "Waves",
          "musicStartType": "OnSceneStart", "musicCrossFadeInWaves": "Ignore" },
        { "gameMode": "Clearing" } ] } ] })");
  auto* list = Resources::Load<MusicPackList>("Music/Main");
  ASSERT_NE(list, nullptr);
  MusicPack* waves = list->GetMusicPack("Waves");
  ASSERT_NE(waves, nullptr);
  // One path yields one shared object, so the ambient list and the music list hold the same pack
  // and not two copies.
  EXPECT_EQ(list->GetAmbientPack("Waves"), waves);
  EXPECT_EQ(waves->mainLoop->name(), "Loop");
  EXPECT_EQ(waves->longIntro.get(), nullptr);  // absent clips are allowed
  EXPECT_EQ(waves->outro.get(), nullptr);
  const MusicPackList::SceneMusicItem* scene = list->GetSceneMusic("LVL_1");
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->fadeType, MusicFadeType::Volume);
  ASSERT_EQ(scene->gameModes.size(), 2u);
  EXPECT_EQ(scene->gameModes[0].musicStartType, MusicStartType::OnSceneStart);
  EXPECT_EQ(scene->gameModes[0].musicCrossFadeInWaves, MusicCrossFadeType::Ignore);
  // The "Clearing" mode leaves both fields out: the defaults are to start with the wave and to
  // cross-fade.
  EXPECT_EQ(scene->gameModes[1].musicStartType, MusicStartType::OnWaveStart);
  EXPECT_EQ(scene->gameModes[1].musicCrossFadeInWaves, MusicCrossFadeType::CrossFade);
  EXPECT_EQ(list->GetSceneMusic("LVL_2"), nullptr);
  EXPECT_TRUE(logs().messages().empty()) << ::testing::PrintToString(logs().messages());
}

TEST_F(SoundAssetsTest, AMissingClipOrPackIsLeftOutWithALine) {
  Write("Sounds/Clicks.soundpack", R"({ "sounds": ["Audio/ClickA", "Audio/Gone"] })");
  Write("Sounds/UI.soundlist", R"({ "packs": ["Sounds/Clicks", "Sounds/Lost"] })");
  Write("Music/Waves.musicpack", R"({ "mainLoop": "Audio/NoLoop" })");
  // This one load also loads the Clicks pack, so it produces two warnings: one from the pack about
  // its clip and one from the list about its other pack.
  auto* list = Resources::Load<SoundPackList>("Sounds/UI");
  ASSERT_NE(list, nullptr);
  // Two packs were named and one exists. The list shrinks and holds no null entry; the pack's
  // clips behave the same way.
  ASSERT_EQ(list->packs.size(), 1u);
  EXPECT_EQ(list->packs[0]->sounds.size(), 1u);
  EXPECT_TRUE(HasLog(LogType::Warning, "Clicks: no clip \"Audio/Gone\"; left out"));
  EXPECT_TRUE(HasLog(LogType::Warning, "UI: no sound pack \"Sounds/Lost\"; left out"));
  auto* waves = Resources::Load<MusicPack>("Music/Waves");
  ASSERT_NE(waves, nullptr);
  // A single field has nothing to be left out of, so it stays null and the pack still loads.
  EXPECT_EQ(waves->mainLoop.get(), nullptr);
  EXPECT_TRUE(HasLog(LogType::Warning, "Waves: no clip \"Audio/NoLoop\""));
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(SoundAssetsTest, DocumentsOfTheWrongShapeLoadNothingWithALineNamingTheField) {
  struct Case {
    const char* file;
    const char* text;
    const char* line;
  };
  // Each line is only a part of the expected message. The last row is a list that names itself as
  // a pack, which has to end in an error and not in endless loading.
  const Case cases[] = {
      {"Bad/A.soundpack", R"({ "sounds": "Audio/ClickA" })", "\"sounds\" is not a list"},
      {"Bad/B.soundpack", R"({ "sounds": [3] })", "a clip path is not a text"},
      {"Bad/C.soundlist", R"({ "soundItemList": [ { "objectKey": 1 } ] })", "\"objectKey\" is not a text"},
      {"Bad/D.soundlist", R"({ "soundItemList": [ { "loop": "yes" } ] })", "\"loop\" is not true or false"},
      {"Bad/E.musiclist", R"({ "sceneMusicList": [ { "fadeType": "Slow" } ] })", "\"fadeType\" has no member \"Slow\""},
      {"Bad/F.musicpack", R"([1])", "not a JSON object"},
      {"Bad/G.musicpack", R"({ "mainLoop": )", "Bad/G.musicpack"},
      {"Bad/H.soundlist", R"({ "packs": ["Bad/H"] })", "refers to itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Write(c.file, c.text);
    // Clears the lines of the previous file, so the count below covers this file alone.
    logs().Clear();
    // Cuts at the first dot: "Bad/A.soundpack" becomes "Bad/A".
    std::string path = std::string(c.file).substr(0, std::string(c.file).find('.'));
    // All four types are tried on the one path, whatever the file's extension. None may load, and
    // the expected error has to appear exactly once over the four attempts.
    EXPECT_EQ(Resources::Load<SoundPack>(path), nullptr);
    EXPECT_EQ(Resources::Load<SoundPackList>(path), nullptr);
    EXPECT_EQ(Resources::Load<MusicPack>(path), nullptr);
    EXPECT_EQ(Resources::Load<MusicPackList>(path), nullptr);
    EXPECT_EQ(logs().Count(LogType::Error, c.line), 1) << ::testing::PrintToString(logs().messages());
  }
}

TEST_F(SoundAssetsTest, TheGamesMixerHasTheGroupsAndParametersTheServicesUse) {
  // Points at the game's real assets in place of the temporary folder. The fixture's destructor
  // resets the path.
  engine::Application::SetDataPath(ASSETS_DIR);
  auto* mixer = Resources::Load<engine::AudioMixer>("Audio/MainMixer");
  ASSERT_NE(mixer, nullptr);
  for (const char* group : {"SFX", "UI"}) {
    ASSERT_FALSE(mixer->FindMatchingGroups(group).empty()) << group;
    EXPECT_EQ(mixer->FindMatchingGroups(group).front()->name(), group);
  }
  for (const char* parameter : {"music_volume", "sound_volume", "global_music_volume", "sfx_volume", "ui_volume"}) {
    // Starts at 1 so that a call which reports success without writing a value fails the check for
    // 0.
    float value = 1.f;
    EXPECT_TRUE(mixer->GetFloat(parameter, value)) << parameter;
    EXPECT_EQ(value, 0.f) << parameter;
  }
  EXPECT_TRUE(logs().messages().empty()) << ::testing::PrintToString(logs().messages());
}

}  // namespace
}  // namespace soundtest
