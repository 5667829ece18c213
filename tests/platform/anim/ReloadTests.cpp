#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/anim/AnimTestSupport.h"

namespace animtest {
namespace {

using engine::Animator;
using engine::AnimatorController;
using engine::Resources;

// The shotgun's controller (fixtures/Resources/Anim/ShotgunReload.controller): "Reload" loops a
// 0.5 s shell clip whose event at 0.5 counts one shell into "CompleteInsert"; it goes back to
// "Idle" at 0.75 of a pass once no shell is needed or "StopReload" is set.
struct ReloadCase {
  const char* name;
  int needInsert;
  int stopAfterShells;  // set "StopReload" once this many shells are in; -1 never
  int shellsInserted;
  int reloadEndsAtFrame;
};
void PrintTo(const ReloadCase& c, std::ostream* out) { *out << c.name; }

class ReloadTest : public AnimatorTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(ReloadTest, TheWeaponSeesReloadThenIdleWithTheShellsTheClipCounted) {
  const ReloadCase& c = GetParam();
  auto* controller = Resources::Load<AnimatorController>("Anim/ShotgunReload");
  ASSERT_NE(controller, nullptr);
  Animator* animator = MakeAnimator(controller);
  ASSERT_EQ(State(animator), "Idle");

  // What the weapon does to start a reload.
  animator->SetInteger("NeedInsert", c.needInsert);
  animator->Play("Reload");

  // And what it reads every frame: shells counted by the clip, then the return to "Idle".
  std::vector<std::string> states{State(animator)};
  bool reloading = false;
  int inserted = 0;
  int endedAt = -1;
  for (int frame = 1; frame <= 48; ++frame) {
    Step(1.f / 16.f);
    if (reloading) {
      int complete = animator->GetInteger("CompleteInsert");
      if (complete > 0) {
        animator->SetInteger("CompleteInsert", 0);
        inserted += complete;
        if (inserted == c.stopAfterShells) animator->SetBool("StopReload", true);
      }
    }
    engine::AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
    if (state.IsName("Reload")) {
      reloading = true;
    } else if (reloading && state.IsName("Idle")) {
      reloading = false;
      endedAt = frame;
    }
    if (states.back() != State(animator)) states.push_back(State(animator));
  }

  EXPECT_EQ(states, (std::vector<std::string>{"Reload", "Idle"}));
  EXPECT_EQ(inserted, c.shellsInserted);
  EXPECT_EQ(endedAt, c.reloadEndsAtFrame);
  EXPECT_EQ(animator->GetInteger("CompleteInsert"), 0);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// 0.125 of a pass per frame: shells at 0.5, 1.5, 2.5; the way out at 0.75 of the pass after.
INSTANTIATE_TEST_SUITE_P(Reload, ReloadTest,
                         ::testing::Values(ReloadCase{"ThreeShells", 3, -1, 3, 22}, ReloadCase{"OneShell", 1, -1, 1, 6},
                                           ReloadCase{"InterruptedAfterTheSecond", 3, 2, 2, 14}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace animtest
