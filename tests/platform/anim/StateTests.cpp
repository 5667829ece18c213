/*
 * Drives animators through override controllers, state behaviours, `Play`, parameters, enabling
 * and cloning, and checks what a game would read back. Controllers are written as JSON text and
 * handed to the fixture, which builds the animator; the tests then set parameters or call `Play`,
 * step a fixed number of frames and read the state, its normalised time, the recorded calls and
 * the logs. The states that name "Recorder" write to one shared call list, so its order shows how
 * exits, enters and updates interleave. Behaviours must be registered before the animator that
 * names them is made.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/platform/anim/AnimTestSupport.h"

namespace animtest {
namespace {

using engine::AnimationClip;
using engine::AnimationEvent;
using engine::Animator;
using engine::AnimatorOverrideController;
using engine::LogType;

// "Reload" and "ReloadEmpty" both play the 1 s clip "reload" and return to "Idle" at its end.
constexpr const char* kRifle = R"({
  "clips": [{"name": "reload", "length": 1}, {"name": "idle", "length": 1, "loop": true}],
  "layers": [{"states": [
      {"name": "Idle", "clip": "idle"},
      {"name": "Reload", "clip": "reload", "transitions": [{"to": "Idle", "exitTime": 1}]},
      {"name": "ReloadEmpty", "clip": "reload", "transitions": [{"to": "Idle", "exitTime": 1}]}]}]})";

// Measures how long a state lasts by counting frames rather than reading the clip's length, so an
// override has to change the playback itself to pass.
class OverrideTest : public AnimatorTest {
 protected:
  // Seconds until the animator leaves `state` after playing it, in frames of 1/8 s.
  float SecondsIn(Animator* animator, const char* state) {
    animator->Play(state);
    int frames = 0;
    // The limit of 100 frames ends the loop at 12.5 s for a state that is never left, so the test
    // fails on the number and does not hang. A 1 s clip gives 8 frames, hence exactly 1.
    while (animator->GetCurrentAnimatorStateInfo(0).IsName(state) && frames < 100) {
      Step(0.125f);
      ++frames;
    }
    return frames * 0.125f;
  }
};

TEST_F(OverrideTest, AClipReplacedByNameChangesTheLengthOfEveryStateThatPlaysIt) {
  // `controllers` owns the base controller, and `base` only borrows it, so it stays alive while
  // the override and both animators use it.
  controllers.push_back(Controller(kRifle));
  auto* base = controllers.back().get();
  AnimatorOverrideController longer(base, "slow rifle");
  auto slow = std::make_shared<AnimationClip>("reload_slow", 2.f, false,
                                              std::vector<AnimationEvent>{{.time = 0.5f, .functionName = "Hit"}});
  // The key is the name of the clip being replaced, not that of the replacement: "reload" still
  // looks up the clip called "reload_slow".
  longer.ApplyOverrides({{"reload", slow}});
  EXPECT_EQ(longer.Get("reload"), slow.get());

  Animator* plain = MakeAnimator(base);
  // Made last, because `recorder` belongs to the latest animator and has to hear the events of the
  // slowed one.
  Animator* slowed = MakeAnimator(&longer);
  EXPECT_FLOAT_EQ(SecondsIn(plain, "Reload"), 1.f);
  // 16 frames of 1/8 s. "ReloadEmpty" was never named in the override but plays the same clip, so
  // it stretches to 2 s as well, and each of the two runs adds one "Hit".
  EXPECT_FLOAT_EQ(SecondsIn(slowed, "Reload"), 2.f);
  EXPECT_FLOAT_EQ(SecondsIn(slowed, "ReloadEmpty"), 2.f);
  // The replacement brings its own events, half-way through its 2 s.
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"Hit@0.5", "Hit@0.5"}));

  // No step comes between `Play` and the read: the new state and its length are visible at once.
  slowed->Play("Reload");
  EXPECT_FLOAT_EQ(slowed->GetCurrentAnimatorStateInfo(0).length, 2.f);

  // Taking the override back restores the original for animators that install it afterwards.
  EXPECT_TRUE(longer.Set("reload", nullptr));
  // Installing the same object again has to pick up the changed override, which takes the state
  // from 16 frames back to 8.
  slowed->SetRuntimeAnimatorController(&longer);
  EXPECT_FLOAT_EQ(SecondsIn(slowed, "Reload"), 1.f);
}

// `Set` reports a refusal by returning false and logging a warning, and the original clip stays in
// place. The three refusals are a name the base doesn't have, a negative length, and an event at
// 2, past the clip's end at 1 in normalised time.
TEST_F(OverrideTest, AnOverrideOfNoClipOrWithAClipThatCantPlayIsRefusedAndLogged) {
  controllers.push_back(Controller(kRifle));
  AnimatorOverrideController override(controllers.back().get(), "pack");
  EXPECT_FALSE(override.Set("jump", std::make_shared<AnimationClip>("jump", 1.f)));
  EXPECT_TRUE(HasLog(LogType::Warning, "has no clip \"jump\""));
  EXPECT_FALSE(override.Set("reload", std::make_shared<AnimationClip>("broken", -1.f)));
  EXPECT_FALSE(override.Set(
      "reload", std::make_shared<AnimationClip>("late", 1.f, false,
                                                std::vector<AnimationEvent>{{.time = 2.f, .functionName = "Hit"}})));
  EXPECT_EQ(logs().Count(LogType::Warning, "can't replace \"reload\""), 2);
  EXPECT_FLOAT_EQ(override.Get("reload")->length(), 1.f);

  // With no controller underneath, the animator is still created but has no state: the error is
  // logged, its state info is marked invalid, and stepping it must do no harm.
  AnimatorOverrideController ofNothing(nullptr);
  Animator* animator = MakeAnimator(&ofNothing);
  EXPECT_TRUE(HasLog(LogType::Error, "has nothing to run"));
  EXPECT_FALSE(animator->GetCurrentAnimatorStateInfo(0).valid);
  StepFrames(2);
}

// "A" is first and so the starting state. The trigger leads from "A" to "B", while "C" has no
// transition leading to it and is reached only by `Play`. The order of the behaviours in "B"
// matters to the tests below.
constexpr const char* kThreeStates = R"({
  "parameters": [{"name": "go", "type": "trigger"}],
  "layers": [{"states": [
      {"name": "A", "behaviours": ["Recorder"],
       "transitions": [{"to": "B", "conditions": [{"parameter": "go", "mode": "if"}]}]},
      {"name": "B", "behaviours": ["Recorder", "ToC"]},
      {"name": "C", "behaviours": ["Recorder"]}]}]})";

// Registered as "ToC": sends the animator on to "C" when its state is entered, while asked to.
class ToC : public engine::StateMachineBehaviour {
 public:
  // Shared by all instances and kept from one test to the next, so a test that uses "ToC" sets it
  // first, and the one that turns it on turns it off again.
  static inline bool redirect = false;
  void OnStateEnter(Animator& animator, const engine::AnimatorStateInfo&, int) override {
    if (redirect) animator.Play("C");
  }
};

TEST_F(AnimatorTest, TheStateLeftHearsExitBeforeTheStateEnteredHearsEnter) {
  engine::StateMachineBehaviour::Register<ToC>("ToC");
  ToC::redirect = false;
  // Adds the "update" entries to the call list; without it only enters and exits are recorded, as
  // in the tests that follow.
  RecorderBehaviour::recordUpdates = true;
  Animator* animator = MakeAnimator(kThreeStates);
  // The starting state is entered while the animator is being made, before any step.
  EXPECT_EQ(calls(), (std::vector<std::string>{"enter A"}));
  Step();
  animator->SetTrigger("go");
  Step();
  animator->Play("C");
  Step();
  // The step that takes a transition updates only the state it arrives in: the second step gives
  // "exit A", "enter B", "update B" and no further "update A".
  EXPECT_EQ(calls(), (std::vector<std::string>{"enter A", "update A", "exit A", "enter B", "update B", "exit B",
                                               "enter C", "update C"}));
  EXPECT_EQ(animator->GetBehaviours<RecorderBehaviour>().size(), 3u);
  EXPECT_EQ(animator->GetBehaviours<ToC>().size(), 1u);
}

TEST_F(AnimatorTest, ABehaviourThatPlaysAnotherStateOnEnterSendsTheAnimatorOn) {
  engine::StateMachineBehaviour::Register<ToC>("ToC");
  ToC::redirect = true;
  Animator* animator = MakeAnimator(kThreeStates);
  animator->SetTrigger("go");
  Step();
  EXPECT_EQ(State(animator), "C");
  // "Recorder" stands before "ToC" in "B", so it hears "enter B" first; then "ToC" calls `Play`
  // and "B" is left within the same step.
  EXPECT_EQ(calls(), (std::vector<std::string>{"enter A", "exit A", "enter B", "exit B", "enter C"}));

  // Sent on before a later behaviour of the state heard of it: that one never hears "enter B",
  // and so is not left believing B plays.
  calls().clear();
  // Swaps the two behaviours of "B". The 19 is the length of the replaced text, brackets and
  // quotes included, and has to change with it.
  std::string text = kThreeStates;
  text.replace(text.find(R"(["Recorder", "ToC"])"), 19, R"(["ToC", "Recorder"])");
  Animator* second = MakeAnimator(text);
  second->SetTrigger("go");
  Step();
  EXPECT_EQ(State(second), "C");
  // "exit B" is still heard without an "enter B" before it, so a behaviour has to cope with an
  // exit it saw no enter for. The first animator is stepped too, but rests in "C" and adds
  // nothing.
  EXPECT_EQ(calls(), (std::vector<std::string>{"enter A", "exit A", "exit B", "enter C"}));
  ToC::redirect = false;
}

TEST_F(AnimatorTest, EachAnimatorHasItsOwnBehavioursAndAnUnregisteredOneIsLeftOut) {
  Animator* first = MakeAnimator(kThreeStates);  // "ToC" may not be registered in this test
  Animator* second = MakeAnimator(kThreeStates);
  auto a = first->GetBehaviours<RecorderBehaviour>();
  auto b = second->GetBehaviours<RecorderBehaviour>();
  // One recorder for each of the three states. The count holds whether or not "ToC" is registered,
  // since only recorders are asked for.
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_NE(a[0], b[0]);

  MakeAnimator(R"({"layers": [{"states": [{"name": "A", "behaviours": ["NoSuchBehaviour"]}]}]})");
  EXPECT_TRUE(HasLog(LogType::Warning, "names the behaviour \"NoSuchBehaviour\""));
}

// Two layers: the body's and an upper layer at half weight.
constexpr const char* kTwoLayers = R"({
  "clips": [{"name": "loop", "length": 1, "loop": true}],
  "layers": [
    {"name": "Base Layer", "states": [{"name": "Idle", "clip": "loop"}, {"name": "Run", "clip": "loop"}]},
    {"name": "Upper", "weight": 0.5, "states": [{"name": "Aim", "clip": "loop"}, {"name": "Fire", "clip": "loop"}]}]})";

TEST_F(AnimatorTest, PlayFindsAStateByNameOrPathAndKeepsOrRestartsItAsAsked) {
  Animator* animator = MakeAnimator(kTwoLayers);
  ASSERT_EQ(animator->layerCount(), 2);
  EXPECT_EQ(animator->GetLayerIndex("Upper"), 1);
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 0.5f);
  // Weights are limited to 1, so 2 is stored as 1.
  animator->SetLayerWeight(1, 2.f);
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 1.f);

  animator->Play("Fire");  // only the upper layer has it
  animator->Play("Base Layer.Run");
  EXPECT_EQ(State(animator, 0), "Run");
  EXPECT_EQ(State(animator, 1), "Fire");
  engine::AnimatorStateInfo upper = animator->GetCurrentAnimatorStateInfo(1);
  EXPECT_TRUE(upper.IsName("Fire"));
  EXPECT_TRUE(upper.IsName("Upper.Fire"));
  EXPECT_FALSE(upper.IsName("Base Layer.Fire"));
  EXPECT_EQ(upper.shortNameHash, Animator::StringToHash("Fire"));

  StepFrames(2, 0.125f);
  // Without a start time, playing the current state leaves it at 0.25, two frames in. With one, as
  // in the next call, it jumps there even though the state is already playing.
  animator->Play("Run");  // already playing: keeps going
  EXPECT_FLOAT_EQ(Time(animator, 0), 0.25f);
  animator->Play("Run", 0, 0.5f);
  EXPECT_FLOAT_EQ(Time(animator, 0), 0.5f);
  animator->Play("Aim", 0);  // not on that layer
  animator->Play("Walk");
  EXPECT_EQ(State(animator, 0), "Run");
  EXPECT_EQ(State(animator, 1), "Fire");
  EXPECT_EQ(logs().Count(LogType::Warning, "no such state"), 2);
  // Valid layers are 0 and 1; an index past them gives an invalid info.
  EXPECT_FALSE(animator->GetCurrentAnimatorStateInfo(2).valid);
}

TEST_F(AnimatorTest, AParameterThatIsMissingOrOfAnotherTypeChangesNothingAndIsLoggedOnce) {
  Animator* animator = MakeAnimator(R"({
    "parameters": [{"name": "speed", "type": "float", "default": 0.25}, {"name": "jump", "type": "bool"}],
    "layers": [{"states": [{"name": "Idle"}]}]})");
  EXPECT_FLOAT_EQ(animator->GetFloat("speed"), 0.25f);
  // Three rounds of the same two mistakes must leave one warning for each, so a wrong name used
  // every frame doesn't flood the log.
  for (int i = 0; i < 3; ++i) {
    animator->SetInteger("speed", 4);
    animator->SetBool("fly", true);
  }
  EXPECT_FLOAT_EQ(animator->GetFloat("speed"), 0.25f);
  EXPECT_FALSE(animator->GetBool("fly"));
  EXPECT_EQ(logs().Count(LogType::Warning, "\"speed\" is a float, not a int"), 1);
  EXPECT_EQ(logs().Count(LogType::Warning, "no parameter \"fly\""), 1);
}

TEST_F(AnimatorTest, ADampedFloatSettlesOnItsValueWithoutOvershooting) {
  Animator* animator = MakeAnimator(R"({
    "parameters": [{"name": "MoveType", "type": "float", "default": 1}],
    "layers": [{"states": [{"name": "Idle"}]}]})");
  float previous = 1.f;
  for (int frame = 0; frame < 300; ++frame) {
    // No step is needed: the damping advances by the time passed in, here 1/60 s a call towards 3
    // with a damping time of 1 s.
    animator->SetFloat("MoveType", 3.f, 1.f, 1.f / 60.f);
    float now = animator->GetFloat("MoveType");
    ASSERT_GE(now, previous);
    ASSERT_LE(now, 3.f);
    previous = now;
    // The 60th call completes one second. From 1 to 3 the halfway point is 2, and the value has to
    // be beyond it.
    if (frame == 59) {
      EXPECT_GT(now, 2.f);  // most of the way after the damping time
    }
  }
  EXPECT_NEAR(previous, 3.f, 0.01f);
  animator->SetFloat("MoveType", 1.f, 0.f, 1.f / 60.f);  // no damping: at once
  EXPECT_FLOAT_EQ(animator->GetFloat("MoveType"), 1.f);
  animator->SetFloat("MoveType", 2.f, 1.f, 0.f);  // no time: no change
  EXPECT_FLOAT_EQ(animator->GetFloat("MoveType"), 1.f);
}

TEST_F(AnimatorTest, AnAnimatorEnabledAgainStartsAfreshAndDoesNotStepWhileDisabled) {
  Animator* animator = MakeAnimator(kRifle);
  animator->Play("Reload");
  StepFrames(2, 0.125f);
  animator->SetEnabled(false);
  StepFrames(4, 0.125f);
  // Only the two frames before disabling count; the four after it add nothing to 0.25.
  EXPECT_FLOAT_EQ(Time(animator), 0.25f);
  animator->SetEnabled(true);
  EXPECT_EQ(State(animator), "Idle");
  EXPECT_FLOAT_EQ(Time(animator), 0.f);
}

TEST_F(AnimatorTest, AClonedAnimatorRunsTheControllerOnItsOwn) {
  Animator* original = MakeAnimator(kRifle);
  engine::GameObject* copy = engine::Instantiate(original->gameObject());
  auto* clone = copy->GetComponent<Animator>();
  ASSERT_NE(clone, nullptr);
  // Both share one controller, but the state played belongs to each animator: playing "Reload" on
  // the clone leaves the original in "Idle".
  EXPECT_EQ(clone->runtimeAnimatorController(), original->runtimeAnimatorController());
  clone->Play("Reload");
  Step(0.125f);
  EXPECT_EQ(State(clone), "Reload");
  EXPECT_EQ(State(original), "Idle");

  // A disabled one is copied with its controller installed, and does not step.
  original->SetEnabled(false);
  auto* still = engine::Instantiate(original->gameObject())->GetComponent<Animator>();
  EXPECT_FALSE(still->enabled());
  EXPECT_EQ(State(still), "Idle");
  still->Play("Reload");
  Step(0.125f);
  EXPECT_FLOAT_EQ(Time(still), 0.f);
}

}  // namespace
}  // namespace animtest
