/*
 * Runs a unit's animation controller on an engine animator, from the "anim" section of a stored
 * document to the parameters, states and clip events that result. The fixture builds packs for two
 * rigs over one state machine, and its Setup helper stores a document, runs the set-up and reports
 * through a callback whether it finished. The tests then call gaits and actions and read the
 * animator back. Plain parameters can be read at once, but damped values, state changes and clip
 * events need frames to pass, so the order of calls and steps matters.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/anim/AnimationClip.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "tests/support/EngineFixture.h"
#include "tests/units/framework/UnitAnimationSoundDocument.h"
#include "units/framework/AbstractSMB.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitAnimationsPack.h"
#include "units/framework/UnitCommonData.h"

namespace {

using Json = nlohmann::json;
using engine::AnimationClip;
using engine::AnimationEvent;
using UniUnit::UnitAnimationController;
using UniUnit::UnitAnimationsPack;

// One frame at 60 frames a second. Frame counts below convert through it: 31 frames are about
// 0.517 s and 300 are 5 s.
constexpr float kFrame = 1.f / 60.f;

// The parameters the controller writes, a placeholder clip per pack, and two states that lock
// movement: "Melee" (one pass) and "Jump" (while the bool holds).
constexpr const char* kControllerJson = R"({
  "parameters": [
    {"name": "Walk", "type": "bool"}, {"name": "Run", "type": "bool"}, {"name": "Ram", "type": "bool"},
    {"name": "Strafe", "type": "bool"}, {"name": "MoveType", "type": "float"}, {"name": "WalkSpeed", "type": "float"},
    {"name": "RunSpeed", "type": "float"}, {"name": "RamSpeed", "type": "float"},
    {"name": "StrafeSpeed", "type": "float"}, {"name": "Vertical", "type": "float"},
    {"name": "Horizontal", "type": "float"}, {"name": "AttackType", "type": "int"},
    {"name": "MeleeAttack", "type": "bool"}, {"name": "ThrowAttack", "type": "bool"},
    {"name": "SpecialAttack", "type": "bool"}, {"name": "RamAttack", "type": "bool"},
    {"name": "Attack", "type": "trigger"}, {"name": "RightPlacement", "type": "bool"},
    {"name": "LeftPlacement", "type": "bool"}, {"name": "Defence", "type": "bool"}, {"name": "Death", "type": "bool"},
    {"name": "Jump", "type": "bool"}, {"name": "JumpType", "type": "int"}, {"name": "DamageType", "type": "int"},
    {"name": "Damage", "type": "trigger"}],
  "clips": [{"name": "idle", "length": 1, "loop": true}, {"name": "walk", "length": 1, "loop": true},
            {"name": "melee", "length": 1}, {"name": "jump", "length": 1}],
  "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [
    {"name": "Idle", "clip": "idle", "transitions": [
      {"to": "Melee", "conditions": [{"parameter": "Attack", "mode": "if"}, {"parameter": "MeleeAttack", "mode": "if"}]},
      {"to": "Jump", "conditions": [{"parameter": "Jump", "mode": "if"}]},
      {"to": "Walk", "conditions": [{"parameter": "Walk", "mode": "if"}]}]},
    {"name": "Walk", "clip": "walk", "transitions": [{"to": "Idle", "conditions": [{"parameter": "Walk", "mode": "ifNot"}]}]},
    {"name": "Melee", "clip": "melee", "behaviours": ["MeleeAttackSMB"], "transitions": [{"to": "Idle", "exitTime": 1}]},
    {"name": "Jump", "clip": "jump", "behaviours": ["JumpSMB"],
     "transitions": [{"to": "Idle", "conditions": [{"parameter": "Jump", "mode": "ifNot"}]}]}]}]
})";

// Every clip made here loops, the melee ones included. The Melee state still ends after one pass,
// because its transition leaves at exit time 1.
std::shared_ptr<const AnimationClip> Clip(std::string name, float length, std::vector<AnimationEvent> events = {}) {
  return std::make_shared<AnimationClip>(std::move(name), length, true, std::move(events));
}

// The packs of both rigs bear the same names with different clips, so a test can tell which
// list a unit took its clips from.
class UnitAnimationTest : public testsupport::EngineTest {
 protected:
  // Both controllers come from the same JSON and differ only in name, so the name shows which rig
  // was installed.
  std::shared_ptr<engine::AnimatorController> genericController =
      engine::AnimatorController::FromJson(kControllerJson, "generic_rig");
  std::shared_ptr<engine::AnimatorController> humanoidController =
      engine::AnimatorController::FromJson(kControllerJson, "humanoid_rig");
  // Owns the packs, while the lists hold only pointers to them. Each pack is allocated on its own
  // so that its address stays the same when this vector grows, and the vector is declared before
  // the list so that it is destroyed later.
  std::vector<std::unique_ptr<UnitAnimationsPack>> packs;
  UniUnit::UnitAnimationsPackList list;
  UniUnit::UnitCommonData data;
  // The next two members are built from this one, so the three must stay in this order.
  engine::GameObject* scripts = engine::GameObject::Create("scripts");
  engine::Animator* animator = scripts->AddComponent<engine::Animator>();
  UnitAnimationController* controller = scripts->AddComponent<UnitAnimationController>();

  UnitAnimationTest() {
    UniUnit::AbstractSMB::RegisterAll();  // as the program does at start-up
    list.genericAnimatorController = genericController.get();
    list.humanoidAnimatorController = humanoidController.get();
    for (bool generic : {true, false}) {
      const char* rig = generic ? "generic" : "humanoid";
      // Makes a pack, enters its address in the current rig's list and then hands ownership to the
      // vector. The address is taken first because the pointer is empty after the move; the pack
      // itself does not move.
      auto add = [&](const char* name, float multiplier, std::vector<UnitAnimationsPack::AnimationItem> items) {
        auto pack = std::make_unique<UnitAnimationsPack>(name);
        pack->speedMultiplier = multiplier;
        pack->animations = std::move(items);
        (generic ? list.packs : list.packsHumanoid).emplace_back(pack.get());
        packs.push_back(std::move(pack));
      };
      // The replacement melee lasts 0.5 s against the controller's 1 s, which the locking test
      // uses to see whose length counts. The item "no_such_clip" matches no controller clip on
      // purpose.
      add("melee_pack", 1.f,
          {{"melee", Clip(std::string(rig) + "_melee", 0.5f, {{0.5f, "Hit"}})}, {"no_such_clip", Clip("stray", 1.f)}});
      add("walk_pack", 1.5f, {{"walk", Clip(std::string(rig) + "_walk", 1.f)}});
      // The run, ram and strafe packs carry no clips. They show that a gait becomes available
      // through its pack alone, with the multiplier as its speed.
      add("run_pack", 2.f, {});
      add("ram_pack", 0.8f, {});
      add("strafe_pack", 1.2f, {});
    }
    data.unitAnimationsPackList = &list;
    controller->mainAnimator = animator;
  }

  // Builds a document name from the running suite and test, so that tests do not meet each other's
  // stored documents. A test that sets up more than once passes a suffix to keep its own documents
  // apart.
  static std::string UnitName(const std::string& suffix = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("Anim_") + info->test_suite_name() + "." + info->name() + suffix;
  }
  // A complete "anim" section. By default it is valid but names no packs, which leaves the
  // controller's own clips in place.
  static Json Anim(const char* type = "GENERIC", bool mayFall = false, Json packNames = Json::object()) {
    return Json{{"type", type}, {"may_fall", mayFall}, {"packs", std::move(packNames)}};
  }
  // The keys are the names the "anim" section uses for gaits and attacks; the values are pack
  // names that exist in both rigs' lists.
  static Json AllPacks() {
    return Json{{"attack_melee", "melee_pack"},
                {"walk", "walk_pack"},
                {"run", "run_pack"},
                {"ram", "ram_pack"},
                {"strafe", "strafe_pack"}};
  }
  // Sets the controller up for a unit with that "anim" section; whether it finished.
  bool Setup(const Json& anim, const std::string& suffix = "") {
    const std::string unit = UnitName(suffix);
    testsupport::StoreUnitDocument(unit, anim, Json::object());
    bool loaded = false;
    // The handler captures a local by reference, so it is removed again before returning; a later
    // set-up would otherwise write to a variable that is gone. Reading the flag straight after the
    // call means the set-up has to finish within it, without a frame passing.
    int id = controller->onAnimatorLoaded.Add([&] { loaded = true; });
    controller->SetupAnimator(unit, &data);
    controller->onAnimatorLoaded.Remove(id);
    return loaded;
  }
  // Tells which clip stands in for an original one, whatever state the animator is in. It gives an
  // empty text when the controller has no clip of that name, and needs a set-up that installed an
  // override controller.
  std::string Playing(std::string_view original) const {
    const engine::AnimationClip* clip = controller->overrideController()->Get(original);
    return clip != nullptr ? clip->name() : "";
  }
};

// A document's rig type with the names of the controller and melee clip it should lead to.
struct RigCase {
  const char* type;
  const char* controller;
  const char* meleeClip;
};

class UnitAnimationRig : public UnitAnimationTest, public ::testing::WithParamInterface<RigCase> {};

// Follows the rig type through to the installed controller and its clips. Both lists use the same
// pack names, so a clip's prefix alone reveals which list was searched.
TEST_P(UnitAnimationRig, InstallsTheRigsControllerWithThatRigsPackClips) {
  const RigCase& c = GetParam();
  ASSERT_TRUE(Setup(Anim(c.type, false, AllPacks())));
  ASSERT_NE(controller->overrideController(), nullptr);
  EXPECT_EQ(animator->runtimeAnimatorController(), controller->overrideController());
  // The override controller is expected to bear the name of the controller it is built on.
  EXPECT_EQ(controller->overrideController()->name(), c.controller);
  EXPECT_EQ(Playing("melee"), c.meleeClip);
  // The rig's prefix is cut from the melee clip's name: "generic_melee" up to the underscore is
  // "generic", which gives "generic_walk".
  EXPECT_EQ(Playing("walk"), std::string(c.meleeClip).substr(0, std::string(c.meleeClip).find('_')) + "_walk");
  // Clips no pack names keep playing the controller's own.
  EXPECT_EQ(Playing("idle"), "idle");
  EXPECT_EQ(Playing("jump"), "jump");
  EXPECT_TRUE(HasLog(engine::LogType::Log, "Unit animator was loaded SUCCESSFULLY"));
  EXPECT_FALSE(animator->applyRootMotion());
  // Playback speed may differ from unit to unit within five percent of normal, so tests that count
  // frames must allow for it.
  EXPECT_GE(animator->speed(), 0.95f);
  EXPECT_LE(animator->speed(), 1.05f);
}

// The type is matched in exact case: lower-case "generic" ends up with the humanoid rig, not the
// generic one.
INSTANTIATE_TEST_SUITE_P(Types, UnitAnimationRig,
                         ::testing::Values(RigCase{"GENERIC", "generic_rig", "generic_melee"},
                                           RigCase{"generic", "humanoid_rig", "humanoid_melee"},
                                           RigCase{"HUMANOID", "humanoid_rig", "humanoid_melee"}),
                         [](const auto& info) { return std::string(info.param.type); });

TEST_F(UnitAnimationTest, GaitsAreAvailableOnlyWithTheirPacksAtThePacksSpeed) {
  // Set up again with fewer packs: nothing of the first set-up stays.
  ASSERT_TRUE(Setup(Anim("GENERIC", false, AllPacks()), "_first"));
  // Confirms that the first set-up did turn running on; without this the later check that it is
  // off would prove nothing.
  ASSERT_TRUE(controller->run().available);
  // Covers two ways to lack a gait: run and ram are not mentioned at all, while strafe names a
  // pack that is not in the list.
  ASSERT_TRUE(Setup(Anim("GENERIC", false, {{"walk", "walk_pack"}, {"strafe", "missing_pack"}})));
  EXPECT_TRUE(controller->walk().available);
  EXPECT_FLOAT_EQ(controller->walk().speedMultiplier, 1.5f);
  for (const auto* gait : {&controller->run(), &controller->ram(), &controller->strafe()}) {
    EXPECT_FALSE(gait->available);
    // The multiplier has to return to zero too, or the speed from the first set-up would linger
    // behind an unavailable gait.
    EXPECT_EQ(gait->speedMultiplier, 0.f);
  }
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no generic pack \"missing_pack\" for \"strafe\""));
}

TEST_F(UnitAnimationTest, APackItemNamingNoClipAndAPackNameThatIsNoTextChangeNothing) {
  // The melee pack mixes a usable item with one that matches no clip, and the walk entry is a
  // number instead of a pack name.
  ASSERT_TRUE(Setup(Anim("GENERIC", false, {{"attack_melee", "melee_pack"}, {"walk", 7}})));
  // The bad item must not stop the good one beside it from being applied.
  EXPECT_EQ(Playing("melee"), "generic_melee");
  EXPECT_EQ(Playing("walk"), "walk");
  EXPECT_FALSE(controller->walk().available);
  EXPECT_EQ(controller->overrideController()->Get("no_such_clip"), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "the \"walk\" pack name is not a text"));
  // Both mistakes are tolerated, so they may produce warnings but no errors.
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(UnitAnimationTest, WithoutPacksTheControllerHasNoOverridesAndFollowSetsOnlyTheCommonParameters) {
  ASSERT_TRUE(Setup(Anim()));
  for (const char* clip : {"idle", "walk", "melee", "jump"}) EXPECT_EQ(Playing(clip), clip);
  // Both bools are switched on by hand so that Follow has something to clear; it must do so even
  // without any gait packs.
  animator->SetBool("Ram", true);
  animator->SetBool("Strafe", true);
  controller->_moveType = 2.f;
  Step(kFrame);  // the damping needs a frame's time
  controller->Follow(0.3f, 4.f);
  EXPECT_FALSE(animator->GetBool("Ram"));
  EXPECT_FALSE(animator->GetBool("Strafe"));
  EXPECT_GT(animator->GetFloat("MoveType"), 0.f);
  EXPECT_FALSE(animator->GetBool("Walk"));
  EXPECT_FALSE(animator->GetBool("Run"));
  // With no walk pack the parameter is not written at all. With one, even a standing unit would
  // show 0.01 here.
  EXPECT_EQ(animator->GetFloat("WalkSpeed"), 0.f);
}

// One call of Follow with the packs present and the parameters expected after it. The speeds
// written are the argument times the pack's multiplier: 0.3 gives 0.3 * 1.5 = 0.45 for walking and
// 0.3 * 2 = 0.6 for running.
struct FollowCase {
  const char* name;
  Json packs;
  float speed;
  float maxSpeed;
  bool walk;
  bool run;
  float walkSpeed;
  float runSpeed;
};

// GoogleTest finds this function through the argument's namespace and prints the case by its name
// instead of by its bytes.
void PrintTo(const FollowCase& c, std::ostream* out) { *out << c.name; }

class UnitAnimationFollow : public UnitAnimationTest, public ::testing::WithParamInterface<FollowCase> {};

// No frame is stepped between the call and the checks, because these four parameters are written
// directly, without damping.
TEST_P(UnitAnimationFollow, WalksAndRunsByTheAgentsRealSpeed) {
  const FollowCase& c = GetParam();
  ASSERT_TRUE(Setup(Anim("GENERIC", false, c.packs)));
  controller->Follow(c.speed, c.maxSpeed);
  EXPECT_EQ(animator->GetBool("Walk"), c.walk);
  EXPECT_EQ(animator->GetBool("Run"), c.run);
  EXPECT_FLOAT_EQ(animator->GetFloat("WalkSpeed"), c.walkSpeed);
  EXPECT_FLOAT_EQ(animator->GetFloat("RunSpeed"), c.runSpeed);
}

// The JSON library turns a list of pairs that each begin with a text into an object, so this is a
// map from gait to pack name, not an array.
const Json kWalkRun = {{"walk", "walk_pack"}, {"run", "run_pack"}};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// In the slow case the run speed is still written, 0.15 * 2 = 0.3, although the Run bool stays
// off. Without a run pack it stays 0.
INSTANTIATE_TEST_SUITE_P(Speeds, UnitAnimationFollow,
                         ::testing::Values(
                             // A real speed of 3 against a configured 4 runs; of 1.5 it only walks.
                             FollowCase{"AboveHalfRuns", kWalkRun, 0.3f, 4.f, true, true, 0.45f, 0.6f},
                             FollowCase{"BelowHalfWalks", kWalkRun, 0.15f, 4.f, true, false, 0.225f, 0.3f},
                             FollowCase{"NoRunPackWalks", {{"walk", "walk_pack"}}, 0.3f, 4.f, true, false, 0.45f, 0.f},
                             // Standing: no walk, and the walk speed never drops below 0.01.
                             FollowCase{"Standing", kWalkRun, 0.f, 4.f, false, false, 0.01f, 0.f},
                             // A speed that is no number stands the unit still rather than poisoning the animator.
                             FollowCase{"NaNSpeed", kWalkRun, kNaN, 4.f, false, false, 0.01f, 0.f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnitAnimationTest, MoveTypeIsClampedAndDampedAndStaysANumber) {
  ASSERT_TRUE(Setup(Anim("GENERIC", false, kWalkRun)));
  // The value goes straight into the field and not through the setter, so Follow itself has to
  // cope with a number out of range. It is expected to settle at 3.
  controller->_moveType = 7.f;
  float last = 0.f;
  for (int i = 0; i < 300; ++i) {
    controller->Follow(0.1f, 4.f);
    float now = animator->GetFloat("MoveType");
    // The damped value may only rise towards its target; a drop would mean an overshoot.
    EXPECT_GE(now, last);
    last = now;
    Step(kFrame);
  }
  EXPECT_NEAR(last, 3.f, 0.01f);
  // A value that is no number falls back to 1. The second run therefore comes down from 3, which
  // is why it has no check for rising values.
  controller->SetMoveType(kNaN);
  for (int i = 0; i < 300; ++i) {
    controller->Follow(0.1f, 4.f);
    Step(kFrame);
  }
  EXPECT_NEAR(animator->GetFloat("MoveType"), 1.f, 0.01f);
}

TEST_F(UnitAnimationTest, RamAndStrafeNeedTheirPacks) {
  ASSERT_TRUE(Setup(Anim("GENERIC", false, {{"walk", "walk_pack"}})));
  // Set by hand to show that Ram clears the other gaits even when its own pack is missing and it
  // cannot start.
  animator->SetBool("Walk", true);
  animator->SetBool("Strafe", true);
  controller->Ram(0.2f, 4.f);
  EXPECT_FALSE(animator->GetBool("Walk"));
  EXPECT_FALSE(animator->GetBool("Strafe"));
  EXPECT_FALSE(animator->GetBool("Ram"));
  controller->Strafe(1.f, -1.f);
  EXPECT_FALSE(animator->GetBool("Strafe"));
  EXPECT_EQ(animator->GetFloat("Vertical"), 0.f);

  ASSERT_TRUE(Setup(Anim("GENERIC", false, AllPacks()), "_all"));
  // The pack's multiplier is 0.8, so a speed of 2 gives 2 * 0.8 = 1.6. Speeds under 1 count as 1,
  // so 0.2 gives 0.8 and not 0.16.
  controller->Ram(2.f, 4.f);
  EXPECT_TRUE(animator->GetBool("Ram"));
  EXPECT_FLOAT_EQ(animator->GetFloat("RamSpeed"), 1.6f);
  // Slower than 1 still plays the ram at its pack's speed at least.
  controller->Ram(0.2f, 4.f);
  EXPECT_FLOAT_EQ(animator->GetFloat("RamSpeed"), 0.8f);

  Step(kFrame);  // the damping needs a frame's time
  // The first argument drives Vertical and the second Horizontal; opposite signs make a swap of
  // the two visible.
  controller->Strafe(1.f, -1.f);
  EXPECT_FALSE(animator->GetBool("Ram"));
  EXPECT_TRUE(animator->GetBool("Strafe"));
  EXPECT_FLOAT_EQ(animator->GetFloat("StrafeSpeed"), 1.2f);
  // Damped: one frame moves part of the way only.
  EXPECT_GT(animator->GetFloat("Vertical"), 0.f);
  EXPECT_LT(animator->GetFloat("Vertical"), 1.f);
  EXPECT_LT(animator->GetFloat("Horizontal"), 0.f);
}

TEST_F(UnitAnimationTest, AnAttackClearsThePreviousAttackBoolAndDrawsATypeFromOneToThree) {
  ASSERT_TRUE(Setup(Anim()));
  // A fixed seed makes the 60 draws the same on every run, so the check that each type turns up
  // cannot fail by chance.
  engine::Random::Generator().seed(3);
  // The slots for 0 and 4 catch draws just outside the valid range; anything further out makes
  // at() throw.
  std::vector<int> seen(5, 0);
  for (int i = 0; i < 60; ++i) {
    // Alternating the two attacks means that each call has the other one's bool to clear.
    controller->Attack(i % 2 == 0 ? "ThrowAttack" : "SpecialAttack");
    ++seen.at(static_cast<std::size_t>(animator->GetInteger("AttackType")));
    EXPECT_EQ(animator->GetBool("ThrowAttack"), i % 2 == 0);
    EXPECT_EQ(animator->GetBool("SpecialAttack"), i % 2 == 1);
    // A trigger is used up when a transition takes it. No frame is stepped here, so it can still
    // be read.
    EXPECT_TRUE(animator->GetBool("Attack"));
  }
  EXPECT_EQ(seen[0], 0);
  EXPECT_EQ(seen[4], 0);
  for (int type = 1; type <= 3; ++type) EXPECT_GT(seen[type], 0) << type;
}

TEST_F(UnitAnimationTest, PlacementsAreFoundInTheTextInAnyCase) {
  ASSERT_TRUE(Setup(Anim()));
  struct Case {
    const char* text;
    bool right;
    bool left;
  };
  // The order matters: the empty text comes after "leftright", which set both sides, and so proves
  // that both bools are written on each call and not only switched on.
  for (const Case& c : {Case{"RIGHT_HAND", true, false}, Case{"Left_Hand", false, true}, Case{"leftright", true, true},
                        Case{"", false, false}}) {
    controller->SetPlacement(c.text);
    EXPECT_EQ(animator->GetBool("RightPlacement"), c.right) << c.text;
    EXPECT_EQ(animator->GetBool("LeftPlacement"), c.left) << c.text;
  }
}

// All checks happen before any frame passes, while the Damage trigger is still pending.
TEST_F(UnitAnimationTest, ActionsSetTheirParameters) {
  ASSERT_TRUE(Setup(Anim()));
  controller->Defence(true);
  controller->Death();
  controller->Damage();
  EXPECT_TRUE(animator->GetBool("Defence"));
  EXPECT_TRUE(animator->GetBool("Death"));
  EXPECT_EQ(animator->GetInteger("DamageType"), 1);
  EXPECT_TRUE(animator->GetBool("Damage"));
  controller->Defence(false);
  EXPECT_FALSE(animator->GetBool("Defence"));
}

// The jump parameters do not depend on the unit's leave to fall; mayFall only reports what the
// document says.
TEST_F(UnitAnimationTest, JumpTypeIsWrittenWhetherOrNotTheUnitMayFall) {
  for (bool mayFall : {false, true}) {
    ASSERT_TRUE(Setup(Anim("GENERIC", mayFall), mayFall ? "_falls" : "_stays"));
    EXPECT_EQ(controller->mayFall(), mayFall);
    controller->SetJumpType(2);
    EXPECT_EQ(animator->GetInteger("JumpType"), 2);
    controller->Jump(true);
    EXPECT_TRUE(animator->GetBool("Jump"));
  }
}

TEST_F(UnitAnimationTest, LockingStatesStopMovementWhileTheyPlay) {
  ASSERT_TRUE(Setup(Anim("GENERIC", false, AllPacks())));
  EXPECT_TRUE(controller->canMove());
  controller->Attack("MeleeAttack");
  // The attack only sets parameters. The animator enters Melee, and the lock begins, when a frame
  // is stepped.
  Step(kFrame);
  ASSERT_EQ(animator->GetCurrentStateName(0), "Melee");
  EXPECT_FALSE(controller->canMove());
  // The pack's melee lasts 0.5 s: the lock ends with it.
  controller->Attack("ThrowAttack");  // not a melee: stays in Idle after
  // 31 frames are about 0.517 s, just past the pack clip's 0.5 s and far short of the 1 s of the
  // clip it replaces. Being back in Idle therefore shows that the pack's length decides.
  StepFrames(31, kFrame);
  EXPECT_EQ(animator->GetCurrentStateName(0), "Idle");
  EXPECT_TRUE(controller->canMove());

  controller->Jump(true);
  Step(kFrame);
  ASSERT_EQ(animator->GetCurrentStateName(0), "Jump");
  EXPECT_FALSE(controller->canMove());
  // Two seconds are twice the jump clip's length. The state has no exit time, so the lock must
  // hold until the bool is cleared.
  StepFrames(120, kFrame);
  EXPECT_FALSE(controller->canMove());
  controller->Jump(false);
  Step(kFrame);
  EXPECT_TRUE(controller->canMove());
}

// The lock belongs to a state that is never left in the normal way here, so it must not outlive
// the animator's restart.
TEST_F(UnitAnimationTest, AnAnimatorSwitchedOffInALockingStateDoesNotLockTheUnitForGood) {
  ASSERT_TRUE(Setup(Anim()));
  controller->Jump(true);
  Step(kFrame);
  ASSERT_FALSE(controller->canMove());
  // Parked mid-jump and brought back: the animator starts afresh in Idle.
  scripts->SetActive(false);
  scripts->SetActive(true);
  Step(kFrame);
  // Idle leads to Jump as long as the Jump bool is on. Still being in Idle after a frame shows
  // that the restart dropped the bool as well as the state.
  EXPECT_EQ(animator->GetCurrentStateName(0), "Idle");
  EXPECT_TRUE(controller->canMove());
}

TEST_F(UnitAnimationTest, AControllerInstalledByOtherCodeBringsItsOwnLocks) {
  ASSERT_TRUE(Setup(Anim()));
  controller->Jump(true);
  Step(kFrame);
  ASSERT_FALSE(controller->canMove());
  // The behaviours the set-up found are gone with their controller.
  animator->SetRuntimeAnimatorController(humanoidController.get());
  EXPECT_TRUE(controller->canMove());
  controller->Jump(true);
  Step(kFrame);
  EXPECT_FALSE(controller->canMove());
}

TEST_F(UnitAnimationTest, ABehaviourActiveOutsideItsStateLocksUntilTheStateIsEntered) {
  ASSERT_TRUE(Setup(Anim()));
  auto jumps = animator->GetBehaviours<UniUnit::JumpSMB>();
  ASSERT_EQ(jumps.size(), 1u);
  // The lookup gives the animator's live behaviour, so the change takes effect there. With the
  // flag off the lock is turned round: movement is free inside Jump and blocked once the state is
  // left.
  jumps[0]->activeIfInsideState = false;
  controller->Jump(true);
  Step(kFrame);
  EXPECT_TRUE(controller->canMove());
  controller->Jump(false);
  Step(kFrame);
  EXPECT_FALSE(controller->canMove());
}

// A clip event's function name and how often each of the controller's events should fire over two
// passes. The zeros matter too: no other event may be raised.
struct EventCase {
  const char* function;
  int footSteps;
  int hits;
  int gets;
  int ends;
  int lands;
};

class UnitAnimationEvents : public UnitAnimationTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(UnitAnimationEvents, TheClipsEventsAreRaisedAgainAsEngineEvents) {
  const EventCase& c = GetParam();
  // The walk pack's clip carries the event under test.
  auto walk = std::make_unique<UnitAnimationsPack>("event_walk");
  walk->animations = {{"walk", Clip("event_walk", 1.f, {{0.5f, c.function}})}};
  list.packs.emplace_back(walk.get());
  packs.push_back(std::move(walk));
  ASSERT_TRUE(Setup(Anim("GENERIC", false, {{"walk", "event_walk"}})));
  int footSteps = 0, hits = 0, gets = 0, ends = 0, lands = 0;
  controller->onFootStep.Add([&] { ++footSteps; });
  controller->onHit.Add([&] { ++hits; });
  controller->onGet.Add([&] { ++gets; });
  controller->onEnd.Add([&] { ++ends; });
  controller->onLand.Add([&] { ++lands; });
  // Walking brings the animator into the state that plays the clip under test; in Idle its event
  // would not fire.
  controller->Follow(0.2f, 4.f);
  // Two passes of the looping walk, at whatever playback speed the unit drew.
  StepFrames(static_cast<int>(1.5f / animator->speed() / kFrame) + 1, kFrame);
  EXPECT_EQ(footSteps, c.footSteps);
  EXPECT_EQ(hits, c.hits);
  EXPECT_EQ(gets, c.gets);
  EXPECT_EQ(ends, c.ends);
  EXPECT_EQ(lands, c.lands);
  EXPECT_FALSE(HasLog(engine::LogType::Warning, "has no receiver"));
}

// The left and right foot functions both feed the one footstep event.
INSTANTIATE_TEST_SUITE_P(Names, UnitAnimationEvents,
                         ::testing::Values(EventCase{"FootL", 2, 0, 0, 0, 0}, EventCase{"FootR", 2, 0, 0, 0, 0},
                                           EventCase{"Hit", 0, 2, 0, 0, 0}, EventCase{"Get", 0, 0, 2, 0, 0},
                                           EventCase{"End", 0, 0, 0, 2, 0}, EventCase{"Land", 0, 0, 0, 0, 2}),
                         [](const auto& info) { return std::string(info.param.function); });

TEST_F(UnitAnimationTest, ASkinsOwnAnimatorGoesAndTheMainOneStays) {
  // The skin hangs below the object that holds the main animator, so the set-up has to look
  // through the children and still spare the main one.
  engine::GameObject* skin = engine::GameObject::Create("skin", scripts->transform());
  skin->AddComponent<engine::Animator>();
  ASSERT_TRUE(Setup(Anim()));
  Step(kFrame);
  EXPECT_EQ(skin->GetComponent<engine::Animator>(), nullptr);
  EXPECT_EQ(scripts->GetComponent<engine::Animator>(), animator);
}

// A named defect: the function spoils an otherwise valid "anim" section, and the text is part of
// the error expected.
struct BrokenCase {
  const char* name;
  std::function<void(Json&)> breakIt;
  const char* error;
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class UnitAnimationBroken : public UnitAnimationTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(UnitAnimationBroken, StopsTheSetUpWithOneErrorAndRaisesNothing) {
  const BrokenCase& c = GetParam();
  Json anim = Anim();
  c.breakIt(anim);
  EXPECT_FALSE(Setup(anim));
  // The first count finds the expected message once and the next allows no other error, so one
  // defect must not set off a chain of reports.
  EXPECT_EQ(logs().Count(engine::LogType::Error, c.error), 1) << ::testing::PrintToString(logs().messages());
  EXPECT_EQ(logs().ErrorCount(), 1);
  EXPECT_FALSE(HasLog(engine::LogType::Log, "SUCCESSFULLY"));
}

// A missing field and a field of the wrong type are reported by the same message.
INSTANTIATE_TEST_SUITE_P(Cases, UnitAnimationBroken,
                         ::testing::Values(BrokenCase{"NoPacks", [](Json& a) { a.erase("packs"); }, "\"anim\" needs"},
                                           BrokenCase{"MayFallText", [](Json& a) { a["may_fall"] = "yes"; },
                                                      "\"anim\" needs"},
                                           BrokenCase{"NoType", [](Json& a) { a.erase("type"); }, "\"anim\" needs"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A template without an animator, or data without the rig's controller: the unit assembles all
// the same, unanimated, and every operation is safe.
TEST_F(UnitAnimationTest, WithoutAnAnimatorOrAControllerTheUnitGoesOnUnanimated) {
  // The generic controller is absent in both rounds. The first round also lacks the animator, and
  // the warning expected then is the one about the animator.
  for (bool withAnimator : {false, true}) {
    SCOPED_TRACE(withAnimator ? "no controller" : "no animator");
    controller->mainAnimator = withAnimator ? animator : nullptr;
    list.genericAnimatorController = nullptr;
    // The second round must not be satisfied by messages left over from the first.
    logs().Clear();
    ASSERT_TRUE(Setup(Anim("GENERIC", true, AllPacks()), withAnimator ? "_noController" : "_noAnimator"));
    EXPECT_TRUE(HasLog(engine::LogType::Warning, withAnimator ? "the unit data give no generic animator controller"
                                                              : "the template gives no main animator"));
    EXPECT_EQ(logs().ErrorCount(), 0);
    EXPECT_TRUE(controller->mayFall());
    // The document names every pack, yet no gait is available, because there is nothing to play it
    // on. The leave to fall is still taken from the document.
    EXPECT_FALSE(controller->walk().available);
    EXPECT_TRUE(controller->canMove());
    // Nothing is checked after these calls; getting through them and the frame that follows is the
    // test.
    controller->Follow(0.3f, 4.f);
    controller->Ram(0.3f, 4.f);
    controller->Strafe(1.f, 1.f);
    controller->Attack("MeleeAttack");
    controller->SetPlacement("RIGHT_HAND");
    controller->SetJumpType(1);
    controller->Damage();
    Step(kFrame);
  }
}

TEST_F(UnitAnimationTest, AUnitWithoutADocumentStopsTheSetUp) {
  bool loaded = false;
  controller->onAnimatorLoaded.Add([&] { loaded = true; });
  // Called directly because the Setup helper would store a document first. Here the name has none,
  // so the callback must stay silent and no override controller may appear.
  controller->SetupAnimator(UnitName(), &data);
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no \"anim\" section"));
  EXPECT_EQ(controller->overrideController(), nullptr);
}

}  // namespace
