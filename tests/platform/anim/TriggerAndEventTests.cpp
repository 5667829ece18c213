#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/anim/AnimTestSupport.h"

namespace animtest {
namespace {

using engine::Animator;
using engine::LogType;
using engine::Time;

// "Idle" fires on the trigger "Shoot" (with "armed" set) into a 1/4 s "Fire" that returns at its end.
constexpr const char* kGun = R"({
  "parameters": [{"name": "Shoot", "type": "trigger"}, {"name": "armed", "type": "bool", "default": true}],
  "clips": [{"name": "idle", "length": 1, "loop": true}, {"name": "fire", "length": 0.25}],
  "layers": [{"states": [
      {"name": "Idle", "clip": "idle", "transitions": [{"to": "Fire", "conditions": [
          {"parameter": "Shoot", "mode": "if"}, {"parameter": "armed", "mode": "if"}]}]},
      {"name": "Fire", "clip": "fire", "behaviours": ["Recorder"],
       "transitions": [{"to": "Idle", "exitTime": 1}]}]}]})";

// Counts since the call list began, so the totals in a test add up from one stage to the next.
int Shots(const std::vector<std::string>& calls) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), "enter Fire"));
}

TEST_F(AnimatorTest, ATriggerIsConsumedByTheTransitionThatUsesItAndFiresOnce) {
  Animator* animator = MakeAnimator(kGun);
  animator->SetTrigger("Shoot");
  Step(0.125f);
  EXPECT_EQ(State(animator), "Fire");
  EXPECT_FALSE(animator->GetBool("Shoot"));
  // 2 s, many times the 0.25 s that "Fire" lasts, so a trigger left set would have fired again.
  StepFrames(16, 0.125f);
  EXPECT_EQ(State(animator), "Idle");
  EXPECT_EQ(Shots(calls()), 1);
}

TEST_F(AnimatorTest, ATriggerNoTransitionUsedWaitsForOne) {
  Animator* animator = MakeAnimator(kGun);
  // Set during "Fire", whose way back does not use it: it waits and fires once back in "Idle".
  animator->SetTrigger("Shoot");
  Step(0.0625f);
  animator->SetTrigger("Shoot");
  Step(0.0625f);
  EXPECT_TRUE(animator->GetBool("Shoot"));
  // "Fire" has 1/8 s left, two of these frames; the waiting trigger then fires from "Idle", and
  // the rest of the second is long enough for the second shot to end too.
  StepFrames(16, 0.0625f);
  EXPECT_EQ(Shots(calls()), 2);

  // A transition whose other condition fails does not take it either.
  animator->SetBool("armed", false);
  animator->SetTrigger("Shoot");
  StepFrames(8, 0.0625f);
  EXPECT_EQ(Shots(calls()), 2);
  EXPECT_TRUE(animator->GetBool("Shoot"));
  // The trigger set while unarmed is still waiting, so arming alone releases the third shot.
  animator->SetBool("armed", true);
  StepFrames(8, 0.0625f);
  EXPECT_EQ(Shots(calls()), 3);

  animator->SetTrigger("Shoot");
  animator->ResetTrigger("Shoot");
  // The third shot is over by now and the gun is armed in "Idle", so only the reset keeps the
  // trigger from firing.
  StepFrames(8, 0.0625f);
  EXPECT_EQ(Shots(calls()), 3);
}

// A looping 1/2 s swing: "start" at 0, "Hit" at 0.25, "end" at 1.
constexpr const char* kSwing = R"({
  "clips": [{"name": "swing", "length": 0.5, "loop": LOOP, "events": [
      {"time": 1, "function": "Named", "string": "end"},
      {"time": 0.25, "function": "Hit"},
      {"time": 0, "function": "Named", "string": "start"}]}],
  "layers": [{"states": [{"name": "Swing", "clip": "swing"}]}]})";

// `kSwing` isn't valid JSON until "LOOP" is replaced. Its events are listed last to first, so the
// order heard comes from their times and not from the list.
std::string Swing(bool loop) {
  std::string text = kSwing;
  text.replace(text.find("LOOP"), 4, loop ? "true" : "false");
  return text;
}

TEST_F(AnimatorTest, AnEventFiresOncePerPassAtItsNormalisedTime) {
  MakeAnimator(Swing(true));
  Step(1.f / 16.f);
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"start@0"}));
  StepFrames(7, 1.f / 16.f);  // to the end of the first pass, 1.0
  // Eight frames of 0.125 land exactly on 1.0, which raises the end of the first pass and the
  // start of the second in the same step.
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"start@0", "Hit@0.25", "end@1", "start@1"}));
  StepFrames(2, 1.f / 16.f);
  EXPECT_EQ(recorder->heard.back(), "Hit@1.25");
  EXPECT_EQ(recorder->heard.size(), 5u);
}

