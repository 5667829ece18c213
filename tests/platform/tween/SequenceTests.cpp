/*
 * Plays sequences of tweens frame by frame and compares the logged order of starts, ends and
 * callbacks with the planned timeline. Part builds tweens whose callbacks write to the fixture's
 * call log and to `latest`, and StepTo drives the frames. Further tests cover real time, destroyed
 * owners and tweens that a sequence refuses. The callbacks capture the fixture, so they must not
 * run after the test that made them.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "platform/tween/TweenSequence.h"
#include "platform/tween/TweenWorld.h"
#include "tests/support/EngineFixture.h"

using engine::GameObject;
using engine::Tween;
using engine::Tweens;
using engine::TweenSequence;

namespace {

class SequenceTest : public testsupport::EngineTest {
 protected:
  // A tween of 0..1 over `duration` that records its start, its end and its latest value.
  Tween Part(const std::string& name, float duration, const engine::Object* owner = nullptr) {
    // `name` is captured by value because the callbacks run in later frames, when the parameter is
    // gone.
    return Tweens::Value(owner, 0.f, 1.f, duration, [this, name](float v) { latest[name] = v; })
        .OnStart([this, name] { calls().push_back(name + " start"); })
        .OnComplete([this, name] { calls().push_back(name + " end"); });
  }
  // Steps frames of 1/8 s (exact in binary) up to `seconds` from the start.
  void StepTo(float seconds) {
    // A direct Step leaves `_now` alone, so StepTo counts just the time it stepped itself.
    while (_now < seconds) {
      Step(0.125f);
      _now += 0.125f;
    }
  }
  std::map<std::string, float> latest;

 private:
  float _now = 0.f;
};

TEST_F(SequenceTest, PartsRunWhereTheTimelinePutsThem) {
  bool done = false;
  TweenSequence seq = Tweens::Sequence();
  seq.Append(Part("a", 0.375f))  // 0 .. 0.375
      .Join(Part("b", 0.25f))    // 0 .. 0.25
      .AppendInterval(0.25f)     // to 0.625
      .AppendCallback([this] { calls().push_back("callback"); })
      .Append(Part("c", 0.25f).SetDelay(0.125f))  // 0.75 .. 1
      .Insert(0.125f, Part("d", 0.125f));         // 0.125 .. 0.25
  seq.OnComplete([&] { done = true; });
  // 0.375 for a, 0.25 of interval, then 0.125 of delay and 0.25 for c make 1; b and d lie inside
  // that span and add nothing.
  EXPECT_EQ(seq.Duration(), 1.f);

  StepTo(0.125f);
  EXPECT_EQ(calls(), (std::vector<std::string>{"a start", "b start", "d start"}));
  EXPECT_NEAR(latest["a"], 1.f / 3.f, 1e-5f);
  EXPECT_EQ(latest["d"], 0.f);
  StepTo(0.625f);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"a start", "b start", "d start", "b end", "d end", "a end", "callback"}));
  EXPECT_EQ(latest["a"], 1.f);
  // `count` does not insert a missing key, as `latest["c"]` would.
  EXPECT_EQ(latest.count("c"), 0u);  // its delay keeps it until 0.75
  StepTo(0.875f);
  EXPECT_NEAR(latest["c"], 0.5f, 1e-5f);
  EXPECT_FALSE(done);
  StepTo(1.f);
  EXPECT_TRUE(done);
  EXPECT_EQ(calls().back(), "c end");
  EXPECT_FALSE(seq.IsValid());
  EXPECT_EQ(engine::TweenWorld::Peek()->count(), 0u);
}

TEST_F(SequenceTest, ASequenceOnRealTimeRunsWhileTheGameIsPaused) {
  bool done = false;
  TweenSequence seq = Tweens::Sequence();
  seq.Append(Part("a", 0.25f)).AppendCallback([&] { done = true; });
  // The delay comes before the 0.25 s part, so the callback is due at 0.375 s of real time.
  seq.SetIgnoreTimeScale(true).SetDelay(0.125f);
  engine::Time::SetTimeScale(0.f);
  StepTo(0.25f);
  EXPECT_FALSE(done);
  StepTo(0.375f);
  EXPECT_TRUE(done);
}

TEST_F(SequenceTest, APartWhoseOwnerIsDestroyedIsSkippedAndTheRestRuns) {
  GameObject* doomed = GameObject::Create("doomed");
  TweenSequence seq = Tweens::Sequence();
  seq.Append(Part("a", 0.5f, doomed)).Join(Part("b", 0.25f)).Append(Part("c", 0.25f));
  StepTo(0.125f);
  engine::Destroy(doomed);
  StepTo(0.875f);
  // a has started but logs no end, while c, placed behind it, still plays.
  EXPECT_EQ(calls(), (std::vector<std::string>{"a start", "b start", "b end", "c start", "c end"}));
  EXPECT_FALSE(seq.IsValid());
}

TEST_F(SequenceTest, DestroyingTheSequencesOwnerEndsItWithItsParts) {
  GameObject* owner = GameObject::Create("owner");
  TweenSequence seq = Tweens::Sequence(owner);
  // This part has no owner of its own; it ends because the sequence holding it does.
  Tween a = Part("a", 0.5f);
  seq.Append(a).AppendCallback([this] { calls().push_back("callback"); });
  StepTo(0.125f);
  engine::Destroy(owner);
  StepTo(1.f);
  EXPECT_EQ(calls(), (std::vector<std::string>{"a start"}));
  EXPECT_FALSE(a.IsValid());
  EXPECT_EQ(engine::TweenWorld::Peek()->count(), 0u);
}

TEST_F(SequenceTest, ATweenThatRunsAlreadyOrLoopsForeverIsRefused) {
  Tween running = Part("running", 1.f);
  // One frame is enough to start `running`, which makes it too late to append. `_now` stays 0, so
  // the StepTo below still steps a frame.
  Step(0.125f);
  Tween endless = Part("endless", 1.f).SetLoops(-1);
  TweenSequence seq = Tweens::Sequence();
  seq.Append(running).Append(endless).Append(Tween());
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "has started"));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "endless loops"));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "Only another live tween"));
  EXPECT_EQ(seq.Duration(), 0.f);
  StepTo(0.125f);
  EXPECT_FALSE(seq.IsValid());  // empty: done at once
  EXPECT_TRUE(running.IsValid());
  EXPECT_TRUE(endless.IsValid());
  endless.Cancel();
}

}  // namespace
