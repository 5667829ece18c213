/*
 * Feeds flawed controller documents to AnimatorController and checks both the result and what the
 * log says. A document that can't be read as a controller, or that keeps no layer, gives null and
 * one error; one with something usable left loads, warns about what was dropped and logs no error.
 * Two tables drive this: refused documents go straight to FromJson, while damaged ones go through
 * MakeAnimator, so that each case can question the animator and see what survived. Single tests
 * add the nesting limit, the cap on listed warnings, loading from files and an animator with no
 * controller.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/DocumentLog.h"
#include "tests/platform/anim/AnimTestSupport.h"

namespace animtest {
namespace {

using engine::Animator;
using engine::AnimatorController;
using engine::LogType;
using engine::Resources;

struct RefusedCase {
  const char* name;
  std::string text;
  // Wording that tells the ground for the refusal. Cases may share it: a missing "layers" and one
  // that is no array are reported alike.
  const char* line;
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// RefusedCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedDocumentTest : public AnimatorTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDocumentTest, IsNoControllerWithAnErrorNamingTheDocument) {
  EXPECT_EQ(AnimatorController::FromJson(GetParam().text, "test.controller"), nullptr);
  // Exactly one: a refusal is reported once, even when several parts were dropped on the way to
  // it, as in EveryStateLeftOut.
  EXPECT_EQ(logs().Count(LogType::Error, "Animator controller test.controller"), 1)
      << ::testing::PrintToString(logs().messages());
  EXPECT_TRUE(HasLog(LogType::Error, GetParam().line)) << ::testing::PrintToString(logs().messages());
}

// The brackets sit under a key of the state, already inside five objects and arrays, so
// Nested(300) is 305 levels deep and Nested(200) is 205, on either side of the limit of 256. The
// rest is a usable layer with one state, which leaves the depth as the only ground for a refusal.
std::string Nested(int depth) {
  return R"({"layers": [{"name": "Base Layer", "states": [{"name": "Idle", "x": )" + std::string(depth, '[') +
         std::string(depth, ']') + "}]}]}";
}

// EveryStateLeftOut empties its layer step by step: the clip of length -1 is dropped, which leaves
// "A" without its clip, the second state has no name and 7 is no object. With no state left the
// layer goes too, and the refusal is the same as for NoStates. The names become part of the test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, RefusedDocumentTest,
    ::testing::Values(RefusedCase{"NotJson", "{ \"layers\": [", "can't be read"},
                      RefusedCase{"AnArray", "[]", "is not a JSON object"},
                      RefusedCase{"NestedTooDeep", Nested(300), "deeper than 256"},
                      RefusedCase{"NoLayers", "{}", "has no \"layers\" array"},
                      RefusedCase{"LayersNotAnArray", R"({"layers": {"states": []}})", "has no \"layers\" array"},
                      RefusedCase{"NoStates", R"({"layers": [{"name": "Base Layer"}]})", "keeps no layer"},
                      RefusedCase{"EveryStateLeftOut",
                                  R"({"clips": [{"name": "c", "length": -1}],
                                      "layers": [{"states": [{"name": "A", "clip": "c"}, {"clip": "c"}, 7]}]})",
                                  "keeps no layer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimatorTest, ADocumentNestedJustWithinTheLimitStillLoads) {
  EXPECT_NE(AnimatorController::FromJson(Nested(200), "test.controller"), nullptr);
}

// Of 500 states called "Idle" the first is kept and the other 499 are problems. Only kListed of
// them get a warning of their own; one more warning gives the remainder, 499 minus kListed.
TEST_F(AnimatorTest, ADocumentOfManyBadPartsListsAFewAndCountsTheRest) {
  std::string states;
  for (int i = 0; i < 500; ++i) states += R"({"name": "Idle", "clip": "idle"},)";
  // Takes off the comma after the last state, which JSON does not allow before the closing
  // bracket.
  states.pop_back();
  std::string text =
      R"({"clips": [{"name": "idle", "length": 1}], "layers": [{"name": "Base", "states": [)" + states + "]}]}";

  EXPECT_NE(AnimatorController::FromJson(text, "test.controller"), nullptr) << "the one good state loads";
  EXPECT_EQ(logs().Count(LogType::Warning, "is named twice"), engine::DocumentLog::kListed);
  EXPECT_TRUE(HasLog(LogType::Warning, engine::Format("test.controller: {0} more problems of the document not listed",
                                                      499 - engine::DocumentLog::kListed)))
      << ::testing::PrintToString(logs().messages());
}

struct LeftOutCase {
  const char* name;
  std::string text;
  const char* warning;
  // Shows by the animator's behaviour what became of the bad part, where the warning alone would
  // only claim it.
  std::function<void(Animator&)> check;
};
void PrintTo(const LeftOutCase& c, std::ostream* out) { *out << c.name; }

class LeftOutTest : public AnimatorTest, public ::testing::WithParamInterface<LeftOutCase> {};

TEST_P(LeftOutTest, LoadsWithoutTheBadPartAndSaysWhichItLeftOut) {
  const LeftOutCase& c = GetParam();
  // The Controller() call inside already expects a result that isn't null, so this line also
  // checks that the document loads.
  Animator* animator = MakeAnimator(c.text);
  EXPECT_TRUE(HasLog(LogType::Warning, c.warning)) << ::testing::PrintToString(logs().messages());
  // Asked before the case's own check runs, so nothing logged by that check, such as by playing a
  // state that was left out, counts here.
  EXPECT_EQ(logs().ErrorCount(), 0);
  c.check(*animator);
}

// "Idle" goes to "Walk" on the bool "go"; a case breaks one part of it.
std::string Walker(const std::string& parameters, const std::string& idleTransitions, const std::string& more = "",
                   const std::string& clips = "") {
  // `parameters` and `idleTransitions` fill whole arrays, but `clips` and `more` are appended
  // behind an element, so a value for either must begin with a comma. No default state is named;
  // the cases count on starting in "Idle", the first one.
  return R"({"parameters": [)" + parameters + R"(],
             "clips": [{"name": "loop", "length": 1, "loop": true})" +
         clips + R"(],
             "layers": [{"name": "Base Layer", "states": [
               {"name": "Idle", "clip": "loop", "transitions": [)" +
         idleTransitions + R"(]},
               {"name": "Walk", "clip": "loop"})" +
         more + "]}]}";
}

const std::string kGo = R"({"name": "go", "type": "bool"})";
const std::string kToWalk = R"({"to": "Walk", "conditions": [{"parameter": "go", "mode": "if"}]})";

// Sets "go" and steps: where the animator ends shows which transitions were kept.
std::function<void(Animator&)> GoesTo(std::string state) {
  // Captures the name by copy, because the returned function is kept in the case table after the
  // argument is gone.
  return [state](Animator& animator) {
    animator.SetBool("go", true);
    animator.Advance(0.125f);
    EXPECT_EQ(animator.GetCurrentStateName(0), state);
  };
}

// Values are picked so that a lax reading would show. With "greater" and 0 on a bool, true taken
// as 1 would pass, so staying in "Idle" proves the transition was dropped. The one to "Ghost"
// stands ahead of a good one, so reaching "Walk" shows that its neighbour was kept. Of the two
// states "A" only the first has a speed of 2, so reading 2 shows which was kept. 1e300 fits a
// double but not a float, whose largest value is about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Parts, LeftOutTest,
    ::testing::Values(
        LeftOutCase{"TransitionToAnUnknownState",
                    Walker(kGo, R"({"to": "Ghost", "conditions": [{"parameter": "go", "mode": "if"}]}, )" + kToWalk),
                    "leads to \"Ghost\", which is not a state", GoesTo("Walk")},
        LeftOutCase{
            "NegativeClipLength",
            Walker(kGo, kToWalk, R"(, {"name": "Back", "clip": "back"})", R"(, {"name": "back", "length": -2})"),
            "clip \"back\" has no length above 0",
            [](Animator& a) {
              a.Play("Back");
              // Losing the clip costs the state that plays it as well: there is no "Back" to go
              // to, so the animator stays where it was.
              EXPECT_EQ(a.GetCurrentStateName(0), "Idle");
            }},
        LeftOutCase{"StateOfAMissingClip", Walker(kGo, kToWalk, R"(, {"name": "Run", "clip": "run"})"),
                    "plays the clip \"run\", which the document lacks",
                    [](Animator& a) {
                      a.Play("Run");
                      EXPECT_EQ(a.GetCurrentStateName(0), "Idle");
                    }},
        LeftOutCase{"NegativeStateSpeed", Walker(kGo, kToWalk, R"(, {"name": "Run", "clip": "loop", "speed": -1})"),
                    "state \"Run\" has a speed", GoesTo("Walk")},
        LeftOutCase{"TransitionOnAnUnknownParameter",
                    Walker(kGo, R"({"to": "Walk", "conditions": [{"parameter": "went", "mode": "if"}]})"),
                    "the parameter \"went\" is not among", GoesTo("Idle")},
        LeftOutCase{"ParameterOfAnUnknownType", Walker(R"({"name": "go", "type": "boolean"})", kToWalk),
                    "has the type \"boolean\"", GoesTo("Idle")},
        LeftOutCase{
            "ConditionModeForAnotherType",
            Walker(kGo, R"({"to": "Walk", "conditions": [{"parameter": "go", "mode": "greater", "value": 0}]})"),
            "the mode \"greater\" does not apply", GoesTo("Idle")},
        LeftOutCase{"ComparisonWithoutAValue",
                    Walker(R"({"name": "go", "type": "int"})", R"({"to": "Walk", "conditions": [
                             {"parameter": "go", "mode": "greater"}]})"),
                    "needs a number under \"value\"",
                    [](Animator& a) {
                      // Any number above 0 serves: if the missing value were read as 0, 5 would
                      // pass the comparison and lead to "Walk".
                      a.SetInteger("go", 5);
                      a.Advance(0.125f);
                      EXPECT_EQ(a.GetCurrentStateName(0), "Idle");
                    }},
        LeftOutCase{"TransitionWithNeitherExitTimeNorCondition", Walker(kGo, R"({"to": "Walk"})"),
                    "has neither an exit time nor a condition", GoesTo("Idle")},
        LeftOutCase{"UnknownDefaultState",
                    R"({"layers": [{"defaultState": "Nowhere", "states": [{"name": "A"}, {"name": "B"}]}]})",
                    "the default state \"Nowhere\" is not among its states",
                    [](Animator& a) { EXPECT_EQ(a.GetCurrentStateName(0), "A"); }},
        LeftOutCase{"StateNamedTwice", R"({"layers": [{"states": [{"name": "A", "speed": 2}, {"name": "A"}]}]})",
                    "state \"A\" is named twice",
                    [](Animator& a) { EXPECT_FLOAT_EQ(a.GetCurrentAnimatorStateInfo(0).speed, 2.f); }},
        LeftOutCase{"EventOutsideItsClip",
                    R"({"clips": [{"name": "c", "length": 1, "events": [{"time": 1.5, "function": "Hit"},
                                                                          {"time": 0.5, "function": "Hit"}]}],
                        "layers": [{"states": [{"name": "A", "clip": "c"}]}]})",
                    "event 0 needs a \"function\" name and a \"time\" from 0 to 1",
                    [](Animator& a) {
                      // Runs past the end of a clip of 1 s that doesn't loop, so the good event at
                      // 0.5 is passed once and the count below can only be 1.
                      a.Advance(2.f);
                      auto* recorder = a.GetComponent<EventRecorder>();
                      EXPECT_EQ(recorder->heard.size(), 1u);
                    }},
        LeftOutCase{"LengthBeyondAFloat",
                    R"({"clips": [{"name": "c", "length": 1e300}], "layers": [{"states": [{"name": "A", "clip": "c"},
                                                                                          {"name": "B"}]}]})",
                    "clip \"c\" has no length above 0", [](Animator& a) { EXPECT_EQ(a.GetCurrentStateName(0), "B"); }},
        LeftOutCase{"LayerThatIsNoObject",
                    R"({"layers": [3, {"name": "Upper", "weight": 7, "states": [{"name": "A"}]}]})",
                    "layer 0 is not an object",
                    [](Animator& a) {
                      // The 3 takes up no index: "Upper" becomes layer 0, and the weight read
                      // below is its own.
                      EXPECT_EQ(a.layerCount(), 1);
                      EXPECT_FLOAT_EQ(a.GetLayerWeight(0), 1.f);  // 7 is no weight
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimatorTest, ControllerFilesLoadThroughResourcesAndABrokenOneIsNoController) {
  EXPECT_EQ(Resources::Load<AnimatorController>("Anim/Broken"), nullptr);
  EXPECT_TRUE(HasLog(LogType::Error, "Broken.controller: can't be read"));

  auto* lying = Resources::Load<AnimatorController>("Anim/Lying");
  ASSERT_NE(lying, nullptr);
  // The name is the last part of the path asked for, without folder or extension.
  EXPECT_EQ(lying->name(), "Lying");
  EXPECT_TRUE(HasLog(LogType::Warning, "Lying.controller: clip \"backwards\" has no length above 0"));
  EXPECT_TRUE(HasLog(LogType::Warning, "leads to \"Ghost\""));
  EXPECT_TRUE(HasLog(LogType::Warning, "the default state \"Nowhere\""));
  Animator* animator = MakeAnimator(lying);
  EXPECT_EQ(State(animator), "Idle");
  // The warnings alone don't prove a working controller; this takes a transition that was kept.
  animator->SetBool("Go", true);
  Step(0.125f);
  EXPECT_EQ(State(animator), "Walk");
}

TEST_F(AnimatorTest, AnAnimatorWithoutAControllerStepsAndAnswersQuietly) {
  // The cast selects the overload that takes a controller rather than the one that parses text.
  Animator* animator = MakeAnimator(static_cast<engine::RuntimeAnimatorController*>(nullptr));
  StepFrames(3);
  EXPECT_FALSE(animator->GetCurrentAnimatorStateInfo(0).valid);
  // An info that isn't valid must not match the empty name either, or a caller comparing names
  // would take it for a state.
  EXPECT_FALSE(animator->GetCurrentAnimatorStateInfo(0).IsName(""));
  EXPECT_EQ(animator->GetInteger("NeedInsert"), 0);
  animator->Play("Reload");
  EXPECT_EQ(logs().ErrorCount(), 0);
}

}  // namespace
}  // namespace animtest
