/*
 * Checks the path of a volume from a slider or stored preference through decibels to the mixer,
 * and the way sound keys become clips on audio sources. The media manager and the volume
 * controllers share preference keys and mixer parameters of the same names, such as
 * "music_volume". The sound manager turns a key into an item, the item into a pack and the pack
 * into a random clip, and importers do this for a placed source. Several steps wait for the first
 * frame, so it matters in these tests whether a check stands before or after Step.
 */
#include <cmath>
#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "foundations/MainSoundManager.h"
#include "foundations/MediaManager.h"
#include "foundations/PlaySoundScript.h"
#include "foundations/SoundImporter.h"
#include "foundations/VolumeController.h"
#include "foundations/VolumeDecibels.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Transform.h"
#include "tests/foundations/SoundFixture.h"

namespace soundtest {
namespace {

using engine::GameObject;
using engine::LogType;
using engine::PlayerPrefs;

// The conversion is 20 ln v with a floor of -80 dB, and the way back is exp(dB / 20). The natural
// logarithm makes the curve steeper than the usual decibel scale, so swapping in log10 would
// change every stored volume's loudness.
TEST(VolumeDecibelsTest, VolumesGoToNaturalLogDecibelsWithSilenceAtTheFloor) {
  struct Case {
    float volume;
    float decibels;
  };
  // The floor is met at exp(-4), about 0.0183. That is why 0.02 still gets its own value while
  // 0.01 is held at -80. Zero, negative and NaN volumes have no usable logarithm and also go to
  // the floor.
  const Case cases[] = {
      {1.f, 0.f},           {0.5f, -13.862944f},  // 20 ln 0.5, not 20 log10 0.5 (-6.02)
      {0.3f, -24.079456f},  {0.1f, -46.051702f},
      {0.02f, -78.240460f}, {0.01f, -80.f},  // 20 ln 0.01 is -92.10: below the floor
      {0.f, -80.f},                          // never minus infinity
      {-0.5f, -80.f},       {std::numeric_limits<float>::quiet_NaN(), -80.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    EXPECT_NEAR(VolumeDecibels::FromVolume(c.volume), c.decibels, 1e-4f);
  }
  EXPECT_NEAR(VolumeDecibels::ToVolume(0.f), 1.f, 1e-6f);
  EXPECT_NEAR(VolumeDecibels::ToVolume(-13.862944f), 0.5f, 1e-6f);
  // The floor does not convert back to 0: exp(-80 / 20) is about 0.018.
  EXPECT_NEAR(VolumeDecibels::ToVolume(-80.f), std::exp(-4.f), 1e-6f);
  // The round trip holds only above the floor, so the smallest volume tried is 0.05, which is
  // about -59.9 dB.
  for (float v : {0.05f, 0.25f, 0.75f}) EXPECT_NEAR(VolumeDecibels::ToVolume(VolumeDecibels::FromVolume(v)), v, 1e-5f);
}

class MediaManagerTest : public SoundTest {
 protected:
  // The mixer is assigned after AddComponent, which is early enough because the manager first
  // writes to it in its first frame. A test that needs the stored volumes mixed has to call Step.
  MediaManager* Media() {
    auto* media = GameObject::Create("Media")->AddComponent<MediaManager>();
    media->AudioMixer = mixer();
    return media;
  }
};

TEST_F(MediaManagerTest, StoredVolumesDefaultToAHalfAndReachTheMixerBeforeTheFirstFrame) {
  struct Case {
    std::map<std::string, float> stored;
    float music;
    float sound;
  };
  // An absent key reads as 0.5, and 20 ln 0.5 is -13.862944. The second row stores only one key,
  // to show that each volume falls back on its own.
  const Case cases[] = {
      {{}, -13.862944f, -13.862944f},
      {{{"music_volume", 1.f}}, 0.f, -13.862944f},
      {{{"music_volume", 0.f}, {"sound_volume", 0.1f}}, -80.f, -46.051702f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.size());
    PlayerPrefs::DeleteAll();
    for (const auto& [key, value] : c.stored) PlayerPrefs::SetFloat(key, value);
    // Back to the parameter's default of 0 dB; otherwise the value mixed in the previous case
    // would still be there for the check before Step.
    mixer()->ClearFloat("music_volume");
    mixer()->ClearFloat("sound_volume");
    MediaManager* media = Media();
    EXPECT_EQ(MediaManager::Instance(), media);
    EXPECT_EQ(Decibels("music_volume"), 0.f);  // not before its first frame
    Step();
    EXPECT_NEAR(Decibels("music_volume"), c.music, 1e-4f);
    EXPECT_NEAR(Decibels("sound_volume"), c.sound, 1e-4f);
    // The manager has to go before the next case, since a second one would be removed in favour of
    // the first.
    engine::DestroyImmediate(media->gameObject());
  }
}

// No manager is created here: saving and reading are static and work on the preferences alone. The
// mixer stays at 0 dB after the save, so a caller who wants the change heard must set the mixer
// too.
TEST_F(MediaManagerTest, SavedVolumesAreStoredUnderTheirKeysAndLeaveTheMixerAlone) {
  EXPECT_EQ(MediaManager::GetMusicVolume(), 0.5f);
  EXPECT_EQ(MediaManager::GetSoundVolume(), 0.5f);
  MediaManager::SaveMusicVolume(0.2f);
  MediaManager::SaveSoundVolume(0.9f);
  EXPECT_EQ(PlayerPrefs::GetFloat("music_volume"), 0.2f);
  EXPECT_EQ(PlayerPrefs::GetFloat("sound_volume"), 0.9f);
  EXPECT_EQ(MediaManager::GetMusicVolume(), 0.2f);
  EXPECT_EQ(Decibels("music_volume"), 0.f);
}

TEST_F(MediaManagerTest, MuteSwitchesSetTheirOwnParameterToTheFloorAndBackToZeroDecibels) {
  // A stored value other than the default, so that unmuting to 0 dB can be told from unmuting to
  // the stored volume.
  PlayerPrefs::SetFloat("sound_volume", 0.1f);
  MediaManager* media = Media();
  Step();
  struct Case {
    void (MediaManager::*mute)();
    void (MediaManager::*unmute)();
    const char* parameter;
  };
  // Pairs of member function pointers let one loop cover the three switches, each with the one
  // parameter it may touch.
  const Case cases[] = {
      {&MediaManager::MuteMusic, &MediaManager::UnMuteMusic, "global_music_volume"},
      {&MediaManager::MuteSFX, &MediaManager::UnMuteSFX, "sfx_volume"},
      {&MediaManager::MuteUI, &MediaManager::UnMuteUI, "ui_volume"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    (media->*c.mute)();
    EXPECT_EQ(Decibels(c.parameter), -80.f);
    for (const char* other : {"global_music_volume", "sfx_volume", "ui_volume"}) {
      if (std::string(other) != c.parameter) {
        EXPECT_EQ(Decibels(other), 0.f) << other;
      }
    }
    (media->*c.unmute)();
    EXPECT_EQ(Decibels(c.parameter), 0.f);  // whatever the stored sound volume
  }
  // The player's volume and the mute switches are separate parameters. Muting and unmuting leave
  // the stored 0.1, mixed as 20 ln 0.1, where the first frame put it.
  EXPECT_NEAR(Decibels("sound_volume"), -46.051702f, 1e-4f);
}

TEST_F(MediaManagerTest, ASecondManagerGoesAndTheFirstSurvivesSceneLoads) {
  MediaManager* first = Media();
  // Held through a Ref because the second manager is destroyed during the test; the Ref then reads
  // as false, where a plain pointer would dangle.
  engine::Ref<MediaManager> second(Media());
  Step();
  EXPECT_FALSE(second);
  EXPECT_EQ(MediaManager::Instance(), first);
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  engine::SceneManager::LoadScene("Next");
  StepFrames(2);
  EXPECT_EQ(MediaManager::Instance(), first);
}

// The mixer field is left null. Both the first frame and the mute call have to get through that
// without an error.
TEST_F(MediaManagerTest, WithoutAMixerSettingAVolumeIsOnlyALine) {
  auto* media = GameObject::Create("Media")->AddComponent<MediaManager>();
  Step();
  media->MuteSFX();
  EXPECT_TRUE(HasLog(LogType::Warning, "MediaManager: no audio mixer to set \"sfx_volume\" on"));
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// Builds the two sound lists in code, with one working key and two dead ends on the user-interface
// side. The fixture owns lists and packs through shared pointers, while the manager is handed
// plain pointers to the lists.
class SoundManagerTest : public SoundTest {
 protected:
  SoundManagerTest() {
    _ui = std::make_shared<SoundPackList>("UISounds");
    _sfx = std::make_shared<SoundPackList>("SFXSounds");
    _clicks = std::make_shared<SoundPack>("Clicks");
    _empty = std::make_shared<SoundPack>("Empty");
    _steps = std::make_shared<SoundPack>("Steps");
    for (const char* name : {"ClickA", "ClickB", "ClickC"}) _clicks->sounds.emplace_back(Clip(0.1f, name));
    _steps->sounds.emplace_back(Clip(2.f, "Step"));
    _ui->packs = {_clicks.get(), _empty.get()};
    // "Silent" leads to a pack without clips and "Lost" to a pack that is not in the list, which
    // are two different places for a lookup to stop.
    _ui->soundItemList = {{"Button", "Clicks"}, {"Silent", "Empty"}, {"Lost", "NoSuchPack"}};
    _sfx->packs = {_steps.get()};
    // The two flags are play on awake and loop, so "Walk" starts by itself and repeats while
    // "Once" does neither.
    _sfx->soundItemList = {{"Walk", "Steps", true, true}, {"Once", "Steps", false, false}};
  }

  // The fields are filled in after AddComponent, so a test calls Step before it relies on the
  // manager. Unlike the media manager, this one is not the instance until its first frame.
  MainSoundManager* Manager() {
    auto* manager = GameObject::Create("Sounds")->AddComponent<MainSoundManager>();
    manager->uiSoundPackList = _ui.get();
    manager->sfxSoundPackList = _sfx.get();
    manager->mainUIAudioSource = Source("UI source");
    return manager;
  }

  std::shared_ptr<SoundPackList> _ui, _sfx;
  std::shared_ptr<SoundPack> _clicks, _empty, _steps;
};

TEST_F(SoundManagerTest, TheInstanceIsSetBeforeTheFirstFrameAndALaterManagerGoes) {
  MainSoundManager* first = Manager();
  EXPECT_EQ(MainSoundManager::Instance(), nullptr);
  Step();
  EXPECT_EQ(MainSoundManager::Instance(), first);
  // The later manager removes itself in its own first frame, so the Ref is checked after another
  // Step.
  engine::Ref<MainSoundManager> second(Manager());
  Step();
  EXPECT_FALSE(second);
  EXPECT_EQ(MainSoundManager::Instance(), first);
}

TEST_F(SoundManagerTest, AUISoundPlaysARandomClipOfItsPackAsOverlappingOneShots) {
  MainSoundManager* manager = Manager();
  Step();
  std::map<std::string, int> picks;
  // With three clips, 3000 draws give 1000 each on average with a standard deviation of about 26.
  // The tolerance of 150 is nearly six deviations, so a fair pick practically never fails while a
  // skewed one does.
  for (int i = 0; i < 3000; ++i) {
    engine::AudioClip* clip = manager->GetUISound("Clicks");
    ASSERT_NE(clip, nullptr);
    ++picks[clip->name()];
  }
  ASSERT_EQ(picks.size(), 3u);
  for (const auto& [name, count] : picks) EXPECT_NEAR(count, 1000, 150) << name;

  manager->PlayUISound("Button");
  manager->PlayUISound("Button");
  // One-shots are counted apart from the source's own clip: two quick presses overlap as two
  // sounds, and isPlaying stays false because the source itself was never started.
  EXPECT_EQ(manager->mainUIAudioSource->oneShotCount(), 2);
  EXPECT_FALSE(manager->mainUIAudioSource->isPlaying());
}

TEST_F(SoundManagerTest, KeysAndPacksTheListsLackPlayNothing) {
  MainSoundManager* manager = Manager();
  Step();
  manager->PlayUISound("Nope");
  EXPECT_EQ(logs().Count(LogType::Warning, "MAIN SOUND MANAGER: NOT FOUND ITEM WITH KEY\"Nope\" IN UI SOUND PACKS"), 1);
  manager->PlayUISound("Walk");  // an effects key is not a user-interface one
  EXPECT_TRUE(HasLog(LogType::Warning, "WITH KEY\"Walk\""));
  // Both keys exist as items, but neither reaches a clip: one pack is empty and the other is not
  // in the list. The source must be left alone and no error logged.
  manager->PlayUISound("Silent");
  manager->PlayUISound("Lost");
  EXPECT_EQ(manager->mainUIAudioSource->oneShotCount(), 0);
  // The sound type selects the list, so a pack or key known to the effects list is unknown to the
  // user-interface list.
  EXPECT_EQ(manager->GetSound("Steps", SoundType::UI), nullptr);
  EXPECT_EQ(manager->GetSound("Steps", SoundType::SFX)->name(), "Step");
  EXPECT_EQ(manager->GetSoundItem("Walk", SoundType::UI), nullptr);
  EXPECT_EQ(manager->GetSoundItem("Walk", SoundType::SFX)->soundPack, "Steps");
  // A value outside the enumeration selects no list and gives null.
  EXPECT_EQ(manager->GetSoundItem("Walk", static_cast<SoundType>(7)), nullptr);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// The importer works in two steps. On activation it silences the source and routes it to the mixer
// group of its sound type; in the first frame it replaces the clip and takes over the item's
// flags. It needs the media manager's mixer for the first step and the sound manager's lists for
// the second.
TEST_F(SoundManagerTest, AnImporterRoutesItsSourceAndTakesTheItemsClipAndFlags) {
  auto* media = GameObject::Create("Media")->AddComponent<MediaManager>();
  media->AudioMixer = mixer();
  Manager();
  Step();
  struct Case {
    const char* key;
    SoundType type;
    const char* group;
    bool playing;
    bool loop;
  };
  const Case cases[] = {
      {"Walk", SoundType::SFX, "Master/SFX", true, true},
      {"Once", SoundType::SFX, "Master/SFX", false, false},
      {"Button", SoundType::UI, "Master/UI", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Kept inactive so that key and type are set before the importer wakes; a live object would
    // wake with them still empty.
    GameObject* go = Inactive(c.key);
    auto* source = go->AddComponent<engine::AudioSource>();
    source->SetClip(Clip(9.f, "Placed"));  // playing on awake: the importer silences it first
    auto* importer = go->AddComponent<SoundImporter>();
    importer->objectKey = c.key;
    importer->soundType = c.type;
    // Wakes the source and the importer together. The checks up to Step see only the silencing and
    // the routing.
    go->SetActive(true);
    EXPECT_FALSE(source->isPlaying());
    ASSERT_NE(source->outputAudioMixerGroup(), nullptr);
    EXPECT_EQ(source->outputAudioMixerGroup()->path(), c.group);
    Step();
    // The clip placed on the source is replaced even when the item does not play on awake, so a
    // later Play uses the item's sound.
    EXPECT_NE(source->clip()->name(), "Placed");
    EXPECT_EQ(source->isPlaying(), c.playing);
    EXPECT_EQ(source->playOnAwake(), c.playing);
    EXPECT_EQ(source->loop(), c.loop);
  }
}

// Covers three gaps in turn: no managers at all, a manager that lacks the key, and an object
// without an audio source. None of them may log an error or start a sound.
TEST_F(SoundManagerTest, AnImporterWithoutAManagerOrKeyLeavesItsSourceSilent) {
  GameObject* go = Inactive("Early");
  auto* source = go->AddComponent<engine::AudioSource>();
  engine::AudioClip* placed = Clip(9.f, "Placed");
  source->SetClip(placed);
  go->AddComponent<SoundImporter>()->objectKey = "Walk";
  go->SetActive(true);
  Step();  // no sound manager yet
  EXPECT_FALSE(source->isPlaying());
  // Without a sound manager the placed clip stays on the source but is not played, although
  // sources play on awake unless told otherwise.
  EXPECT_EQ(source->clip(), placed);
  EXPECT_EQ(source->outputAudioMixerGroup(), nullptr);

  Manager();
  Step();
  GameObject* unknown = Inactive("Unknown");
  auto* other = unknown->AddComponent<engine::AudioSource>();
  unknown->AddComponent<SoundImporter>()->objectKey = "Nope";
  unknown->SetActive(true);
  Step();
  EXPECT_FALSE(other->isPlaying());
  EXPECT_EQ(other->clip(), nullptr);
  GameObject* bare = GameObject::Create("Bare");
  bare->AddComponent<SoundImporter>();
  Step();
  EXPECT_TRUE(HasLog(LogType::Warning, "no audio source on Bare"));
  EXPECT_EQ(logs().ErrorCount(), 0);
}

using Slider = engine::Slider;

class VolumeControllerTest : public SoundTest {
 protected:
  // Returns the controller and hands the slider back through the reference. The listeners are
  // added before activation so that an event raised while waking would be recorded too. Both write
  // into the fixture's one list of calls, which gives their order.
  template <class Controller>
  Controller* Make(Slider*& slider, const char* mixerKey) {
    GameObject* go = Inactive("Slider");
    slider = go->AddComponent<Slider>();
    auto* controller = go->AddComponent<Controller>();
    controller->slider = slider;
    controller->audioMixer = mixer();
    controller->audioMixerKey = mixerKey;
    controller->onEnabled.Add([this] { calls().push_back("enabled"); });
    controller->onDisabled.Add([this] { calls().push_back("disabled"); });
    go->SetActive(true);
    return controller;
  }
};

TEST_F(VolumeControllerTest, TheSliderShowsTheStoredVolumeAndShowingItIsNoChange) {
  PlayerPrefs::SetFloat("sound_volume", 0.7f);
  Slider* music = nullptr;
  Slider* sound = nullptr;
  Make<MusicVolumeController>(music, "music_volume");
  Make<SoundVolumeController>(sound, "sound_volume");
  EXPECT_EQ(music->value(), 0.5f);
  EXPECT_EQ(sound->value(), 0.7f);
  // Putting the stored value on the slider must not count as a move by the player: it raises no
  // event, and the mixer stays untouched as well.
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(Decibels("music_volume"), 0.f);
}

TEST_F(VolumeControllerTest, MovesAcrossZeroRaiseTheSwitchEventsOnceAndEveryMoveIsStoredAndMixed) {
  Slider* slider = nullptr;
  Make<MusicVolumeController>(slider, "music_volume");
  struct Move {
    float value;
    std::vector<std::string> calls;  // all so far
    float decibels;
  };
  // The events mark crossings between zero and above zero, so the step from 0.3 to 0.6 adds none,
  // while the store and the mixer follow every move. Each value is mixed as 20 ln v: 0.6 gives
  // -10.2165.
  const Move moves[] = {
      {0.f, {}, -80.f},  // from the stored 0.5 to 0: off was already the state
      {0.3f, {"enabled"}, -24.079456f},
      {0.6f, {"enabled"}, -10.216512f},
      {0.f, {"enabled", "disabled"}, -80.f},
      {0.3f, {"enabled", "disabled", "enabled"}, -24.079456f},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.value);
    slider->SetValue(move.value);
    EXPECT_EQ(calls(), move.calls);
    EXPECT_EQ(PlayerPrefs::GetFloat("music_volume"), move.value);
    EXPECT_NEAR(Decibels("music_volume"), move.decibels, 1e-4f);
  }
  // The fallback of -1 comes back only if the key was never written, so the music controller has
  // not touched the sound volume.
  EXPECT_EQ(PlayerPrefs::GetFloat("sound_volume", -1.f), -1.f);
}

TEST_F(VolumeControllerTest, TheFirstMoveAboveZeroRaisesEnabledAndGoingFlushesThePreferences) {
  Slider* slider = nullptr;
  auto* controller = Make<SoundVolumeController>(slider, "sound_volume");
  slider->SetValue(0.8f);
  EXPECT_EQ(calls(), std::vector<std::string>{"enabled"});
  // Destroying the controller is what writes the preferences to disk. The reload that follows
  // throws away the values in memory, so the last check reads the file.
  engine::DestroyImmediate(controller->gameObject());
  PlayerPrefs::ReloadForTests();  // what the file holds
  EXPECT_EQ(PlayerPrefs::GetFloat("sound_volume"), 0.8f);
}

TEST_F(VolumeControllerTest, WithoutASliderTheControllerSaysSo) {
  GameObject* go = Inactive("Alone");
  go->AddComponent<MusicVolumeController>();
  go->SetActive(true);
  EXPECT_TRUE(HasLog(LogType::Warning, "MusicVolumeController on \"Alone\": no slider"));
  engine::DestroyImmediate(go);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// The volume is the product of the two mixer parameters, each turned back from decibels, divided
// by three. With both at -13.862944 dB that is 0.5 * 0.5 / 3, about 0.083.
TEST_F(MediaManagerTest, AnAnimationSoundPlaysAtTheListenerAtAThirdOfTheMixersVolumes) {
  PlaySoundScript script;
  script.soundClip = Clip(0.5f, "Roar");
  script.OnStateEnter();  // no media manager: silent
  EXPECT_EQ(GameObject::Find("One shot audio"), nullptr);

  MediaManager* media = Media();
  // Three different coordinates, so that a swapped axis or a sound left at the origin would show.
  GameObject::Create("Camera")->AddComponent<engine::AudioListener>()->transform()->SetPosition({4.f, 5.f, 6.f});
  struct Case {
    float sfx;
    float sound;
    float volume;
  };
  const Case cases[] = {
      {0.f, 0.f, 1.f / 3.f},
      {-13.862944f, 0.f, 0.5f / 3.f},
      {-13.862944f, -13.862944f, 0.25f / 3.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sfx << " " << c.sound);
    mixer()->SetFloat("sfx_volume", c.sfx);
    mixer()->SetFloat("sound_volume", c.sound);
    script.OnStateEnter();
    GameObject* played = GameObject::Find("One shot audio");
    ASSERT_NE(played, nullptr);
    auto* source = played->GetComponent<engine::AudioSource>();
    EXPECT_NEAR(source->volume(), c.volume, 1e-5f);
    EXPECT_EQ(source->clip()->name(), "Roar");
    EXPECT_EQ(played->transform()->position(), engine::Vector3(4.f, 5.f, 6.f));
    // The sound object is found by name, so each one is removed before the next is played;
    // otherwise Find could return the old one.
    engine::DestroyImmediate(played);
  }

  // A mixer without the parameters reads 0 dB for each.
  engine::AudioMixer bare("Bare");
  media->AudioMixer = &bare;
  script.OnStateEnter();
  GameObject* played = GameObject::Find("One shot audio");
  ASSERT_NE(played, nullptr);
  EXPECT_NEAR(played->GetComponent<engine::AudioSource>()->volume(), 1.f / 3.f, 1e-5f);
  engine::DestroyImmediate(played);
  // The bare mixer is a local, so the manager gets the fixture's mixer back before that local goes
  // out of scope.
  media->AudioMixer = mixer();
}

}  // namespace
}  // namespace soundtest
