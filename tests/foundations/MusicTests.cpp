/*
 * Plays the game's music through simulated frames and checks which sources sound, how loud and
 * when. A scene's entry in the music list picks packs, a fade type and a start type for the
 * current game mode; loading the scene sets up the manager's waves kit, boss kit and ambient loop,
 * and the static wave events then drive the kits. The tests raise those events, compare the set of
 * playing items and step on in time. Lobby state and events are global, so the fixture resets the
 * former and the manager must drop its listeners when destroyed. The second fixture covers the
 * simpler player that carries one track from scene to scene.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/AtackWavesEvents.h"
#include "foundations/LobbyState.h"
#include "foundations/MainMusicManager.h"
#include "foundations/MusicManager.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "tests/foundations/SoundFixture.h"

namespace soundtest {
namespace {

using engine::GameObject;
using engine::LogType;
using engine::SceneManager;
using Kit = MainMusicManager::MusicKit;
using Events = AtackWavesIndicatorEvents;

// Fifty frames make one second, so the frame counts below convert by 0.02: 30 frames are 0.6 s and
// 150 are 3 s.
constexpr float kFixed = 0.02f;  // frames of one physics step each

// Builds a music list, its packs and a wired manager in code, and offers helpers to add scenes and
// to read which items of a kit are playing.
class MusicTest : public SoundTest {
 protected:
  MusicTest() {
    _list = std::make_shared<MusicPackList>("Music");
    // The elements of a braced list are evaluated from left to right, so _packs holds Waves, Boss,
    // Wind and Hum in this order. Tests that change a pack by its index rely on it.
    _list->packs = {Pack("Waves"), Pack("Boss")};
    _list->ambientPacks = {Pack("Wind"), Pack("Hum")};
    // These are static values that outlive a test. Set here, they mean that the lobby is closed
    // and that entries for "Clearing" apply unless a test says otherwise.
    LobbyState::LobbyIsActive = false;
    LobbyState::CurrentGamemode = "Clearing";
    SceneManager::RegisterScene("Empty", [](engine::Scene&) {});
  }
  ~MusicTest() override {
    LobbyState::LobbyIsActive = false;
    LobbyState::CurrentGamemode.clear();
  }

  // Returns a plain pointer for the list, while _packs keeps the pack alive for the whole test.
  MusicPack* Pack(const std::string& name) {
    auto pack = std::make_shared<MusicPack>(name);
    // The lengths matter to the expectations: both intros and the outro end within the 2 s between
    // scenario steps, and the loop is longer than any of them.
    pack->shortIntro = Clip(0.5f, name + ".short");
    pack->longIntro = Clip(1.f, name + ".long");
    pack->mainLoop = Clip(4.f, name + ".loop");
    pack->outro = Clip(0.7f, name + ".outro");
    _packs.push_back(pack);
    return pack.get();
  }

  // The manager as a scene sets it up: a source of its own for each item and the ambient loop.
  MainMusicManager* Manager(const std::string& name = "[MainMusicManager]") {
    // Created inactive so that the manager wakes only after its sources and music list are
    // assigned, which the activation at the end triggers.
    GameObject* go = Inactive(name);
    auto* manager = go->AddComponent<MainMusicManager>();
    // Each source is a child object of the manager, so it lives and dies with it. Play on awake is
    // off, since a source may sound only when the manager starts it.
    auto source = [go](const std::string& item, bool loop) {
      auto* au = GameObject::Create(item, go->transform())->AddComponent<engine::AudioSource>();
      au->SetPlayOnAwake(false);
      au->SetLoop(loop);
      return au;
    };
    // Each kit needs sources of its own because they overlap: an outro of the waves can sound
    // together with the intro of the boss.
    for (Kit* kit : {&manager->wavesKit, &manager->bossKit}) {
      kit->introShort.au = source("short", false);
      kit->introLong.au = source("long", false);
      kit->mainLoop.au = source("loop", true);
      kit->outro.au = source("outro", false);
    }
    manager->ambientMusic = source("ambient", true);
    manager->musicPackList = _list.get();
    go->SetActive(true);
    return manager;
  }

  // A scene with an entry of the music list.
  void Scene(const std::string& name, MusicFadeType fade, std::vector<MusicPackList::GameModeMusicItem> modes) {
    // The entry is matched to the scene by name. Calling this twice with one name would leave two
    // entries in the list, so tests use a new name for each setup.
    _list->sceneMusicList.push_back({name, fade, std::move(modes)});
    SceneManager::RegisterScene(name, [](engine::Scene&) {});
  }
  // An entry with the usual packs, Wind for the ambient loop and Waves and Boss for the kits, in
  // which only the mode, start and cross-fade vary.
  static MusicPackList::GameModeMusicItem Mode(std::string gameMode, MusicStartType start = MusicStartType::OnWaveStart,
                                               MusicCrossFadeType crossFade = MusicCrossFadeType::CrossFade) {
    return {std::move(gameMode), "Wind", "Waves", "Boss", start, crossFade};
  }
  // Steps one frame after the request, so the manager has reacted to the new scene by the time
  // this returns.
  void Load(const std::string& name, engine::LoadSceneMode mode = engine::LoadSceneMode::Single) {
    SceneManager::LoadScene(name, mode);
    Step(kFixed);
  }

  // The items of a kit that play, by name.
  static std::set<std::string> Playing(const Kit& kit) {
    // A loop that is scheduled to follow its intro already counts as playing, which is why "short"
    // and "loop" appear together right after a start.
    std::set<std::string> playing;
    if (kit.introShort.IsPlaying()) playing.insert("short");
    if (kit.introLong.IsPlaying()) playing.insert("long");
    if (kit.mainLoop.IsPlaying()) playing.insert("loop");
    if (kit.outro.IsPlaying()) playing.insert("outro");
    return playing;
  }

  // The manager and the list hold plain pointers to these objects, so the fixture has to own them
  // until the test is over.
  std::shared_ptr<MusicPackList> _list;
  std::vector<std::shared_ptr<MusicPack>> _packs;
};

// The wave events as plain values, so that a scenario can be written as a table; Wait stands for a
// step in which only time passes.
enum class Wave { First, Start, End, Last, LastDone, Wait };

void Raise(Wave wave) {
  switch (wave) {
    case Wave::First:
      Events::FirstWaveStarted.Invoke();
      break;
    case Wave::Start:
      Events::WaveStarted.Invoke();
      break;
    case Wave::End:
      Events::WaveEnded.Invoke();
      break;
    case Wave::Last:
      Events::LastWaveStarted.Invoke();
      break;
    case Wave::LastDone:
      Events::LastWaveCompleted.Invoke();
      break;
    case Wave::Wait:
      break;
  }
}

// An event and the state expected straight after it. The volume is the kit's target, which changes
// at once, and not the volume of a source, which glides towards it.
struct WaveStep {
  Wave wave;
  std::set<std::string> waves;
  float wavesVolume;
  std::set<std::string> boss;
};
// A scene setup and the events that follow in it. Each step starts from what the previous one left
// 2 s later, so the order of the steps is part of the test.
struct WaveScenario {
  const char* name;
  MusicFadeType fade;
  MusicCrossFadeType crossFade;
  std::vector<WaveStep> steps;  // each raised, checked, then 2 s played
};

TEST_F(MusicTest, TheKitsFollowTheWaveEventsByFadeAndCrossFadeType) {
  using S = std::set<std::string>;
  const S none;
  // Two choices are crossed. The fade type decides how a kit ends, by a cut to its outro or by
  // fading while the loop runs on; the cross-fade type decides whether a wave start acts on a kit
  // that is still playing. With Volume and Ignore a faded kit counts as playing, so it stays at
  // volume 0.
  const WaveScenario scenarios[] = {
      {"cut to the outro, restart each wave",
       MusicFadeType::IntroOutro,
       MusicCrossFadeType::CrossFade,
       {{Wave::First, S{"short", "loop"}, 1.f, none},
        {Wave::Wait, S{"loop"}, 1.f, none},                     // the intro is over: the loop alone
        {Wave::Start, S{"short", "loop", "outro"}, 1.f, none},  // restarted: cut, outro, intro
        {Wave::End, S{"outro"}, 1.f, none},
        {Wave::Start, S{"short", "loop"}, 1.f, none},
        {Wave::Last, S{"outro"}, 1.f, S{"long", "loop"}},
        {Wave::LastDone, none, 1.f, S{"outro"}}}},
      {"fade, the loop plays on",
       MusicFadeType::Volume,
       MusicCrossFadeType::CrossFade,
       {{Wave::First, S{"short", "loop"}, 1.f, none},
        {Wave::End, S{"loop"}, 0.f, none},
        {Wave::Start, S{"loop"}, 1.f, none},  // faded back in, not restarted
        {Wave::Last, S{"loop"}, 0.f, S{"long", "loop"}},
        {Wave::LastDone, S{"loop"}, 0.f, S{"loop"}}}},
      {"cut to the outro, a playing kit ignores a wave start",
       MusicFadeType::IntroOutro,
       MusicCrossFadeType::Ignore,
       {{Wave::First, S{"short", "loop"}, 1.f, none},
        {Wave::Start, S{"loop"}, 1.f, none},  // nothing changed
        {Wave::End, S{"outro"}, 1.f, none},
        {Wave::Start, S{"short", "loop"}, 1.f, none}}},  // the end stopped it: the intro again
      {"fade, a faded kit still plays and ignores a wave start",
       MusicFadeType::Volume,
       MusicCrossFadeType::Ignore,
       {{Wave::First, S{"short", "loop"}, 1.f, none},
        {Wave::End, S{"loop"}, 0.f, none},
        {Wave::Start, S{"loop"}, 0.f, none}}},  // left faded out
  };
  // One manager lives through all the scenarios. Each load must therefore silence what the last
  // one left: the second scenario ends with both loops still playing, and the third expects to
  // begin with nothing but the new intro and loop.
  MainMusicManager* manager = Manager();
  int scene = 0;
  for (const WaveScenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // Gives Mission0 to Mission3, so that every scenario has a list entry of its own.
    std::string name = "Mission" + std::to_string(scene++);
    Scene(name, scenario.fade, {Mode("Clearing", MusicStartType::OnWaveStart, scenario.crossFade)});
    Load(name);
    EXPECT_EQ(manager->wavesKit.fadeType(), scenario.fade);
    EXPECT_EQ(manager->UseCrossFadeBetweenWaves(), scenario.crossFade == MusicCrossFadeType::CrossFade);
    int index = 0;
    for (const WaveStep& step : scenario.steps) {
      SCOPED_TRACE(index++);
      // No frame passes between the event and the checks, so these see the immediate reaction.
      Raise(step.wave);
      EXPECT_EQ(Playing(manager->wavesKit), step.waves);
      EXPECT_EQ(manager->wavesKit.volume, step.wavesVolume);
      EXPECT_EQ(Playing(manager->bossKit), step.boss);
      // 100 frames of 0.02 s are 2 s, enough for the 1 s intro and the 0.7 s outro to finish. Only
      // a loop can carry over into the next step.
      StepFrames(100, kFixed);
    }
  }
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(MusicTest, TheLoopFollowsItsIntroWithoutAGap) {
  MainMusicManager* manager = Manager();
  Scene("Mission", MusicFadeType::IntroOutro, {Mode("Clearing")});
  Load("Mission");
  Events::WaveStarted.Invoke();
  engine::AudioSource* loop = manager->wavesKit.mainLoop.au.get();
  StepFrames(30, kFixed);  // 0.6 s: the 0.5 s intro is over
  EXPECT_FALSE(manager->wavesKit.introShort.IsPlaying());
  // The loop began at 0.5 s, so at 0.6 s it stands at 0.1 s. The tolerance is a twentieth of a
  // frame, so a loop started even one frame late would fail.
  EXPECT_NEAR(loop->time(), 0.1f, 1e-3f);
}

TEST_F(MusicTest, AFadeOutLeavesAboutFivePercentAfterThreeSecondsAndAFadeInAfterOneAndAHalf) {
  MainMusicManager* manager = Manager();
  Scene("Mission", MusicFadeType::Volume, {Mode("Clearing")});
  Load("Mission");
  Events::WaveStarted.Invoke();
  engine::AudioSource* loop = manager->wavesKit.mainLoop.au.get();
  // Five seconds, long enough for the fade-in to come within 0.01 of full volume, which the
  // fade-out check needs as its starting point.
  StepFrames(250, kFixed);  // the kit starts silent and fades in
  EXPECT_NEAR(loop->volume(), 1.f, 0.01f);
  Events::WaveEnded.Invoke();
  StepFrames(150, kFixed);  // 3 s
  EXPECT_NEAR(loop->volume(), 0.05f, 0.01f);
  Events::WaveStarted.Invoke();
  // Taken before any frame passes, because the fade-in starts from the volume left by the fade-out
  // and not from silence.
  float before = loop->volume();
  StepFrames(75, kFixed);  // 1.5 s
  // About 5 percent of the remaining distance is left after 1.5 s. From 0.05 the distance is 0.95,
  // of which 0.0475 remains, so the loop should be near 0.9525.
  EXPECT_NEAR(1.f - loop->volume(), 0.05f * (1.f - before), 0.01f);
  // The fade changes only the volume; the source was never stopped on the way down or up.
  EXPECT_TRUE(loop->isPlaying());
}

TEST_F(MusicTest, AnAdditiveLoadSilencesEverySourceAndStartsNothing) {
  MainMusicManager* manager = Manager();
  Scene("Mission", MusicFadeType::IntroOutro, {Mode("Clearing")});
  Load("Mission");
  EXPECT_TRUE(manager->ambientMusic->isPlaying());
  Events::WaveStarted.Invoke();
  // The mission's scene stays loaded, yet its music must stop as well: the manager reacts to any
  // load, including one that only adds a scene without an entry.
  Load("Empty", engine::LoadSceneMode::Additive);
  EXPECT_FALSE(manager->ambientMusic->isPlaying());
  EXPECT_TRUE(Playing(manager->wavesKit).empty());
  EXPECT_TRUE(Playing(manager->bossKit).empty());
}

TEST_F(MusicTest, ABaseScenePlaysOnlyItsAmbientLoop) {
  MainMusicManager* manager = Manager();
  // The current game mode is "Clearing" and has a matching entry with Wind, but the "BASE" entry
  // takes precedence. Its start type is OnSceneStart, which would normally set a kit going.
  Scene("Base", MusicFadeType::IntroOutro,
        {Mode("Clearing"), {"BASE", "Hum", "Waves", "Boss", MusicStartType::OnSceneStart}});
  Load("Base");
  EXPECT_TRUE(manager->ambientMusic->isPlaying());
  // The ambient source plays the main loop clip of the chosen ambient pack.
  EXPECT_EQ(manager->ambientMusic->clip()->name(), "Hum.loop");
  // Gives a start on scene load several frames to show itself, so that the silence below means
  // something.
  StepFrames(10, kFixed);
  EXPECT_TRUE(Playing(manager->wavesKit).empty());
  EXPECT_TRUE(Playing(manager->bossKit).empty());
}

TEST_F(MusicTest, AGameModeWithoutMusicIsAnErrorAndSilence) {
  MainMusicManager* manager = Manager();
  Scene("Mission", MusicFadeType::IntroOutro, {Mode("Clearing")});
  // The scene has music for "Clearing" only, so this mode finds the scene but no entry in it.
  LobbyState::CurrentGamemode = "Samples";
  Load("Mission");
  EXPECT_EQ(logs().Count(LogType::Error, "[MAIN MUSIC MANAGER: no music for current game mode \"Samples\"]"), 1);
  EXPECT_FALSE(manager->ambientMusic->isPlaying());
  Load("Empty");  // a scene without an entry: silence, no line
  // Still the one error from the load before, so the second load added none.
  EXPECT_EQ(logs().ErrorCount(), 1);
}

TEST_F(MusicTest, APackTheListLacksLeavesItsKitSilentWithALine) {
  MainMusicManager* manager = Manager();
  // Two of the three names are not in the list. The boss pack is, so the test can show that one
  // missing pack doesn't keep the others from being set up.
  Scene("Mission", MusicFadeType::IntroOutro,
        {{"Clearing", "NoWind", "NoWaves", "Boss", MusicStartType::OnWaveStart, MusicCrossFadeType::CrossFade}});
  Load("Mission");
  EXPECT_TRUE(HasLog(LogType::Warning, "no music pack \"NoWaves\""));
  EXPECT_TRUE(HasLog(LogType::Warning, "no ambient pack \"NoWind\""));
  EXPECT_FALSE(manager->ambientMusic->isPlaying());
  // The kit without a pack must take the event without playing and without an error.
  Events::WaveStarted.Invoke();
  EXPECT_TRUE(Playing(manager->wavesKit).empty());
  Events::LastWaveStarted.Invoke();
  EXPECT_EQ(Playing(manager->bossKit), (std::set<std::string>{"long", "loop"}));
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(MusicTest, AnIntrolessPackStartsItsLoopAtOnceAndAnOutrolessOneEndsInSilence) {
  // Index 0 is the Waves pack. It is changed before the scene loads, since that is when the kit
  // receives its clips.
  _packs[0]->shortIntro = nullptr;
  _packs[0]->outro = nullptr;
  MainMusicManager* manager = Manager();
  Scene("Mission", MusicFadeType::IntroOutro, {Mode("Clearing")});
  Load("Mission");
  Events::WaveStarted.Invoke();
  EXPECT_EQ(Playing(manager->wavesKit), std::set<std::string>{"loop"});
  // A loop waiting for an intro would count as playing but stay at time 0. After one frame the
  // time has moved, so this one really started at once.
  Step(kFixed);
  EXPECT_GT(manager->wavesKit.mainLoop.au->time(), 0.f);
  // With no outro to cut to, the kit still has to stop its loop.
  Events::WaveEnded.Invoke();
  EXPECT_TRUE(Playing(manager->wavesKit).empty());
}

TEST_F(MusicTest, ASceneStartInABossModeWaitsForTheLobbyThenPlaysTheBossIntro) {
  MainMusicManager* manager = Manager();
  Scene("Arena", MusicFadeType::IntroOutro, {Mode("Boss", MusicStartType::OnSceneStart)});
  LobbyState::CurrentGamemode = "Boss";
  LobbyState::LobbyIsActive = true;
  Load("Arena");
  // 0.4 s with the lobby open; a start that ignored the lobby would have shown the 1 s intro by
  // now.
  StepFrames(20, kFixed);
  EXPECT_TRUE(Playing(manager->bossKit).empty());
  LobbyState::LobbyIsActive = false;
  // The manager keeps watching the lobby from frame to frame and starts soon after it closes. A
  // start with the scene uses the long intro, whereas a wave start uses the short one.
  StepFrames(2, kFixed);
  EXPECT_EQ(Playing(manager->bossKit), (std::set<std::string>{"long", "loop"}));
  EXPECT_TRUE(Playing(manager->wavesKit).empty());

  // Not the boss: the waves kit, long intro.
  Scene("Field", MusicFadeType::IntroOutro, {Mode("Clearing", MusicStartType::OnSceneStart)});
  // The mode is set before the load, because it decides there and then which entry applies and
  // whether the boss kit or the waves kit starts.
  LobbyState::CurrentGamemode = "Clearing";
  Load("Field");
  StepFrames(2, kFixed);
  EXPECT_EQ(Playing(manager->wavesKit), (std::set<std::string>{"long", "loop"}));
}

TEST_F(MusicTest, AStartStillWaitingForTheLobbyEndsWithItsScene) {
  MainMusicManager* manager = Manager();
  Scene("Arena", MusicFadeType::IntroOutro, {Mode("Clearing", MusicStartType::OnSceneStart)});
  Scene("Quiet", MusicFadeType::IntroOutro, {Mode("Clearing")});
  LobbyState::LobbyIsActive = true;
  Load("Arena");
  // Loaded while the start of Arena is still waiting. Quiet itself starts on a wave, so any kit
  // that plays later can only come from the old wait.
  Load("Quiet");
  // This is the condition the old wait was looking for; had it survived the load, the waves kit
  // would start within the next frames.
  LobbyState::LobbyIsActive = false;
  StepFrames(5, kFixed);
  EXPECT_TRUE(Playing(manager->wavesKit).empty());
}

TEST_F(MusicTest, TheManagerOutlivesSceneLoadsAndALaterOneNeitherPlaysNorListens) {
  MainMusicManager* first = Manager();
  // An engine::Ref turns false once its object is destroyed, so it can still be tested afterwards,
  // which a plain pointer couldn't.
  engine::Ref<MainMusicManager> second(Manager("[MainMusicManager] 2"));
  Kit* secondKit = &second->wavesKit;
  // Fetched while the second manager still exists, to check later that its child sources went away
  // with it.
  engine::Ref<engine::AudioSource> secondLoop = secondKit->mainLoop.au;
  EXPECT_EQ(MainMusicManager::Instance(), first);
  Scene("Mission", MusicFadeType::IntroOutro, {Mode("Clearing")});
  Load("Mission");
  EXPECT_FALSE(second);
  EXPECT_FALSE(secondLoop);
  // A single listener means that the second manager is not subscribed; with two, each wave would
  // be handled twice.
  EXPECT_EQ(Events::WaveStarted.Count(), 1u);
  Events::WaveStarted.Invoke();
  EXPECT_EQ(Playing(first->wavesKit), (std::set<std::string>{"short", "loop"}));
  engine::DestroyImmediate(first->gameObject());
  // The events are static and outlive the manager. A listener left behind would call into a
  // destroyed object at the next wave.
  EXPECT_TRUE(Events::WaveStarted.Empty());
  Events::WaveStarted.Invoke();  // nobody listens: nothing breaks
}

// Sets up the single-track player, which uses one looping source and a mixer instead of kits and a
// music list.
class MusicManagerTest : public SoundTest {
 protected:
  // Like the manager above, the object is inactive until its clip and mixer are set, as the player
  // needs both when it wakes.
  MusicManager* Player(engine::AudioClip* clip, const std::string& name = "Music") {
    GameObject* go = Inactive(name);
    auto* source = go->AddComponent<engine::AudioSource>();
    source->SetPlayOnAwake(false);
    source->SetLoop(true);
    auto* player = go->AddComponent<MusicManager>();
    player->AudioClip = clip;
    player->AudioMixer = mixer();
    go->SetActive(true);
    return player;
  }
};

TEST_F(MusicManagerTest, TheStoredVolumesGoToTheMixerAndSilenceIsTheFloor) {
  // Stored before the player exists, because the player passes the stored volumes on when it
  // starts.
  engine::PlayerPrefs::SetFloat("music_volume", 0.f);
  Player(Clip(60.f));
  Step();
  // A volume of 0 has no finite value in decibels, so the mixer gets the floor of -80 instead.
  EXPECT_EQ(Decibels("music_volume"), -80.f);
  EXPECT_NEAR(Decibels("sound_volume"), -13.862944f, 1e-4f);
}

TEST_F(MusicManagerTest, ThePlayerOfTheNextSceneKeepsTheSameTrackRunningOrReplacesAnother) {
  engine::AudioClip* theme = Clip(60.f, "Theme");
  engine::AudioClip* other = Clip(60.f, "Other");
  MusicManager* running = Player(theme, "First");
  Step();
  auto* source = running->GetComponent<engine::AudioSource>();
  EXPECT_TRUE(source->isPlaying());

  engine::Ref<MusicManager> kept(running);
  // The new scene brings its own player with the same clip, so for a moment there are two and one
  // has to give way.
  SceneManager::RegisterScene("Same", [this, theme](engine::Scene&) { Player(theme, "Same"); });
  SceneManager::LoadScene("Same");
  StepFrames(3);
  // The player already running is the one that stays, and the newcomer's object is removed.
  // Keeping the new one instead would restart the track.
  EXPECT_TRUE(kept);
  EXPECT_EQ(GameObject::Find("Same"), nullptr);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 3.f / 60.f, 1e-3f);  // undisturbed since its start

  // With a different clip the outcome is reversed: the old player is destroyed and the new one
  // plays its own track.
  SceneManager::RegisterScene("Another", [this, other](engine::Scene&) { Player(other, "Another"); });
  SceneManager::LoadScene("Another");
  StepFrames(3);
  EXPECT_FALSE(kept);
  GameObject* replacing = GameObject::Find("Another");
  ASSERT_NE(replacing, nullptr);
  EXPECT_EQ(replacing->GetComponent<engine::AudioSource>()->clip(), other);
  EXPECT_TRUE(replacing->GetComponent<engine::AudioSource>()->isPlaying());
}

}  // namespace
}  // namespace soundtest
