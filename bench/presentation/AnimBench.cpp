// One engine frame of 1,000 animators, per animator: frozen (speed 0), idle (standing in a
// looping "Idle" whose transitions don't fire) and active (a float written every frame that
// switches walk and run back and forth, a footstep event every pass, now and then an attack).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/anim/AnimationEvents.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

namespace {

// Steps an engine on a manual clock by a sixtieth of a second per iteration, with 1,000 objects
// that carry a footstep receiver and, in the main benchmark, an animator on a shared controller.
// The argument picks whether the animators are stopped, left in their first state or driven by
// parameters before each step. A second benchmark steps the objects without animators, and its
// figure is the baseline to take off the others.
constexpr int kAnimators = 1'000;

// The thresholds work together with the values written in the timed loop: 0.25 and 0.75 lie on
// either side of 0.5, so they swap Walk and Run, and both are above 0.1, so Walk doesn't fall back
// to Idle. After an attack the way leads through Idle, which the same velocity leaves for Walk.
constexpr const char* kController = R"({
  "parameters": [{"name": "velocity", "type": "float"}, {"name": "attack", "type": "trigger"}],
  "clips": [
    {"name": "idle", "length": 2, "loop": true},
    {"name": "walk", "length": 0.5, "loop": true, "events": [{"time": 0.5, "function": "FootStep"}]},
    {"name": "run", "length": 0.25, "loop": true, "events": [{"time": 0.5, "function": "FootStep"}]},
    {"name": "attack", "length": 0.5}],
  "layers": [{"name": "Base Layer", "states": [
    {"name": "Idle", "clip": "idle", "transitions": [
      {"to": "Walk", "conditions": [{"parameter": "velocity", "mode": "greater", "value": 0.1}]}]},
    {"name": "Walk", "clip": "walk", "transitions": [
      {"to": "Run", "conditions": [{"parameter": "velocity", "mode": "greater", "value": 0.5}]},
      {"to": "Idle", "conditions": [{"parameter": "velocity", "mode": "less", "value": 0.1}]}]},
    {"name": "Run", "clip": "run", "transitions": [
      {"to": "Walk", "conditions": [{"parameter": "velocity", "mode": "less", "value": 0.5}]}]},
    {"name": "Attack", "clip": "attack", "transitions": [{"to": "Idle", "exitTime": 1}]}],
    "anyState": [{"to": "Attack", "conditions": [{"parameter": "attack", "mode": "if"}]}]}]})";

struct Feet : engine::Component, engine::AnimationEventReceiver {
  int steps = 0;
  const engine::AnimationEventTable& animationEvents() const override {
    // Built on the first call and shared by all Feet, which works because it holds a pointer to
    // the member function and not to an object.
    static const auto table = engine::AnimationEventTable().Add("FootStep", &Feet::FootStep);
    return table;
  }
  void FootStep() { ++steps; }
};

// The values are passed as benchmark arguments and spelled out in the argument's name at the
// registration, so the two must change together.
enum Mode { kFrozen = 0, kIdle = 1, kActive = 2 };

void BM_AnimatorFrame(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine eng(std::make_unique<engine::ManualClock>());
  auto controller = engine::AnimatorController::FromJson(kController, "bench.controller");
  auto mode = static_cast<Mode>(state.range(0));
  std::vector<engine::Animator*> animators;
  for (int i = 0; i < kAnimators; ++i) {
    engine::GameObject* go = engine::GameObject::Create("zombie");
    go->AddComponent<Feet>();
    auto* animator = go->AddComponent<engine::Animator>();
    animator->SetRuntimeAnimatorController(controller.get());
    if (mode == kFrozen) animator->SetSpeed(0.f);
    animators.push_back(animator);
  }
  // One untimed frame, so that the first step after creating the objects stays out of the figures.
  eng.manualClock()->Advance(1.0 / 60);
  eng.Step();
  int frame = 0;
  for (auto _ : state) {
    // Frames 0 to 14 write 0.25 and frames 15 to 29 write 0.75, so a full swing there and back
    // takes 30 frames, half a simulated second.
    if (mode == kActive) {
      // Every animator switches gait twice a second; now and then one attacks.
      float velocity = (frame / 15) % 2 == 0 ? 0.25f : 0.75f;
      for (std::size_t i = 0; i < animators.size(); ++i) {
        animators[i]->SetFloat("velocity", velocity);
        // Adding the index spreads the attacks out: each animator gets one every 120 frames, and a
        // frame triggers 8 or 9 of them. Frame 0, for one, picks 0, 120 and so on up to 960.
        if ((frame + static_cast<int>(i)) % 120 == 0) animators[i]->SetTrigger("attack");
      }
    }
    eng.manualClock()->Advance(1.0 / 60);
    eng.Step();
    ++frame;
  }
  // The inverted rate is time per animator and frame: 100 frames in 0.05 s are 100,000 animator
  // updates, or 500 ns each.
  state.counters["per_animator"] = benchmark::Counter(static_cast<double>(state.iterations()) * kAnimators,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_AnimatorFrame)->ArgName("frozen0_idle1_active2")->Arg(kFrozen)->Arg(kIdle)->Arg(kActive);

// The same objects without animators: what the frame costs besides them.
void BM_FrameWithoutAnimators(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine eng(std::make_unique<engine::ManualClock>());
  for (int i = 0; i < kAnimators; ++i) engine::GameObject::Create("zombie")->AddComponent<Feet>();
  for (auto _ : state) {
    eng.manualClock()->Advance(1.0 / 60);
    eng.Step();
  }
  state.counters["per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * kAnimators,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FrameWithoutAnimators);

}  // namespace

BENCHMARK_MAIN();
