// Parameters set by index: the index a name gives, the layout it holds for, and what an index
// that no longer or never fitted does.

#include <string>

#include <gtest/gtest.h>

#include "tests/platform/anim/AnimTestSupport.h"

namespace animtest {
namespace {

using engine::Animator;
using engine::LogType;
using Type = engine::AnimatorControllerParameterType;

// The defaults 0.5 and 2 differ from the 0 that a read through an unfitting index gives, so the
// tests can tell a real read from a failed one. They also compare with these numbers directly, so
// a change here has to be carried through. "Walking" is reached from any state, which makes the
// bool visible as a state change.
constexpr const char* kForward = R"({
  "parameters": [{"name": "Walk", "type": "bool"}, {"name": "Speed", "type": "float", "default": 0.5},
                 {"name": "Kind", "type": "int", "default": 2}],
  "layers": [{"states": [{"name": "Idle"}, {"name": "Walking"}],
              "anyState": [{"to": "Walking", "conditions": [{"parameter": "Walk", "mode": "if"}]}]}]})";
// The same names in another order, and one more.
constexpr const char* kReversed = R"({
  "parameters": [{"name": "Extra", "type": "int"}, {"name": "Kind", "type": "int", "default": 7},
                 {"name": "Speed", "type": "float"}, {"name": "Walk", "type": "bool"}],
  "layers": [{"states": [{"name": "Idle"}]}]})";

// Reads the defaults by index first, then writes by index and reads by name, so both routes must
// lead to the same stored value.
TEST_F(AnimatorTest, AnIndexWritesAndReadsTheSameValueAsTheName) {
  Animator* animator = MakeAnimator(kForward);
  const int walk = animator->ParameterIndex("Walk", Type::Bool);
  const int speed = animator->ParameterIndex("Speed", Type::Float);
  const int kind = animator->ParameterIndex("Kind", Type::Int);
  EXPECT_FLOAT_EQ(animator->GetFloatAt(speed), 0.5f);
  EXPECT_EQ(animator->GetIntegerAt(kind), 2);

  animator->SetIntegerAt(kind, 3);
  animator->SetFloatAt(speed, 1.5f);
  EXPECT_EQ(animator->GetInteger("Kind"), 3);
  EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 1.5f);

  // A bool set by index is a change the next step's transitions see.
  animator->SetBoolAt(walk, true);
  // The value is there at once; only the state change waits for the step.
  EXPECT_TRUE(animator->GetBool("Walk"));
  Step(0.1f);
  EXPECT_EQ(State(animator), "Walking");
}

// Two animators are needed because each damped call starts from the value the last one left: on a
// single animator the two routes would push the same value twice per frame.
TEST_F(AnimatorTest, ADampedFloatByIndexMovesAsByName) {
  Animator* byName = MakeAnimator(kForward);
  Animator* byIndex = MakeAnimator(kForward);
  const int speed = byIndex->ParameterIndex("Speed", Type::Float);
  for (int frame = 0; frame < 30; ++frame) {
    byName->SetFloat("Speed", 3.f, 0.5f, 1.f / 60.f);
    byIndex->SetFloatAt(speed, 3.f, 0.5f, 1.f / 60.f);
    // Compared in every frame, not just after the last, since two different curves could still end
    // close together. ASSERT stops at the first frame that differs.
    ASSERT_FLOAT_EQ(byIndex->GetFloat("Speed"), byName->GetFloat("Speed")) << "frame " << frame;
  }
}

// An index is good only while the layout it was looked up under is still the current one, so a
// caller that keeps indices has to keep the layout too and compare it before use.
TEST_F(AnimatorTest, TheLayoutMovesWithEveryControllerInstalledAndNoTwoAnimatorsShareOne) {
  controllers.push_back(Controller(kForward));
  controllers.push_back(Controller(kReversed));
  Animator* animator = MakeAnimator(controllers[0].get());
  Animator* other = MakeAnimator(controllers[0].get());
  // Both run the same controller, so the layout identifies the animator's installation and not the
  // document.
  EXPECT_NE(animator->parameterLayout(), other->parameterLayout());

  const auto first = animator->parameterLayout();
  const int kind = animator->ParameterIndex("Kind", Type::Int);
  animator->SetRuntimeAnimatorController(controllers[1].get());
  EXPECT_NE(animator->parameterLayout(), first);
  // The old index now names another parameter: looked up again, the name finds its own.
  const int moved = animator->ParameterIndex("Kind", Type::Int);
  // "Kind" is third in kForward but second in kReversed, so the index must differ.
  EXPECT_NE(moved, kind);
  animator->SetIntegerAt(moved, 9);
  EXPECT_EQ(animator->GetInteger("Kind"), 9);
  // "Extra" is the other int, the one a misplaced integer write could land in unnoticed.
  EXPECT_EQ(animator->GetInteger("Extra"), 0);

  // The same controller again is a new layout too.
  const auto second = animator->parameterLayout();
  animator->SetRuntimeAnimatorController(controllers[1].get());
  EXPECT_NE(animator->parameterLayout(), second);
  animator->SetRuntimeAnimatorController(nullptr);
  // With no controller there are no parameters, so even a name that was just valid finds nothing.
  EXPECT_EQ(animator->ParameterIndex("Kind", Type::Int), -1);
}

