/*
 * Starts sounds on audio sources, steps the engine in frames of 0.1 s and checks after each
 * stretch whether a source plays and how far in it is. Time moves only when a test steps, so every
 * expected position is a count of frames times the frame length, less any delay. The audio world
 * keeps the set of active sources, and its count shows whether a finished, stopped or destroyed
 * source has left it. The time scale and the listener's pause and volume are static, so a change
 * to them reaches all sources of a test.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSettings.h"
#include "platform/audio/AudioWorld.h"
#include "platform/core/Engine.h"
#include "platform/core/Transform.h"
#include "tests/platform/audio/AudioFixture.h"

namespace audiotest {
namespace {

using engine::AudioListener;
using engine::AudioSettings;
using engine::AudioSource;
using engine::AudioWorld;
using engine::GameObject;
using engine::LogType;
using engine::Time;

// 0.1 has no exact binary form, so positions summed from frames are compared within a small
// tolerance; exact comparisons are kept for values that are set, such as 0 after a stop.
constexpr float kFrame = 0.1f;

TEST_F(AudioTest, ASourcePlaysForItsClipsLengthThenStops) {
  AudioSource* source = Source(Clip(1.f));
  EXPECT_FALSE(source->isPlaying());
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  // Nine frames are 0.9 s of a 1 s clip. The tenth reaches the end, where the source stops, its
  // time goes back to 0 and it leaves the active set, all in the same step.
  StepFrames(9, kFrame);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.9f, 1e-4f);
  Step(kFrame);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.f);
  EXPECT_EQ(AudioWorld::Peek()->activeSourceCount(), 0u);
}

TEST_F(AudioTest, AudioTimeIsRealTimeUnlessTheSourceFollowsTheTimeScale) {
  struct Case {
    float timeScale;
    bool follows;
    float afterHalfASecond;
  };
  // Five frames are 0.5 s of real time. A source that follows the scale gets 0.25 s of it at scale
  // 0.5 and none at scale 0, yet it still counts as playing.
  const Case cases[] = {{1.f, false, 0.5f}, {0.f, false, 0.5f}, {0.5f, true, 0.25f}, {0.f, true, 0.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scale " << c.timeScale << " follows " << c.follows);
    AudioSource* source = Source(Clip(10.f));
    source->SetFollowsTimeScale(c.follows);
    source->Play();
    Time::SetTimeScale(c.timeScale);
    StepFrames(5, kFrame);
    EXPECT_NEAR(source->time(), c.afterHalfASecond, 1e-4f);
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    // The scale is static, so it is put back before the next row makes its source.
    Time::SetTimeScale(1.f);
  }
}

// Plays its source in Update, the way game code starts sounds.
class PlaysInUpdate final : public engine::Component {
 public:
  void Update() override {
    if (source != nullptr) source->Play();
    // Cleared so that Play is called in one Update only and the later frames just let the sound
    // run.
    source = nullptr;
  }
  AudioSource* source = nullptr;
};

TEST_F(AudioTest, ASourceStartedInUpdateCountsFromTheNextFrame) {
  AudioSource* source = Source(Clip(0.3f));
  Step(kFrame);  // the audio world exists and has stepped
  source->gameObject()->AddComponent<PlaysInUpdate>()->source = source;
  // This frame's Update starts the sound, and none of the frame's 0.1 s counts towards it. Two
  // more frames give 0.2 s, and the third reaches the 0.3 s length.
  Step(kFrame);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.f);
  StepFrames(2, kFrame);
  EXPECT_NEAR(source->time(), 0.2f, 1e-4f);
  Step(kFrame);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, ADelayedStartIsPlayingWhileItWaitsAndEndsAfterDelayAndLength) {
  AudioSource* source = Source(Clip(1.f));
  source->PlayDelayed(0.5f);
  // 0.4 s of the 0.5 s delay: isPlaying is already true, while the time has not begun to move.
  StepFrames(4, kFrame);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.f);
  StepFrames(2, kFrame);
  EXPECT_NEAR(source->time(), 0.1f, 1e-4f);  // 0.6 s in: 0.1 s past the delay
  // Fourteen frames in all, 1.4 s. Delay and length add up to 1.5 s, so the source ends on the
  // fifteenth.
  StepFrames(8, kFrame);
  EXPECT_TRUE(source->isPlaying());
  Step(kFrame);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, AScheduledStartFallsDueOnTheAudioClock) {
  AudioSource* source = Source(Clip(1.f));
  Step(kFrame);
  // The start is a point on the audio clock, not a delay. Three frames stop 0.05 s short of it,
  // and the fourth goes 0.05 s past.
  double start = AudioSettings::dspTime() + 0.35;
  source->PlayScheduled(start);
  StepFrames(3, kFrame);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.f);
  Step(kFrame);
  EXPECT_NEAR(AudioSettings::dspTime() - start, 0.05, 1e-4);
  EXPECT_NEAR(source->time(), 0.05f, 1e-4f);  // as far in as the clock went past the start

  // The clock is real time: a stopped game (time scale 0) does not hold it back.
  Time::SetTimeScale(0.f);
  double before = AudioSettings::dspTime();
  StepFrames(3, kFrame);
  EXPECT_NEAR(AudioSettings::dspTime() - before, 0.3, 1e-4);
}

TEST_F(AudioTest, AnIntroThenAScheduledLoopPlayWithoutAGapOrAnOverlap) {
  AudioSource* intro = Source(Clip(0.45f, "Intro"));
  AudioSource* loop = Source(Clip(2.f, "Loop"));
  loop->SetLoop(true);
  Step(kFrame);
  intro->Play();
  // Both sounds count from the same clock reading. The change at 0.45 s falls inside the fifth
  // frame, so at 0.5 s the loop must be 0.05 s in; starting it at the frame's edge would give 0 or
  // 0.1.
  loop->PlayScheduled(AudioSettings::dspTime() + intro->clip()->length());
  for (int frame = 1; frame <= 8; ++frame) {
    Step(kFrame);
    float played = frame * kFrame;
    SCOPED_TRACE(played);
    if (played < 0.45f) {
      EXPECT_NEAR(intro->time(), played, 1e-4f);
      EXPECT_EQ(loop->time(), 0.f);
    } else {
      EXPECT_FALSE(intro->isPlaying());
      EXPECT_NEAR(loop->time(), played - 0.45f, 1e-4f);
    }
  }
}

TEST_F(AudioTest, ALoopingSourcePlaysOnAndWrapsItsTime) {
  AudioSource* source = Source(Clip(0.25f));
  source->SetLoop(true);
  source->Play();
  // Thirty frames are 3 s, twelve whole rounds of 0.25 s, so the remainder expected is 0.
  StepFrames(30, kFrame);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), std::fmod(3.f, 0.25f), 1e-3f);
  EXPECT_LT(source->time(), 0.25f);
  // Turning the loop off lets the current round finish. Three frames are 0.3 s, longer than one
  // round, so the source has ended wherever it was.
  source->SetLoop(false);
  StepFrames(3, kFrame);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, TheListenersPauseHoldsEverySourceButThoseThatIgnoreIt) {
  AudioSource* held = Source(Clip(1.f));
  AudioSource* delayed = Source(Clip(1.f));
  AudioSource* ignoring = Source(Clip(1.f));
  ignoring->SetIgnoreListenerPause(true);
  held->Play();
  delayed->PlayDelayed(0.2f);
  ignoring->Play();
  Step(kFrame);
  AudioListener::SetPause(true);
  EXPECT_TRUE(AudioListener::pause());
  // Two seconds, twice the length of the clips: the held source stays at 0.1 s while the one that
  // ignores the pause runs to its end.
  StepFrames(20, kFrame);
  EXPECT_TRUE(held->isPlaying());
  EXPECT_NEAR(held->time(), 0.1f, 1e-4f);
  EXPECT_EQ(delayed->time(), 0.f);
  EXPECT_FALSE(ignoring->isPlaying());
  AudioListener::SetPause(false);
  // The pause also held the delay, which had 0.1 s left. Of these 0.2 s the delayed source waits
  // through the first half and plays the second, while the held one goes from 0.1 to 0.3.
  StepFrames(2, kFrame);
  EXPECT_NEAR(held->time(), 0.3f, 1e-4f);
  EXPECT_NEAR(delayed->time(), 0.1f, 1e-4f);
}

TEST_F(AudioTest, OneShotsMixOverTheClipWithoutChangingIsPlaying) {
  AudioSource* source = Source(Clip(1.f));
  engine::AudioClip* shot = Clip(0.25f, "Shot");
  // isPlaying speaks for the source's own clip, so one-shots alone leave it false. Two shots of
  // the same clip are counted separately.
  source->PlayOneShot(shot, 0.5f);
  source->PlayOneShot(shot);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->oneShotCount(), 2);
  // 0.2 s is short of the 0.25 s shots. The third frame ends both, and with nothing left to play
  // the source is no longer active.
  StepFrames(2, kFrame);
  EXPECT_EQ(source->oneShotCount(), 2);
  Step(kFrame);
  EXPECT_EQ(source->oneShotCount(), 0);
  EXPECT_EQ(AudioWorld::Peek()->activeSourceCount(), 0u);

  // A one-shot over a playing clip leaves the clip's time alone, and Stop ends both.
  source->Play();
  Step(kFrame);
  source->PlayOneShot(shot);
  Step(kFrame);
  EXPECT_NEAR(source->time(), 0.2f, 1e-4f);
  EXPECT_TRUE(source->isPlaying());
  source->Stop();
  EXPECT_EQ(source->oneShotCount(), 0);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, APlayClipAtPointObjectGoesWhenItsClipEnds) {
  engine::AudioClip* clip = Clip(0.35f, "Boom");
  AudioSource* source = AudioSource::PlayClipAtPoint(clip, {1.f, 2.f, 3.f}, 0.5f);
  ASSERT_NE(source, nullptr);
  // The Ref turns false once the object is destroyed, where the raw source pointer would dangle.
  engine::Ref<GameObject> object(source->gameObject());
  EXPECT_EQ(object->name(), "One shot audio");
  EXPECT_EQ(object->transform()->position(), engine::Vector3(1.f, 2.f, 3.f));
  EXPECT_FLOAT_EQ(source->volume(), 0.5f);
  EXPECT_TRUE(source->isPlaying());
  // 0.3 s of a 0.35 s clip. The fourth frame passes the end, and the object is gone by the time
  // that step returns.
  StepFrames(3, kFrame);
  EXPECT_TRUE(object);
  Step(kFrame);
  EXPECT_FALSE(object);

  // Without a clip no object is made at all, which the search by name confirms.
  EXPECT_EQ(AudioSource::PlayClipAtPoint(nullptr, {}), nullptr);
  EXPECT_TRUE(HasLog(LogType::Warning, "PlayClipAtPoint without a clip"));
  EXPECT_EQ(GameObject::Find("One shot audio"), nullptr);
}

TEST_F(AudioTest, StartsWithoutAClipOrWhileDisabledDoNothingButALine) {
  AudioSource* empty = Source(nullptr, "Empty");
  // Each of the four ways to start is refused with its own warning. The count below looks for the
  // opening they share, whatever the rest of the line says.
  empty->Play();
  empty->PlayDelayed(1.f);
  empty->PlayScheduled(1.0);
  empty->PlayOneShot(nullptr);
  EXPECT_FALSE(empty->isPlaying());
  EXPECT_EQ(empty->oneShotCount(), 0);
  EXPECT_EQ(logs().Count(LogType::Warning, "AudioSource on \"Empty\": "), 4);

  // This source has a clip, so being disabled is the one reason for it to stay silent.
  AudioSource* off = Source(Clip(1.f), "Off");
  off->SetEnabled(false);
  off->Play();
  EXPECT_FALSE(off->isPlaying());
  EXPECT_TRUE(HasLog(LogType::Warning, "AudioSource on \"Off\": Play while disabled does nothing"));
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(AudioTest, PlayOnAwakePlaysOnEnableAndDisablingStops) {
  engine::AudioClip* clip = Clip(5.f);
  GameObject* go = GameObject::Create("Awake");
  // Inactive while it is set up, so that the enabling that starts the sound comes after the clip
  // is in place.
  go->SetActive(false);
  auto* source = go->AddComponent<AudioSource>();
  source->SetClip(clip);
  EXPECT_TRUE(source->playOnAwake());
  go->SetActive(true);
  EXPECT_TRUE(source->isPlaying());
  StepFrames(2, kFrame);
  // Disabling at 0.2 s drops the position as well: enabled again, the source starts from 0.
  source->SetEnabled(false);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(AudioWorld::Peek()->activeSourceCount(), 0u);
  source->SetEnabled(true);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.f);
}

TEST_F(AudioTest, IdleSourcesAreNotVisitedAndASourceDestroyedWhilePlayingLeaves) {
  engine::AudioClip* clip = Clip(5.f);
  // Fifty sources that are never played, to show that the active count follows playing sources and
  // not existing ones.
  for (int i = 0; i < 50; ++i) Source(clip);
  AudioSource* playing = Source(clip);
  AudioSource* other = Source(clip);
  playing->Play();
  other->Play();
  Step(kFrame);
  EXPECT_EQ(AudioWorld::Peek()->activeSourceCount(), 2u);
  // The source leaves the active set at once, before the next step, and the other one goes on
  // undisturbed to 0.2 s.
  engine::DestroyImmediate(playing->gameObject());
  EXPECT_EQ(AudioWorld::Peek()->activeSourceCount(), 1u);
  Step(kFrame);
  EXPECT_NEAR(other->time(), 0.2f, 1e-4f);
}

TEST_F(AudioTest, SettingsAreKeptInRange) {
  AudioSource* source = Source(Clip(2.f));
  source->SetVolume(3.f);
  EXPECT_EQ(source->volume(), 1.f);
  source->SetVolume(-1.f);
  EXPECT_EQ(source->volume(), 0.f);
  // A clamp made of plain comparisons would hand NaN back unchanged, so it needs handling of its
  // own.
  source->SetVolume(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(source->volume(), 0.f);
  // Past the end of a 2 s clip: the time is held to the clip's length.
  source->SetTime(5.f);
  EXPECT_EQ(source->time(), 2.f);
  AudioListener::SetVolume(1.5f);
  EXPECT_EQ(AudioListener::volume(), 1.f);
  AudioListener::SetVolume(0.25f);
  EXPECT_EQ(AudioListener::volume(), 0.25f);
}

TEST_F(AudioTest, AnotherClipStopsTheSourceAndACloneTakesTheSettingsButNotThePlay) {
  AudioSource* source = Source(Clip(3.f, "A"));
  source->SetLoop(true);
  source->SetVolume(0.4f);
  source->SetFollowsTimeScale(true);
  source->Play();
  Step(kFrame);
  source->SetClip(source->clip());  // the same clip: nothing changes
  EXPECT_TRUE(source->isPlaying());

  // A clone that started itself on awake would hide whether the play had been copied.
  source->SetPlayOnAwake(false);
  auto* clone = engine::Instantiate(source);
  ASSERT_NE(clone, nullptr);
  EXPECT_FALSE(clone->isPlaying());
  EXPECT_EQ(clone->clip(), source->clip());
  EXPECT_TRUE(clone->loop());
  EXPECT_FLOAT_EQ(clone->volume(), 0.4f);
  EXPECT_TRUE(clone->followsTimeScale());

  // A different clip stops even a looping source and takes its time back to 0.
  source->SetClip(Clip(3.f, "B"));
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.f);
  EXPECT_EQ(AudioWorld::Peek()->activeSourceCount(), 0u);
}

TEST_F(AudioTest, TheFirstEnabledListenerHearsAndASecondIsReported) {
  auto* first = GameObject::Create("Camera")->AddComponent<AudioListener>();
  EXPECT_EQ(AudioListener::Current(), first);
  // A second enabled listener is reported but does not take over from the first.
  GameObject::Create("Other")->AddComponent<AudioListener>();
  EXPECT_EQ(AudioListener::Current(), first);
  EXPECT_TRUE(HasLog(LogType::Warning, "There are 2 audio listeners"));
  first->SetEnabled(false);
  EXPECT_NE(AudioListener::Current(), first);
}

}  // namespace
}  // namespace audiotest
