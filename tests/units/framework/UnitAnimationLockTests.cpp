// The movement check reads the locking behaviours of whatever its main animator runs now: the
// behaviours it collected belong to one animator and one install, and go with them.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "units/framework/AbstractSMB.h"
#include "units/framework/UnitAnimationController.h"

namespace {

// Only Melee carries a behaviour, so Idle is the state in which movement should be free. There are
// no transitions, and the test moves between states with Play.
constexpr const char* kLockingController = R"({
  "parameters": [{"name": "Attack", "type": "trigger"}],
  "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [
    {"name": "Idle"}, {"name": "Melee", "behaviours": ["MeleeAttackSMB"]}]}]})";

class UnitAnimationLockTest : public testsupport::EngineTest {
 protected:
  // The member initialisers below have already run here, so the controller is parsed before
  // registration and only its install comes after.
  UnitAnimationLockTest() {
    UniUnit::AbstractSMB::RegisterAll();  // as the program does at start-up
    first->SetRuntimeAnimatorController(controller.get());
    animation->mainAnimator = first;
  }
  // Held for the whole test, because the swap cases pass the same controller on as a raw pointer.
  std::shared_ptr<engine::AnimatorController> controller =
      engine::AnimatorController::FromJson(kLockingController, "locking_rig");
  // Must stay declared above the two components, since members are initialised in declaration
  // order and both are added to this object.
  engine::GameObject* scripts = engine::GameObject::Create("scripts");
  engine::Animator* first = scripts->AddComponent<engine::Animator>();
  UniUnit::UnitAnimationController* animation = scripts->AddComponent<UniUnit::UnitAnimationController>();
};

struct SwapCase {
  // Also becomes the test's name suffix, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  // Changes what the controller's main animator runs; returns the animator it runs on now.
  engine::Animator* (*change)(UnitAnimationLockTest& test, engine::GameObject& scripts,
                              UniUnit::UnitAnimationController& animation, engine::AnimatorController& controller,
                              engine::Animator& first);
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }
};

class UnitAnimationLockSwapTest : public UnitAnimationLockTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(UnitAnimationLockSwapTest, ALockingStateStopsMovementOnWhatTheAnimatorRunsNow) {
  // Must run before the change, or there would be no earlier collection to go stale.
  ASSERT_TRUE(animation->canMove());  // collects the first install's behaviours
  engine::Animator* now = GetParam().change(*this, *scripts, *animation, *controller, *first);
  ASSERT_NE(now, nullptr);
  EXPECT_TRUE(animation->canMove());
  // No frame is stepped before the check, so the answer has to follow the state at once.
  now->Play("Melee");
  EXPECT_FALSE(animation->canMove());
  now->Play("Idle");
  EXPECT_TRUE(animation->canMove());
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, UnitAnimationLockSwapTest,
    ::testing::Values(
        SwapCase{"ControllerInstalledAgain",
                 [](UnitAnimationLockTest&, engine::GameObject&, UniUnit::UnitAnimationController&,
                    engine::AnimatorController& controller, engine::Animator& first) -> engine::Animator* {
                   // Animator and controller pointers both stay the same, so comparing them would
                   // not reveal this new install.
                   first.SetRuntimeAnimatorController(&controller);
                   return &first;
                 }},
        SwapCase{"AnotherAnimatorOfTheSameController",
                 [](UnitAnimationLockTest&, engine::GameObject& scripts, UniUnit::UnitAnimationController& animation,
                    engine::AnimatorController& controller, engine::Animator&) -> engine::Animator* {
                   auto* other =
                       engine::GameObject::Create("rig", scripts.transform())->AddComponent<engine::Animator>();
                   other->SetRuntimeAnimatorController(&controller);
                   // The first animator stays in Idle, so a check still reading it would wrongly
                   // allow movement during Melee.
                   animation.mainAnimator = other;
                   return other;
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