TEST_F(AnimatorTest, ALongFrameFiresTheEventsOfEveryPassItCrossesInOrder) {
  // Raises the limit on a frame's length, so that the 1.75 s step arrives whole.
  Time::SetMaximumDeltaTime(10.f);
  MakeAnimator(Swing(true));
  Step(1.75f);  // 3.5 passes in one frame
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"start@0", "Hit@0.25", "end@1", "start@1", "Hit@1.25", "end@2",
                                                       "start@2", "Hit@2.25", "end@3", "start@3", "Hit@3.25"}));
  recorder->heard.clear();
  Step(0.25f);
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"end@4", "start@4"}));
}

TEST_F(AnimatorTest, AClipThatPlaysOnceRaisesItsEventsOnceEvenAcrossALongFrame) {
  // `Time::` is the engine's class, and `Time(animator)` below is the helper that reads the
  // state's time; lookup before `::` ignores functions, so both can be used.
  Time::SetMaximumDeltaTime(10.f);
  Animator* animator = MakeAnimator(Swing(false));
  Step(3.f);
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"start@0", "Hit@0.25", "end@1"}));
  // The time runs on to 3 s / 0.5 s = 6 although the clip ended at 1; no further events come with
  // it.
  EXPECT_FLOAT_EQ(Time(animator), 6.f);
  StepFrames(4, 0.25f);
  EXPECT_EQ(recorder->heard.size(), 3u);
}

TEST_F(AnimatorTest, EveryReceiverOnTheObjectHearsAnEventAndOneNoneAnswersIsLoggedOnce) {
  Animator* animator = MakeAnimator(R"({
    "clips": [{"name": "walk", "length": 0.25, "loop": true, "events": [
        {"time": 0.5, "function": "Hit"}, {"time": 0.5, "function": "FootL"}]}],
    "layers": [{"states": [{"name": "Walk", "clip": "walk"}]}]})");
  auto* second = animator->gameObject()->AddComponent<EventRecorder>();
  // Each frame is half a pass, so both events are due four times. The two recorders answer "Hit"
  // but not "FootL", whose four misses leave one warning.
  StepFrames(8, 0.125f);  // four passes
  EXPECT_EQ(recorder->heard.size(), 4u);
  EXPECT_EQ(second->heard.size(), 4u);
  EXPECT_EQ(logs().Count(LogType::Warning, "\"FootL\" has no receiver"), 1);
}

struct FreezeCase {
  const char* name;
  float speed;
  float timeScale;
};
void PrintTo(const FreezeCase& c, std::ostream* out) { *out << c.name; }

class FreezeTest : public AnimatorTest, public ::testing::WithParamInterface<FreezeCase> {};

// Even "start@0" stays unheard, since no time passes, and the trigger set while frozen is kept.
// The first step afterwards covers 0.125 s of a 0.5 s clip, hence 0.25, and fires the gun.
TEST_P(FreezeTest, NoTimePassesNoEventFiresAndNoTransitionTakesTheTrigger) {
  Animator* gun = MakeAnimator(kGun);
  Animator* animator = MakeAnimator(Swing(true));  // `recorder` is this one's
  for (Animator* a : {animator, gun}) a->SetSpeed(GetParam().speed);
  Time::SetTimeScale(GetParam().timeScale);
  gun->SetTrigger("Shoot");

  StepFrames(10, 0.125f);
  EXPECT_EQ(State(animator), "Swing");
  EXPECT_FLOAT_EQ(Time(animator), 0.f);
  EXPECT_TRUE(recorder->heard.empty() && logs().entries().empty());
  EXPECT_EQ(State(gun), "Idle");
  EXPECT_TRUE(gun->GetBool("Shoot"));

  for (Animator* a : {animator, gun}) a->SetSpeed(1.f);
  Time::SetTimeScale(1.f);
  Step(0.125f);
  EXPECT_FLOAT_EQ(Time(animator), 0.25f);
  EXPECT_EQ(State(gun), "Fire");
}

// A negative speed is expected to hold the animator still, like zero, and not to play backwards.
INSTANTIATE_TEST_SUITE_P(Freeze, FreezeTest,
                         ::testing::Values(FreezeCase{"SpeedZero", 0.f, 1.f}, FreezeCase{"TimeScaleZero", 1.f, 0.f},
                                           FreezeCase{"NegativeSpeed", -1.f, 1.f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace animtest