TEST_F(AnimatorTest, AMissingNameGivesNoIndexAndAnIndexThatFitsNothingChangesNothing) {
  Animator* animator = MakeAnimator(kForward);
  EXPECT_EQ(animator->ParameterIndex("Fly", Type::Bool), -1);
  // The name exists but the type doesn't match, which counts as not found.
  EXPECT_EQ(animator->ParameterIndex("Speed", Type::Int), -1);
  // Asked a second time on purpose: the warning below must still be there only once.
  EXPECT_EQ(animator->ParameterIndex("Fly", Type::Bool), -1);
  EXPECT_EQ(logs().Count(LogType::Warning, "no parameter \"Fly\""), 1);
  EXPECT_EQ(logs().Count(LogType::Warning, "\"Speed\" is a float, not a int"), 1);

  // -1 is what a failed lookup returns, so its result can be passed on unchecked. 3 is the number
  // of parameters in kForward, just past the last if they are counted from 0, and 1000 is far
  // outside.
  for (int index : {-1, 3, 1000}) {
    animator->SetIntegerAt(index, 5);
    animator->SetFloatAt(index, 5.f);
    animator->SetFloatAt(index, 5.f, 1.f, 0.1f);
    animator->SetBoolAt(index, true);
    EXPECT_EQ(animator->GetIntegerAt(index), 0) << index;
    EXPECT_FLOAT_EQ(animator->GetFloatAt(index), 0.f) << index;
    EXPECT_FALSE(animator->GetBoolAt(index)) << index;
  }
  // Still the defaults: none of the writes of 5 or true ended up in a real parameter.
  EXPECT_EQ(animator->GetInteger("Kind"), 2);
  EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.5f);
  EXPECT_FALSE(animator->GetBool("Walk"));
}

// Enabling again resets the values but not the layout, so kept indices stay good while a
// remembered value does not: "Kind" was 5 and is 2 again. That difference is why the epoch is
// tested apart from the layout below.
TEST_F(AnimatorTest, AnIndexStillHoldsAfterTheAnimatorStartsAfreshWithItsDefaults) {
  Animator* animator = MakeAnimator(kForward);
  const auto layout = animator->parameterLayout();
  const int kind = animator->ParameterIndex("Kind", Type::Int);
  animator->SetIntegerAt(kind, 5);
  animator->SetEnabled(false);
  animator->SetEnabled(true);
  EXPECT_EQ(animator->parameterLayout(), layout);
  EXPECT_EQ(animator->GetIntegerAt(kind), 2);
  animator->SetIntegerAt(kind, 6);
  EXPECT_EQ(animator->GetInteger("Kind"), 6);
}

// What a writer that skips unchanged values relies on: every way the parameters go back to their
// defaults moves the epoch, nothing else does, and no two animators ever share one.
struct EpochCase {
  const char* name;
  // A plain function pointer, so the cases' lambdas can't capture anything; the installed
  // controller is passed in for the case that installs it again.
  void (*reset)(Animator& animator, engine::RuntimeAnimatorController* controller);
  bool moves;
  friend void PrintTo(const EpochCase& c, std::ostream* os) { *os << c.name; }
};

class ParameterEpochTest : public AnimatorTest, public ::testing::WithParamInterface<EpochCase> {};

// The second animator runs the same controller and is left alone, as a control: its epoch must
// neither move nor be taken over by the first.
TEST_P(ParameterEpochTest, TheEpochMovesExactlyWhenTheParametersGoBackToTheirDefaults) {
  controllers.push_back(Controller(kForward));
  Animator* animator = MakeAnimator(controllers[0].get());
  Animator* other = MakeAnimator(controllers[0].get());
  EXPECT_NE(animator->parameterEpoch(), other->parameterEpoch());
  const int kind = animator->ParameterIndex("Kind", Type::Int);
  animator->SetIntegerAt(kind, 5);
  const auto before = animator->parameterEpoch();
  const auto others = other->parameterEpoch();

  GetParam().reset(*animator, controllers[0].get());
  EXPECT_EQ(animator->parameterEpoch() != before, GetParam().moves);
  // Ties the epoch to the real value: "Kind" was set to 5 and reads 2 only after a reset. The
  // index is looked up again because installing a controller changes the layout.
  EXPECT_EQ(animator->GetIntegerAt(animator->ParameterIndex("Kind", Type::Int)) == 2, GetParam().moves);
  EXPECT_NE(animator->parameterEpoch(), others);
  EXPECT_EQ(other->parameterEpoch(), others);
}

// The first four cases are resets and must move the epoch. The last is the counterexample, without
// which an epoch that moved on every call would pass too.
INSTANTIATE_TEST_SUITE_P(
    Resets, ParameterEpochTest,
    ::testing::Values(
        EpochCase{"Rebind", [](Animator& a, engine::RuntimeAnimatorController*) { a.Rebind(); }, true},
        EpochCase{"ReEnabled",
                  [](Animator& a, engine::RuntimeAnimatorController*) {
                    a.SetEnabled(false);
                    a.SetEnabled(true);
                  },
                  true},
        EpochCase{"ObjectReactivated",
                  [](Animator& a, engine::RuntimeAnimatorController*) {
                    a.gameObject()->SetActive(false);
                    a.gameObject()->SetActive(true);
                  },
                  true},
        EpochCase{"SameControllerAgain",
                  [](Animator& a, engine::RuntimeAnimatorController* c) { a.SetRuntimeAnimatorController(c); }, true},
        EpochCase{"ParametersWrittenAndStepped",
                  [](Animator& a, engine::RuntimeAnimatorController*) {
                    // With "Walk" set, the step also has a transition to take, so a change of
                    // state is covered as well as the writes. "Kind" is not touched and has to
                    // stay 5.
                    a.SetBool("Walk", true);
                    a.SetFloat("Speed", 2.f);
                    a.Advance(0.5f);
                  },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace animtest
