// The networked state hands the jump and the jump type on only when they change: whatever resets
// the receiving animator (a rebind, re-enabling, another controller or animator, the pool parking
// the unit) or adds a movement skill must still end with the animator showing the state's values.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "tests/units/framework/UnitStateSyncFixture.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitState.h"

namespace {

using unitframeworktest::CountingUnit;
using unitframeworktest::Peer;
using unitstatesynctest::UnitStateSyncTest;
using UniUnit::UnitState;

// The animator starts with the jump false and the jump type 0, so any other value a test reads
// from it must have been written since the last reset.
constexpr const char* kJumpController = R"({
  "parameters": [{"name": "Jump", "type": "bool"}, {"name": "JumpType", "type": "int"}],
  "layers": [{"states": [{"name": "Idle"}]}]})";

// A movement skill that, like the real one, writes the jump into its unit's animator.
class AnimatorJumpMove : public unitstatetest::TestMove {
 public:
  // The call is recorded before the animator is looked for, so `jump` and `jumpCalls` show what
  // the state handed on even when no animator can take it.
  void SetJump(bool value) override {
    TestMove::SetJump(value);
    ++jumpCalls;
    if (engine::Animator* animator = target != nullptr ? target->mainAnimator.get() : nullptr) {
      // A disabled animator is not written to, so a jump handed over while it is off has to be
      // handed over again later.
      if (animator->enabled()) animator->SetBool("Jump", value);
    }
  }
  // Start() sets this after adding the component; while it is null, SetJump only records.
  UniUnit::UnitAnimationController* target = nullptr;
  int jumpCalls = 0;
};

class UnitStateHandOnTest : public UnitStateSyncTest {
 protected:
  // The fixture owns the controller and the animators are given a plain pointer to it, so it must
  // stay alive while a test steps them.
  std::shared_ptr<engine::AnimatorController> controller =
      engine::AnimatorController::FromJson(kJumpController, "jump_rig");

  // A server unit in play whose animator runs the jump controller, with a skill that writes it.
  struct Rig {
    CountingUnit* unit = nullptr;
    UnitState* state = nullptr;
    UniUnit::UnitAnimationController* animation = nullptr;
    AnimatorJumpMove* move = nullptr;
  };
  // If the unit does not assemble, the rig comes back with only `unit` set. That is why each test
  // checks `move` for null before it uses the other fields.
  Rig Start() {
    Rig rig;
    rig.unit = Spawn();
    if (!AssembleAll({rig.unit})) return rig;
    rig.state = rig.unit->unitState();
    rig.animation = AnimationOf(*rig.unit);
    rig.animation->mainAnimator->SetRuntimeAnimatorController(controller.get());
    rig.move = rig.unit->scriptRoot->AddComponent<AnimatorJumpMove>();
    rig.move->target = rig.animation;
    AIOf(*rig.unit)->AddMove(rig.move);
    return rig;
  }
  static bool ShowsJump(const Rig& rig) { return rig.animation->mainAnimator->GetBool("Jump"); }
  static int ShowsJumpType(const Rig& rig) { return rig.animation->mainAnimator->GetInteger("JumpType"); }
};

TEST_F(UnitStateHandOnTest, TheAnimatorFollowsEveryChangeAndAnUnchangedValueIsNotHandedAgain) {
  [[maybe_unused]] Peer server = StartServer();
  Rig rig = Start();
  ASSERT_NE(rig.move, nullptr);
  // The row ends on true, which is not the animator's default, so the check after the idle frames
  // can tell a kept value from a reset one.
  for (bool jump : {true, false, true}) {
    rig.state->SetJump(jump);
    StepFrames(2);
    EXPECT_EQ(ShowsJump(rig), jump);
    EXPECT_EQ(rig.move->jump, jump);
    EXPECT_EQ(ShowsJumpType(rig), rig.state->jumpType());
  }
  // The count is taken once the last change has settled. Five frames without a change must then
  // add no call, while the animator keeps the value.
  const int calls = rig.move->jumpCalls;
  StepFrames(5);
  EXPECT_EQ(rig.move->jumpCalls, calls);
  EXPECT_TRUE(ShowsJump(rig));
}

