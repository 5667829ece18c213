// What the animator's own callbacks may do to it: play other states, try to swap its
// controller, disable it; and that it carries on across a scene load.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/anim/AnimatorWorld.h"
#include "platform/core/Scene.h"
#include "tests/platform/anim/AnimTestSupport.h"

namespace animtest {
namespace {

using engine::AnimationEvent;
using engine::Animator;
using engine::LogType;

// On "Play" plays the state named by the event's text; on "Swap" tries to remove the controller;
// on "Off" disables the animator.
class Meddler : public engine::Component, public engine::AnimationEventReceiver {
 public:
  const engine::AnimationEventTable& animationEvents() const override {
    static const auto table =
        engine::AnimationEventTable().Add("Play", &Meddler::Play).Add("Swap", &Meddler::Swap).Add("Off", &Meddler::Off);
    return table;
  }
  void Play(const AnimationEvent& event) { GetComponent<Animator>()->Play(event.stringParameter); }
  void Swap() { GetComponent<Animator>()->SetRuntimeAnimatorController(nullptr); }
  void Off() { GetComponent<Animator>()->SetEnabled(false); }
};

// "A" (1 s, looping) raises "Hit" at 0.25 and 0.75 and the case's event at 0.5.
std::string WithEvent(const std::string& event) {
  return R"({"clips": [{"name": "a", "length": 1, "loop": true, "events": [
                {"time": 0.25, "function": "Hit"}, )" +
         event + R"(, {"time": 0.75, "function": "Hit"}]}],
             "layers": [{"states": [{"name": "A", "clip": "a"}, {"name": "B"}]}]})";
}

TEST_F(AnimatorTest, AnEventThatPlaysAnotherStateEndsTheStepOfTheStateItLeft) {
  Animator* animator = MakeAnimator(WithEvent(R"({"time": 0.5, "function": "Play", "string": "B"})"));
  animator->gameObject()->AddComponent<Meddler>();
  engine::Time::SetMaximumDeltaTime(10.f);
  Step(1.f);
  EXPECT_EQ(State(animator), "B");
  EXPECT_FLOAT_EQ(Time(animator), 0.f);
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"Hit@0.25"}));  // not the one at 0.75
  Step(0.5f);
  EXPECT_FLOAT_EQ(Time(animator), 0.5f);
}

TEST_F(AnimatorTest, AnEventCantSwapTheControllerButMayDisableTheAnimator) {
  Animator* swapper = MakeAnimator(WithEvent(R"({"time": 0.5, "function": "Swap"})"));
  swapper->gameObject()->AddComponent<Meddler>();
  Animator* quitter = MakeAnimator(WithEvent(R"({"time": 0.5, "function": "Off"})"));
  quitter->gameObject()->AddComponent<Meddler>();
  StepFrames(6, 0.125f);
  EXPECT_EQ(logs().Count(LogType::Error, "the controller can't change from inside"), 1);
  EXPECT_EQ(State(swapper), "A");
  EXPECT_FLOAT_EQ(Time(swapper), 0.75f);
  EXPECT_FALSE(quitter->enabled());
  // Stopped at the event, the fourth frame's end: no later frame stepped it.
  EXPECT_FLOAT_EQ(Time(quitter), 0.5f);
  EXPECT_EQ(engine::AnimatorWorld::Peek()->count(), 1u);
}

// Registered as "Bounce": playing the other of "A" and "B" as soon as either is entered.
class Bounce : public engine::StateMachineBehaviour {
 public:
  void OnStateEnter(Animator& animator, const engine::AnimatorStateInfo& state, int) override {
    animator.Play(state.IsName("A") ? "B" : "A");
  }
};

TEST_F(AnimatorTest, BehavioursThatPlayEachOtherForeverAreCutOffWithAnError) {
  engine::StateMachineBehaviour::Register<Bounce>("Bounce");
  Animator* animator = MakeAnimator(R"({"parameters": [{"name": "go", "type": "trigger"}],
    "layers": [{"states": [
      {"name": "Idle", "transitions": [{"to": "A", "conditions": [{"parameter": "go", "mode": "if"}]}]},
      {"name": "A", "behaviours": ["Bounce"]}, {"name": "B", "behaviours": ["Bounce"]}]}]})");
  animator->SetTrigger("go");
  Step();
  EXPECT_TRUE(HasLog(LogType::Error, "nested too deep; refused"));
  EXPECT_TRUE(State(animator) == "A" || State(animator) == "B");
  StepFrames(3);  // and it goes on stepping
}

TEST_F(AnimatorTest, AnimatorsKeptAcrossASceneLoadKeepStepping) {
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  Animator* kept = MakeAnimator(WithEvent(R"({"time": 0.5, "function": "Hit"})"));
  engine::DontDestroyOnLoad(kept->gameObject());
  Animator* left = MakeAnimator(WithEvent(R"({"time": 0.5, "function": "Hit"})"));
  engine::Ref<Animator> leftRef(left);
  Step(0.125f);
  engine::SceneManager::LoadScene("Next");
  StepFrames(4, 0.125f);
  EXPECT_FALSE(leftRef);
  EXPECT_FLOAT_EQ(Time(kept), 0.625f);
  EXPECT_EQ(engine::AnimatorWorld::Peek()->count(), 1u);
}

}  // namespace
}  // namespace animtest
