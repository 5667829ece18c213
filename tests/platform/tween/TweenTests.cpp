/*
 * Checks single tweens by stepping fixed frames and comparing what they write with values worked
 * out by hand. Track supplies the usual subject, a 0 to 10 tween that writes into the fixture, and
 * the other tests move transforms or local variables. The groups go from timing, delays, loops and
 * bad input through ownership and cancelling to transform poses and Bezier paths. Many callbacks
 * capture locals by reference, so those tweens have to end, or see no further frame, before the
 * locals go out of scope.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "platform/tween/TweenWorld.h"
#include "tests/support/EngineFixture.h"

using engine::EaseType;
using engine::GameObject;
using engine::LogType;
using engine::Tween;
using engine::Tweens;
using engine::Vector3;

namespace {

// Compares component by component, so a failure names the axis that is off.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

class TweenTest : public testsupport::EngineTest {
 protected:
  // A float tween from 0 to 10 over 1 s writing into `value`, owned by `owner`.
  Tween Track(const engine::Object* owner, float duration = 1.f) {
    // The setter captures the fixture, so several Track tweens in one test share `value` and
    // `writes`, and the last one to write in a frame is the one seen.
    return Tweens::Value(owner, 0.f, 10.f, duration, [this](float v) {
      value = v;
      ++writes;
    });
  }
  // Starts outside the 0 to 10 range of Track, which tells "never written" from "written at the
  // start value".
  float value = -1.f;
  int writes = 0;
};

// ---- timing, callbacks, time scale

TEST_F(TweenTest, ValueMovesAlongItsEasingAndCompletesOnceWithTheEndValue) {
  GameObject* go = GameObject::Create("owner");
  std::vector<std::string> events;
  Tween tween = Track(go)
                    .SetEase(EaseType::easeInQuad)
                    .OnStart([&] { events.push_back("start " + std::to_string(value)); })
                    .OnComplete([&] { events.push_back("complete " + std::to_string(value)); });
  // easeInQuad squares the progress: at 0.25 it gives 0.0625, times 10 is 0.625; at 0.75 it gives
  // 0.5625, hence 5.625.
  const float expected[] = {0.625f, 2.5f, 5.625f, 10.f};
  for (float e : expected) {
    ASSERT_TRUE(tween.IsValid());
    Step(0.25f);
    EXPECT_NEAR(value, e, 1e-4f);
  }
  EXPECT_FALSE(tween.IsValid());
  // The start event still shows -1, so OnStart runs before the first write, and OnComplete runs
  // after the last one.
  EXPECT_EQ(events, (std::vector<std::string>{"start -1.000000", "complete 10.000000"}));
  StepFrames(3, 0.25f);
  // One write for each of the four frames; neither the start nor the three frames after completion
  // add another.
  EXPECT_EQ(writes, 4);
  EXPECT_EQ(engine::TweenWorld::Peek()->count(), 0u);
}

TEST_F(TweenTest, DelayHoldsTheStartAndTheStartValueIsReadWhenItEnds) {
  GameObject* go = GameObject::Create("mover");
  bool started = false;
  Tweens::MoveLocal(go, {4.f, 0.f, 0.f}, 1.f).SetDelay(0.5f).OnStart([&] { started = true; });
  Step(0.25f);
  // Moved by someone else during the delay: the tween starts from there.
  go->transform()->SetLocalPosition({0.f, 2.f, 0.f});
  // 0.45 s have passed now, just short of the 0.5 s delay.
  Step(0.2f);
  EXPECT_FALSE(started);
  ExpectNear(go->transform()->localPosition(), {0.f, 2.f, 0.f});
  Step(0.3f);  // 0.25 s past the delay
  EXPECT_TRUE(started);
  // A quarter of the way from (0, 2, 0) to (4, 0, 0). Had the start been read when the tween was
  // made, y would be 0 here.
  ExpectNear(go->transform()->localPosition(), {1.f, 1.5f, 0.f});
  StepFrames(3, 0.25f);
  ExpectNear(go->transform()->localPosition(), {4.f, 0.f, 0.f});
}

TEST_F(TweenTest, AGetterAndSetterPairTweensAnyPropertyFromItsValueAtTheStart) {
  GameObject* go = GameObject::Create("graphic");
  engine::Color colour{1.f, 0.f, 0.f, 1.f};
  engine::Vector2 size{10.f, 10.f};
  Tweens::Value(
      go, [&] { return colour; }, [&](engine::Color c) { colour = c; }, engine::Color{0.f, 0.f, 1.f, 0.f}, 1.f)
      .SetDelay(0.25f);
  Tweens::Value(
      go, [&] { return size; }, [&](engine::Vector2 v) { size = v; }, engine::Vector2{20.f, 0.f}, 0.5f);
  colour.g = 1.f;  // changed by someone else before the tween starts
  // This frame uses up exactly the colour tween's delay, so it starts with no progress, while the
  // size tween has no delay and is already halfway through its 0.5 s.
  Step(0.25f);
  EXPECT_NEAR(size.x, 15.f, 1e-4f);
  EXPECT_NEAR(size.y, 5.f, 1e-4f);
  EXPECT_EQ(colour, (engine::Color{1.f, 1.f, 0.f, 1.f}));  // started, at its start value
  Step(0.25f);
  // A quarter of the way from (1, 1, 0, 1) to (0, 0, 1, 0). Green falls from 1, which shows that
  // the late change was picked up as the start value.
  EXPECT_NEAR(colour.r, 0.75f, 1e-5f);
  EXPECT_NEAR(colour.g, 0.75f, 1e-5f);
  EXPECT_NEAR(colour.b, 0.25f, 1e-5f);
  EXPECT_NEAR(colour.a, 0.75f, 1e-5f);
  EXPECT_EQ(size, (engine::Vector2{20.f, 0.f}));
  // An empty getter leaves no way to read a start value, so the call logs an error and returns a
  // handle that is not valid.
  EXPECT_FALSE(Tweens::Value(
                   go, std::function<float()>(), [](float) {}, 1.f, 1.f)
                   .IsValid());
  EXPECT_TRUE(HasLog(LogType::Error, "needs the getter"));
}

TEST_F(TweenTest, RealTimeTweensRunUnderATimeScaleOfZeroAndScaledOnesWait) {
  GameObject* go = GameObject::Create("ui");
  float scaled = -1.f, real = -1.f;
  bool realDone = false;
  Tweens::Value(go, 0.f, 1.f, 1.f, [&](float v) { scaled = v; });
  Tweens::Value(go, 0.f, 1.f, 1.f, [&](float v) { real = v; }).SetDelay(0.5f).SetIgnoreTimeScale(true).OnComplete([&] {
    realDone = true;
  });
  engine::Time::SetTimeScale(0.f);
  StepFrames(4, 0.25f);
  // Four frames make 1 s of real time; 0.5 s of it goes to the delay, which leaves half of the 1 s
  // duration.
  EXPECT_NEAR(real, 0.5f, 1e-5f);
  StepFrames(2, 0.25f);
  EXPECT_TRUE(realDone);
  EXPECT_EQ(real, 1.f);
  EXPECT_EQ(scaled, 0.f);  // started, written at its start, and held there
  engine::Time::SetTimeScale(0.5f);
  Step(0.25f);
  // A 0.25 s frame at half speed moves the scaled tween by 0.125 s. It goes on from 0, as the
  // paused frames added nothing.
  EXPECT_NEAR(scaled, 0.125f, 1e-5f);
}

TEST_F(TweenTest, ATweenMadeInAStepFirstMovesInTheNextFrame) {
  GameObject* go = GameObject::Create("owner");
  float second = -1.f;
  // The second tween is made inside the world's own step, while the first one completes, so tweens
  // can be added in the middle of a step.
  Track(go, 0.5f).OnComplete([&] { Tweens::Value(go, 0.f, 1.f, 1.f, [&](float v) { second = v; }); });
  StepFrames(2, 0.25f);
  EXPECT_EQ(value, 10.f);
  EXPECT_EQ(second, -1.f);
  Step(0.25f);
  // One frame's worth of progress, not two: the frame that created the tween does not count.
  EXPECT_NEAR(second, 0.25f, 1e-5f);
}

TEST_F(TweenTest, OnUpdateSeesTheProgressOfTheCurrentPlay) {
  GameObject* go = GameObject::Create("owner");
  std::vector<float> progress;
  Track(go).SetLoops(2, engine::LoopType::PingPong).OnUpdate([&](float p) { progress.push_back(p); });
  StepFrames(8, 0.25f);
  ASSERT_EQ(progress.size(), 8u);
  // The progress belongs to the current play, not to the whole run: it climbs to 1 in the first
  // play and falls back to 0 in the returning one. The fourth frame, on the turn, reports 1.
  const float expected[] = {0.25f, 0.5f, 0.75f, 1.f, 0.75f, 0.5f, 0.25f, 0.f};
  for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_NEAR(progress[i], expected[i], 1e-5f) << i;
}

TEST_F(TweenTest, LoopsRestartOrPingPongAndCompleteAfterTheLastPlay) {
  struct Case {
    engine::LoopType type;
    int plays;
    float atEachHalfSecond[4];
    int completions;
  };
  // Restart reads 0 at 1 s because the next play has begun there, yet 10 at 2 s because no play
  // follows. PingPong turns at 10 and ends an even number of plays back at 0. With -1 plays it
  // neither completes nor ends.
  const Case cases[] = {
      {engine::LoopType::Restart, 2, {5.f, 0.f, 5.f, 10.f}, 1},
      {engine::LoopType::PingPong, 2, {5.f, 10.f, 5.f, 0.f}, 1},
      {engine::LoopType::PingPong, -1, {5.f, 10.f, 5.f, 0.f}, 0},
  };
  for (const Case& c : cases) {
    GameObject* go = GameObject::Create("looper");
    int completions = 0;
    Tween tween = Track(go).SetLoops(c.plays, c.type).OnComplete([&] { ++completions; });
    for (float expected : c.atEachHalfSecond) {
      Step(0.25f);
      Step(0.25f);
      EXPECT_NEAR(value, expected, 1e-4f) << c.plays;
    }
    // Two more seconds show that a finished tween does not complete again and that the endless one
    // is still alive.
    StepFrames(8, 0.25f);
    EXPECT_EQ(completions, c.completions) << c.plays;
    EXPECT_EQ(tween.IsValid(), c.completions == 0);
    // The endless tween would not end by itself, and its callback refers to `completions`, which
    // goes out of scope here.
    tween.Cancel();
  }
}

TEST_F(TweenTest, BadTimesAndLoopCountsAreLoggedWithADefinedFallback) {
  GameObject* go = GameObject::Create("owner");
  int done = 0;
  // Each of the three settings is bad in its own way. The tween falls back to no duration, no
  // delay and a finite run, so a single frame takes it to 10 and completes it once.
  Track(go, -1.f).SetDelay(std::nanf("")).SetLoops(-1).OnComplete([&] { ++done; });
  EXPECT_TRUE(HasLog(LogType::Warning, "duration"));
  EXPECT_TRUE(HasLog(LogType::Warning, "delay"));
  EXPECT_TRUE(HasLog(LogType::Warning, "Endless loops of a tween without duration"));
  Step(0.1f);
  EXPECT_EQ(value, 10.f);
  EXPECT_EQ(done, 1);

  // A loop count of 0 still gives a tween that ends: it is over within the four frames of its 1 s
  // duration.
  Tween zero = Track(go).SetLoops(0);
  EXPECT_TRUE(HasLog(LogType::Warning, "loop count of 0"));
  StepFrames(4, 0.25f);
  EXPECT_FALSE(zero.IsValid());

  EXPECT_FALSE(Tweens::Value(go, 0.f, 1.f, 1.f, nullptr).IsValid());
  EXPECT_FALSE(Tweens::MoveLocal(nullptr, {}, 1.f).IsValid());
  EXPECT_FALSE(Tweens::Scale(go, {std::nanf(""), 1.f, 1.f}, 1.f).IsValid());
  // The three refused calls above (no setter, no owner, a NaN target) log one error each; the
  // corrected times and loop counts are warnings and do not count here.
  EXPECT_EQ(logs().ErrorCount(), 3);
}

TEST_F(TweenTest, AnUnknownEasingNameIsLoggedAndTheTweenRunsLinearly) {
  GameObject* go = GameObject::Create("owner");
  Track(go).SetEase("easeOutBounc");
  EXPECT_TRUE(HasLog(LogType::Warning, "Unknown easing \"easeOutBounc\""));
  Step(0.25f);
  EXPECT_NEAR(value, 2.5f, 1e-5f);
  // The first tween is still running and would write 5 in the next frame. The newer one writes
  // after it, so `value` shows the easeOutBack result.
  Track(go).SetEase("easeOutBack");
  Step(0.25f);
  EXPECT_NEAR(value, 10.f * engine::Ease(EaseType::easeOutBack, 0.25f), 1e-4f);
}

// ---- ownership

TEST_F(TweenTest, DestroyingTheOwnerEndsItsTweensWithoutCallingIntoIt) {
  GameObject* go = GameObject::Create("doomed");
  GameObject* other = GameObject::Create("other");
  int calls = 0;
  Tween running =
      Tweens::MoveLocal(go, {1.f, 0.f, 0.f}, 1.f).OnUpdate([&](float) { ++calls; }).OnComplete([&] { ++calls; });
  Tween waiting = Tweens::Scale(go, {2.f, 2.f, 2.f}, 1.f).SetDelay(0.75f).OnStart([&] { ++calls; });
  Tween survivor = Track(other);
  Step(0.25f);
  EXPECT_EQ(calls, 1);
  engine::Destroy(go);
  // Destroy takes effect at the end of the frame, so the running tween gets one more update here,
  // which makes `calls` 2.
  Step(0.25f);  // destroyed at the end of this frame
  EXPECT_EQ(calls, 2);
  StepFrames(8, 0.25f);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(running.IsValid());
  // Its 0.75 s delay had not run out when the owner went, so OnStart was never called.
  EXPECT_FALSE(waiting.IsValid());
  EXPECT_EQ(value, 10.f);
  EXPECT_FALSE(survivor.IsValid());
  EXPECT_EQ(engine::TweenWorld::Peek()->count(), 0u);
}

TEST_F(TweenTest, CancelEndsEveryTweenOfItsOwnerAndOnlyThose) {
  GameObject* go = GameObject::Create("a");
  GameObject* other = GameObject::Create("b");
  bool completed = false;
  Tweens::MoveLocal(go, {1.f, 0.f, 0.f}, 1.f).OnComplete([&] { completed = true; });
  Tweens::Scale(go, {3.f, 3.f, 3.f}, 1.f).SetDelay(2.f);
  Track(other);
  Step(0.25f);
  EXPECT_TRUE(Tweens::IsTweening(go));
  Tweens::Cancel(go);
  EXPECT_FALSE(Tweens::IsTweening(go));
  EXPECT_TRUE(Tweens::IsTweening(other));
  // Cancelling leaves the object where the last frame put it; it neither jumps to the target nor
  // returns to the start.
  Vector3 heldAt = go->transform()->localPosition();
  // 3 s are enough for the 2 s delay and the 1 s scaling, so the scale would have changed had the
  // waiting tween survived.
  StepFrames(12, 0.25f);
  EXPECT_FALSE(completed);
  ExpectNear(go->transform()->localPosition(), heldAt);
  ExpectNear(go->transform()->localScale(), {1.f, 1.f, 1.f});
  EXPECT_EQ(value, 10.f);
}

TEST_F(TweenTest, CallbacksMayCancelTheirOwnTweenOrOthers) {
  GameObject* go = GameObject::Create("owner");
  int updates = 0;
  Tween victim = Tweens::Value(go, 0.f, 1.f, 1.f, [](float) {});
  // Declared before it is assigned, because the callback refers to the handle by reference and
  // needs the final value when it runs.
  Tween self;
  self = Track(go).OnUpdate([&](float) {
    ++updates;
    victim.Cancel();
    self.Cancel();
  });
  Step(0.25f);
  Step(0.25f);
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(self.IsValid());
  EXPECT_FALSE(victim.IsValid());
  // A callback that replaces itself: the new one runs from the next step on.
  std::vector<std::string> seen;
  Tween swapper;
  swapper = Track(go).OnUpdate([&](float) {
    seen.push_back("first");
    swapper.OnUpdate([&seen](float) { seen.push_back("second"); });
  });
  StepFrames(3, 0.25f);
  // The replacement is made while the old callback is still running, so the old one has to stay
  // alive until it returns; the first frame logs "first" alone.
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "second"}));
  swapper.Cancel();
  // A callback that destroys its owner at once: nothing more is written into it.
  GameObject* doomed = GameObject::Create("doomed");
  bool completed = false;
  Tweens::MoveLocal(doomed, {1.f, 0.f, 0.f}, 0.5f)
      .OnStart([doomed] { engine::DestroyImmediate(doomed); })
      .OnComplete([&] { completed = true; });
  StepFrames(4, 0.25f);
  EXPECT_FALSE(completed);
  EXPECT_EQ(engine::TweenWorld::Peek()->count(), 0u);
}

// ---- transform tweens and paths

TEST_F(TweenTest, TransformTweensStartFromThePoseTheyFind) {
  GameObject* parent = GameObject::Create("parent");
  parent->transform()->SetPosition({10.f, 0.f, 0.f});
  GameObject* go = GameObject::Create("child", parent->transform());
  go->transform()->SetLocalScale({2.f, 2.f, 2.f});
  Tweens::Move(go, {14.f, 0.f, 0.f}, 1.f);
  Tweens::RotateLocal(go, {0.f, 90.f, 0.f}, 1.f);
  Tweens::Scale(go, {4.f, 2.f, 0.f}, 1.f);
  StepFrames(2, 0.25f);
  // Move works in world space: the child starts at the parent's 10 and is halfway to 14 at 12,
  // which is 2 in local space.
  ExpectNear(go->transform()->position(), {12.f, 0.f, 0.f});
  ExpectNear(go->transform()->localPosition(), {2.f, 0.f, 0.f});
  EXPECT_NEAR(go->transform()->localEulerAngles().y, 45.f, 1e-3f);
  // The scale starts from the 2 set above: x goes 2 to 4, y stays, z goes 2 to 0, and this is the
  // middle.
  ExpectNear(go->transform()->localScale(), {3.f, 2.f, 1.f});
  StepFrames(2, 0.25f);
  EXPECT_NEAR(go->transform()->localEulerAngles().y, 90.f, 1e-3f);
  ExpectNear(go->transform()->localScale(), {4.f, 2.f, 0.f});
}

TEST_F(TweenTest, BezierMoveSpreadsTheProgressOverThePathLength) {
  GameObject* go = GameObject::Create("flyer");
  // First segment 3 long (straight, even controls), second 1 long: half the time is at 2.
  Tweens::MoveBezier(go, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 0, 0}, {4, 0, 0}, {4, 0, 0}}, 1.f);
  Step(0.25f);
  ExpectNear(go->transform()->position(), {1.f, 0.f, 0.f}, 0.02f);
  Step(0.25f);
  ExpectNear(go->transform()->position(), {2.f, 0.f, 0.f}, 0.02f);
  StepFrames(2, 0.25f);
  ExpectNear(go->transform()->position(), {4.f, 0.f, 0.f});

  // A curve: it ends on its end point, in local space under a moved parent.
  GameObject* parent = GameObject::Create("parent");
  parent->transform()->SetPosition({0.f, 5.f, 0.f});
  GameObject* child = GameObject::Create("child", parent->transform());
  // The last argument selects local space, so the parent's offset of 5 in y shows in the world
  // position at the end.
  Tweens::MoveBezier(child, {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}}, 0.5f, true);
  Step(0.25f);
  Vector3 mid = child->transform()->localPosition();
  // At the middle a cubic weighs its points 1, 3, 3, 1 over 8: x is (3 * 2 + 2) / 8 = 1 and y is
  // (3 * 2 + 3 * 2) / 8 = 1.5.
  EXPECT_NEAR(mid.x, 1.f, 1e-3f);  // symmetric: half the length is the middle
  EXPECT_NEAR(mid.y, 1.5f, 1e-3f);
  Step(0.25f);
  ExpectNear(child->transform()->position(), {2.f, 5.f, 0.f});
}

TEST_F(TweenTest, ABezierPathOfNoLengthLeavesTheObjectOnItsPoint) {
  GameObject* go = GameObject::Create("still");
  bool done = false;
  Vector3 p{1.f, 2.f, 3.f};
  // A length of zero leaves nothing to divide by when progress is spread over the path, and the
  // elastic easing also overshoots 1; neither may move the object or yield NaN.
  Tweens::MoveBezier(go, {p, p, p, p}, 1.f).SetEase(EaseType::easeOutElastic).OnComplete([&] { done = true; });
  for (int i = 0; i < 4; ++i) {
    Step(0.25f);
    ASSERT_TRUE(engine::math::Finite(go->transform()->position()));
    ExpectNear(go->transform()->position(), p);
  }
  EXPECT_TRUE(done);
  // Four points make one segment and each further segment adds three, so 3 and 5 points fit no
  // path.
  EXPECT_FALSE(Tweens::MoveBezier(go, {p, p, p}, 1.f).IsValid());
  EXPECT_FALSE(Tweens::MoveBezier(go, {p, p, p, p, p}, 1.f).IsValid());
  EXPECT_TRUE(HasLog(LogType::Error, "3n + 1 points"));
}

}  // namespace
