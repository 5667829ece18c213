/*
 * Checks when a transition fires and how much of the frame the new state receives. Most cases
 * build a controller with one transition from "From" to "To", set parameters, step in frames of
 * 1/8 s, and compare the state and its normalised time. As the clips last 1 s, normalised time
 * equals seconds, and the steps and exit times are exact binary fractions, so boundaries are hit
 * exactly. The time in "To" tells the ways of firing apart: a met condition gives it the whole
 * frame, an exit time only what is left after the crossing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/anim/AnimTestSupport.h"

namespace animtest {
namespace {

using engine::Animator;

// "From" (a 1 s clip) goes to "To" by the one transition a case gives; frames are 1/8 s.
std::string FromTo(const std::string& transition, bool loop) {
  // Pastes the transition into the JSON as it stands, so it has to be one complete object. "From"
  // is listed first and is therefore where the animator starts. `loop` affects only the "from"
  // clip; "to" always loops.
  return R"({"parameters": [{"name": "b", "type": "bool"}, {"name": "i", "type": "int"},
                            {"name": "f", "type": "float"}],
             "clips": [{"name": "from", "length": 1, "loop": )" +
         std::string(loop ? "true" : "false") + R"(}, {"name": "to", "length": 1, "loop": true}],
             "layers": [{"states": [{"name": "From", "clip": "from", "transitions": [)" +
         transition + R"(]}, {"name": "To", "clip": "to"}]}]})";
}

// `set` runs once before the first step; `state` and `time` are what must be read after `frames`
// steps. `time` is that of whichever state is then current, so it starts again from 0 when the
// transition fires.
struct TransitionCase {
  const char* name;
  const char* transition;
  bool loop;
  std::function<void(Animator&)> set;
  int frames;
  const char* state;
  float time;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's bytes. It has to stay in the same namespace as the struct.
void PrintTo(const TransitionCase& c, std::ostream* out) { *out << c.name; }

class TransitionTest : public AnimatorTest, public ::testing::WithParamInterface<TransitionCase> {};

// Checking the time as well as the state catches a transition that fires in the wrong frame or
// loses part of the step: "To" at 0.125 and "To" at 0 are different results.
TEST_P(TransitionTest, FiresExactlyWhenItsConditionsAndExitTimeSay) {
  const TransitionCase& c = GetParam();
  Animator* animator = MakeAnimator(FromTo(c.transition, c.loop));
  c.set(*animator);
  StepFrames(c.frames, 0.125f);
  EXPECT_EQ(State(animator), c.state);
  EXPECT_FLOAT_EQ(Time(animator), c.time);
}

const char* kBool = R"({"to": "To", "conditions": [{"parameter": "b", "mode": "if"}]})";
const char* kNotBool = R"({"to": "To", "conditions": [{"parameter": "b", "mode": "ifNot"}]})";
// "greater" and "less" exclude the value itself, so the cases try 2 exactly as well as a value on
// the passing side.
const char* kIntGreater = R"({"to": "To", "conditions": [{"parameter": "i", "mode": "greater", "value": 2}]})";
const char* kIntLess = R"({"to": "To", "conditions": [{"parameter": "i", "mode": "less", "value": 2}]})";
const char* kIntEquals = R"({"to": "To", "conditions": [{"parameter": "i", "mode": "equals", "value": 2}]})";
const char* kFloatGreater = R"({"to": "To", "conditions": [{"parameter": "f", "mode": "greater", "value": 0.5}]})";
const char* kFloatLess = R"({"to": "To", "conditions": [{"parameter": "f", "mode": "less", "value": 0.5}]})";
// Floats are compared for equality here; 0.5 and 0.75 are exact in binary, so rounding can't
// decide the result.
const char* kFloatEquals = R"({"to": "To", "conditions": [{"parameter": "f", "mode": "equals", "value": 0.5}]})";
// All conditions of a transition have to hold: with only `b` set the animator stays in "From".
const char* kBoth = R"({"to": "To", "conditions": [{"parameter": "b", "mode": "if"},
                                                    {"parameter": "i", "mode": "greater", "value": 2}]})";
// 0.4375 is 3.5 frames of 1/8 s, so the exit time falls inside the fourth frame and leaves half of
// it over.
const char* kExit = R"({"to": "To", "exitTime": 0.4375})";
// An exit time above 1 is reachable even when the clip doesn't loop, because the state's time
// keeps counting past the end.
const char* kExitPastTheEnd = R"({"to": "To", "exitTime": 1.5})";
const char* kExitAndBool = R"({"to": "To", "exitTime": 0.25, "conditions": [{"parameter": "b", "mode": "if"}]})";

auto Nothing = [](Animator&) {};

// A condition-only transition fires at the start of the step and the new state gets all of it
// (To at 0.125 after one frame); an exit-time one hands the rest of the step on.
INSTANTIATE_TEST_SUITE_P(
    Conditions, TransitionTest,
    ::testing::
        Values(
            TransitionCase{"BoolSet", kBool, true, [](Animator& a) { a.SetBool("b", true); }, 1, "To", 0.125f},
            TransitionCase{"BoolClear", kBool, true, Nothing, 1, "From", 0.125f},
            TransitionCase{"IfNotClear", kNotBool, true, Nothing, 1, "To", 0.125f},
            TransitionCase{"IfNotSet", kNotBool, true, [](Animator& a) { a.SetBool("b", true); }, 1, "From", 0.125f},
            TransitionCase{"IntAbove", kIntGreater, true, [](Animator& a) { a.SetInteger("i", 3); }, 1, "To", 0.125f},
            TransitionCase{"IntAtNotAbove", kIntGreater, true, [](Animator& a) { a.SetInteger("i", 2); }, 1, "From",
                           0.125f},
            TransitionCase{"IntBelow", kIntLess, true, [](Animator& a) { a.SetInteger("i", 1); }, 1, "To", 0.125f},
            TransitionCase{"IntAtNotBelow", kIntLess, true, [](Animator& a) { a.SetInteger("i", 2); }, 1, "From",
                           0.125f},
            TransitionCase{"IntEqual", kIntEquals, true, [](Animator& a) { a.SetInteger("i", 2); }, 1, "To", 0.125f},
            TransitionCase{"IntNotEqual", kIntEquals, true, [](Animator& a) { a.SetInteger("i", 3); }, 1, "From",
                           0.125f},
            TransitionCase{"FloatAbove", kFloatGreater, true, [](Animator& a) { a.SetFloat("f", 0.75f); }, 1, "To",
                           0.125f},
            TransitionCase{"FloatAtNotAbove", kFloatGreater, true, [](Animator& a) { a.SetFloat("f", 0.5f); }, 1,
                           "From", 0.125f},
            TransitionCase{"FloatBelow", kFloatLess, true, [](Animator& a) { a.SetFloat("f", 0.25f); }, 1, "To",
                           0.125f},
            TransitionCase{"FloatEqual", kFloatEquals, true, [](Animator& a) { a.SetFloat("f", 0.5f); }, 1, "To",
                           0.125f},
            TransitionCase{"FloatNotEqual", kFloatEquals, true, [](Animator& a) { a.SetFloat("f", 0.75f); }, 1, "From",
                           0.125f},
            TransitionCase{"OnlyOneOfTwoConditions", kBoth, true, [](Animator& a) { a.SetBool("b", true); }, 1, "From",
                           0.125f},
            TransitionCase{
                "BothConditions", kBoth, true,
                [](Animator& a) {
                  // Both are set before the single step, and 3 is above the threshold of 2, so the
                  // transition fires at its start. "OnlyOneOfTwoConditions" leaves out the second
                  // call and stays.
                  a.SetBool("b", true);
                  a.SetInteger("i", 3);
                },
                1, "To", 0.125f}),
    [](const auto& info) { return std::string(info.param.name); });

// Three frames reach 0.375, short of 0.4375. Eleven reach 1.375, and the twelfth lands exactly on
// 1.5, so it fires with nothing left and "To" stands at 0. With the condition set, an exit time of
// 0.25 is reached exactly at the end of frame 2, and frame 3 then takes "To" to 0.125. Without it,
// "From" plays on to 0.5.
INSTANTIATE_TEST_SUITE_P(
    ExitTime, TransitionTest,
    ::testing::Values(TransitionCase{"BeforeTheExitTime", kExit, false, Nothing, 3, "From", 0.375f},
                      // Frame 4 reaches 0.4375 at 7/16 and plays the last 1/16 in To.
                      TransitionCase{"AcrossTheExitTime", kExit, false, Nothing, 4, "To", 0.0625f},
                      TransitionCase{"PastTheEndOfTheFirstPass", kExitPastTheEnd, false, Nothing, 11, "From", 1.375f},
                      TransitionCase{"AtOneAndAHalfPasses", kExitPastTheEnd, false, Nothing, 12, "To", 0.f},
                      TransitionCase{"ExitTimeWithoutItsCondition", kExitAndBool, false, Nothing, 4, "From", 0.5f},
                      TransitionCase{"ExitTimeWithItsCondition", kExitAndBool, false,
                                     [](Animator& a) { a.SetBool("b", true); }, 3, "To", 0.125f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimatorTest, AConditionMetAfterTheExitTimeFiresAtOnceUnlessTheStateLoops) {
  // The two animators differ only in whether "From" loops, so any difference in the results comes
  // from that.
  Animator* once = MakeAnimator(FromTo(kExitAndBool, false));
  Animator* looping = MakeAnimator(FromTo(kExitAndBool, true));
  StepFrames(4, 0.125f);  // both at 0.5, past the exit time 0.25 without the condition
  once->SetBool("b", true);
  looping->SetBool("b", true);

  Step(0.125f);
  EXPECT_EQ(State(once), "To");  // a state that plays once stays ready to leave
  EXPECT_EQ(State(looping), "From");
  EXPECT_FLOAT_EQ(Time(looping), 0.625f);

  // 0.625 plus five frames of 0.125 is 1.25, which is 0.25 into the second pass. The exit time is
  // met exactly at the end of the last frame, so "To" has received no time yet.
  StepFrames(5, 0.125f);  // 0.625 -> 1.25: the next pass comes round to 0.25
  EXPECT_EQ(State(looping), "To");
  EXPECT_FLOAT_EQ(Time(looping), 0.f);
}

TEST_F(AnimatorTest, AnAnyStateTransitionWinsOverTheStatesOwnAndKeepsOffItselfWhenAsked) {
  Animator* animator = MakeAnimator(R"({
    "parameters": [{"name": "hurt", "type": "bool"}, {"name": "go", "type": "bool"}],
    "layers": [{"states": [
        {"name": "Idle", "transitions": [{"to": "Walk", "conditions": [{"parameter": "go", "mode": "if"}]}]},
        {"name": "Walk"},
        {"name": "Hurt", "behaviours": ["Recorder"]}],
      "anyState": [{"to": "Hurt", "canTransitionToSelf": false,
                    "conditions": [{"parameter": "hurt", "mode": "if"}]}]}]})");
  // Both transitions are due in the first step. Had the state's own won, "Walk" would have been
  // the first state entered.
  animator->SetBool("go", true);
  animator->SetBool("hurt", true);
  StepFrames(10, 0.125f);
  EXPECT_EQ(State(animator), "Hurt");
  // Ten frames of 0.125 with no restart; the states have no clip and advance as if 1 s long.
  // `hurt` stays set throughout, so without "canTransitionToSelf": false the state could be
  // entered again, which would reset the time and add another "enter Hurt".
  EXPECT_FLOAT_EQ(Time(animator), 1.25f);  // entered once, on the first frame, and kept playing
  EXPECT_EQ(calls(), (std::vector<std::string>{"enter Hurt"}));
}

// Units set their gait parameters every frame, mostly to the values they hold. A value set again
// to itself is no change, yet what it (or a later change) makes due still fires when it is due.
struct SteadySetCase {
  const char* name;
  const char* transition;
  std::function<void(Animator&)> setSame;  // before each of the first three frames
  std::function<void(Animator&)> setLast;  // before the fourth
  const char* stateAfterThree;
  const char* stateAfterFour;
  // 0.125 when a condition fires at the start of the fourth step, 0.0625 when the exit time is
  // crossed halfway through it, and 0.5 when "From" just plays on.
  float timeAfterFour;
};
void PrintTo(const SteadySetCase& c, std::ostream* out) { *out << c.name; }

class SteadySetTest : public AnimatorTest, public ::testing::WithParamInterface<SteadySetCase> {};

// Three steps with unchanged values must not fire anything, nor may they make the animator miss
// the change before the fourth. The state is checked after the third step so that a transition
// firing early isn't mistaken for one firing on time.
TEST_P(SteadySetTest, AValueSetToItselfEveryFrameFiresWhatIsDueAndNothingElse) {
  const SteadySetCase& c = GetParam();
  // Like the controller from `FromTo`, with a trigger "t" added and "From" always looping.
  Animator* animator = MakeAnimator(
      R"({"parameters": [{"name": "b", "type": "bool"}, {"name": "i", "type": "int"},
                         {"name": "f", "type": "float"}, {"name": "t", "type": "trigger"}],
          "clips": [{"name": "from", "length": 1, "loop": true}, {"name": "to", "length": 1, "loop": true}],
          "layers": [{"states": [{"name": "From", "clip": "from", "transitions": [)" +
      std::string(c.transition) + R"(]}, {"name": "To", "clip": "to"}]}]})");
  for (int frame = 0; frame < 3; ++frame) {
    c.setSame(*animator);
    Step(0.125f);
  }
  EXPECT_EQ(State(animator), c.stateAfterThree);
  // Set before the fourth step and not after it, so a condition that becomes true here gets that
  // whole frame.
  c.setLast(*animator);
  Step(0.125f);
  EXPECT_EQ(State(animator), c.stateAfterFour);
  EXPECT_FLOAT_EQ(Time(animator), c.timeAfterFour);
}

// Three frames reach 0.375 and the fourth 0.5, so 0.4375 is crossed in the very step that follows
// `setLast`.
const char* kTriggerAtExit = R"({"to": "To", "exitTime": 0.4375, "conditions": [{"parameter": "t", "mode": "if"}]})";

// In the damped case one call of 0.125 s towards 2 has to carry the value from 0 past 0.5. In the
// trigger case the trigger waits unused for three frames, then the crossing at 7/16 leaves 1/16 s
// for "To". "BoolHeldSet" and "TriggerResetAgain" never meet their condition and end at four
// frames, 0.5.
INSTANTIATE_TEST_SUITE_P(
    EveryFrame, SteadySetTest,
    ::testing::Values(SteadySetCase{"BoolThenSet", kBool, [](Animator& a) { a.SetBool("b", false); },
                                    [](Animator& a) { a.SetBool("b", true); }, "From", "To", 0.125f},
                      SteadySetCase{"BoolHeldSet", kBool, [](Animator& a) { a.SetBool("b", false); },
                                    [](Animator& a) { a.SetBool("b", false); }, "From", "From", 0.5f},
                      SteadySetCase{"IntThenAbove", kIntGreater, [](Animator& a) { a.SetInteger("i", 0); },
                                    [](Animator& a) { a.SetInteger("i", 3); }, "From", "To", 0.125f},
                      SteadySetCase{"FloatThenAbove", kFloatGreater, [](Animator& a) { a.SetFloat("f", 0.f); },
                                    [](Animator& a) { a.SetFloat("f", 0.75f); }, "From", "To", 0.125f},
                      // Damped towards where it is already: the value stays, then the target jumps past the threshold.
                      SteadySetCase{"DampedFloatThenAbove", kFloatGreater,
                                    [](Animator& a) { a.SetFloat("f", 0.f, 0.1f, 0.125f); },
                                    [](Animator& a) { a.SetFloat("f", 2.f, 0.1f, 0.125f); }, "From", "To", 0.125f},
                      // The trigger is set from the first frame on; the exit time, reached in the fourth, fires it.
                      SteadySetCase{"TriggerSetAgainUntilTheExitTime", kTriggerAtExit,
                                    [](Animator& a) { a.SetTrigger("t"); }, [](Animator& a) { a.SetTrigger("t"); },
                                    "From", "To", 0.0625f},
                      SteadySetCase{"TriggerResetAgain", kTriggerAtExit, [](Animator& a) { a.ResetTrigger("t"); },
                                    [](Animator& a) { a.ResetTrigger("t"); }, "From", "From", 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace animtest