TEST_F(UnitStateHandOnTest, ASkillAddedLaterIsHandedTheJumpAtOnce) {
  [[maybe_unused]] Peer server = StartServer();
  Rig rig = Start();
  ASSERT_NE(rig.move, nullptr);
  rig.state->SetJump(true);
  StepFrames(3);
  // By now the jump was handed on frames ago and does not change again, so this skill gets it only
  // if its arrival alone makes the state hand the value on. It is a plain TestMove and leaves the
  // animator alone.
  auto* late = rig.unit->scriptRoot->AddComponent<unitstatetest::TestMove>();
  AIOf(*rig.unit)->AddMove(late);
  Step();
  EXPECT_TRUE(late->jump);
}

struct ResetCase {
  const char* name;
  // A plain function pointer holds only lambdas without captures, so all that a reset touches is
  // passed in.
  void (*reset)(CountingUnit& unit, UniUnit::UnitAnimationController& animation,
                engine::RuntimeAnimatorController& controller, AnimatorJumpMove& move);
  friend void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }
};

class UnitStateHandOnResetTest : public UnitStateHandOnTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(UnitStateHandOnResetTest, AResetAnimatorIsHandedTheValuesAgain) {
  [[maybe_unused]] Peer server = StartServer();
  Rig rig = Start();
  ASSERT_NE(rig.move, nullptr);
  rig.state->SetJump(true);
  StepFrames(3);
  ASSERT_TRUE(ShowsJump(rig));
  ASSERT_NE(rig.state->jumpType(), 0);  // the controller's default, so a lost value shows
  ASSERT_EQ(ShowsJumpType(rig), rig.state->jumpType());

  GetParam().reset(*rig.unit, *rig.animation, *controller, *rig.move);
  EXPECT_FALSE(ShowsJump(rig)) << "the reset left the value: the case shows nothing";
  // A single frame has to be enough to bring both values back, although the state's own values did
  // not change.
  Step();
  EXPECT_TRUE(ShowsJump(rig));
  EXPECT_EQ(ShowsJumpType(rig), rig.state->jumpType());
}

INSTANTIATE_TEST_SUITE_P(
    Resets, UnitStateHandOnResetTest,
    ::testing::Values(
        ResetCase{"Rebind", [](CountingUnit&, UniUnit::UnitAnimationController& a, engine::RuntimeAnimatorController&,
                               AnimatorJumpMove&) { a.mainAnimator->Rebind(); }},
        ResetCase{"AnimatorReEnabled",
                  [](CountingUnit&, UniUnit::UnitAnimationController& a, engine::RuntimeAnimatorController&,
                     AnimatorJumpMove&) {
                    // No frame runs between the two calls, so looking at enabled() once a frame
                    // would not reveal this reset.
                    a.mainAnimator->SetEnabled(false);
                    a.mainAnimator->SetEnabled(true);
                  }},
        ResetCase{"ControllerInstalledAgain",
                  [](CountingUnit&, UniUnit::UnitAnimationController& a, engine::RuntimeAnimatorController& c,
                     AnimatorJumpMove&) { a.mainAnimator->SetRuntimeAnimatorController(&c); }},
        ResetCase{
            "AnotherAnimator",
            [](CountingUnit& unit, UniUnit::UnitAnimationController& a, engine::RuntimeAnimatorController& c,
               AnimatorJumpMove&) {
              auto* fresh =
                  engine::GameObject::Create("Rig", unit.scriptRoot->transform())->AddComponent<engine::Animator>();
              fresh->SetRuntimeAnimatorController(&c);
              // The new animator runs the same controller, so only the animator itself differs.
              // The skill follows the swap because it reads `mainAnimator` afresh on each call.
              a.mainAnimator = fresh;
            }},
        ResetCase{"ParkedAndBackInPlay",
                  [](CountingUnit& unit, UniUnit::UnitAnimationController&, engine::RuntimeAnimatorController&,
                     AnimatorJumpMove&) {
                    unit.Deactivate();
                    unit.Update();  // the unit parks itself in its own pass: do it now
                    unit.Activate(engine::Vector3{1.f, 0.f, 1.f}, engine::Quaternion{1.f, 0.f, 0.f, 0.f}, true);
                    // The test expects the jump to be still false after this pass and true one
                    // full frame later.
                    unit.Update();
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
