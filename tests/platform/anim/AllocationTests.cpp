// Counts the heap allocations made on this thread while an animator steps: this test program
// replaces the global operator new for that.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/anim/AnimatorWorld.h"
#include "tests/platform/anim/AnimTestSupport.h"

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
}  // namespace

namespace {
void* Allocate(std::size_t size) noexcept {
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* AllocateOrThrow(std::size_t size) {
  if (void* memory = Allocate(size)) return memory;
  throw std::bad_alloc();
}
}  // namespace

// Every form but the aligned ones, which stay the runtime's own pairs.
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace animtest {
namespace {

using engine::Animator;

// Walks and runs by "velocity", steps with a footstep event each pass, attacks on a trigger.
constexpr const char* kWalker = R"({
  "parameters": [{"name": "velocity", "type": "float"}, {"name": "attack", "type": "trigger"}],
  "clips": [
    {"name": "idle", "length": 1, "loop": true},
    {"name": "walk", "length": 0.25, "loop": true, "events": [{"time": 0.5, "function": "Hit"}]},
    {"name": "attack", "length": 0.25, "events": [{"time": 0.5, "function": "Hit"}]}],
  "layers": [{"states": [
    {"name": "Idle", "clip": "idle", "transitions": [
      {"to": "Walk", "conditions": [{"parameter": "velocity", "mode": "greater", "value": 0.5}]}]},
    {"name": "Walk", "clip": "walk", "behaviours": ["Recorder"], "transitions": [
      {"to": "Idle", "conditions": [{"parameter": "velocity", "mode": "less", "value": 0.5}]}]},
    {"name": "Attack", "clip": "attack", "transitions": [{"to": "Idle", "exitTime": 1}]}],
    "anyState": [{"to": "Attack", "conditions": [{"parameter": "attack", "mode": "if"}]}]}]})";

long AllocationsIn(const std::function<void()>& work) {
  allocations = 0;
  counting = true;
  work();
  counting = false;
  return allocations;
}

TEST_F(AnimatorTest, SteppingAllocatesNothingIdleOrActive) {
  engine::Time::SetMaximumDeltaTime(10.f);
  BehaviourLog() = nullptr;  // the recorder would write strings
  std::vector<Animator*> idle;
  std::vector<Animator*> active;
  for (int i = 0; i < 20; ++i) idle.push_back(MakeAnimator(kWalker));
  for (int i = 0; i < 20; ++i) active.push_back(MakeAnimator(kWalker));
  for (Animator* animator : active) animator->gameObject()->GetComponent<EventRecorder>()->heard.reserve(10000);
  Step();
  engine::AnimatorWorld* world = engine::AnimatorWorld::Peek();
  ASSERT_NE(world, nullptr);

  auto frames = [&] {
    for (int frame = 0; frame < 240; ++frame) {
      for (std::size_t i = 0; i < active.size(); ++i) {
        active[i]->SetFloat("velocity", (frame / 20) % 2 == 0 ? 1.f : 0.f);
        if ((frame + static_cast<int>(i)) % 50 == 0) active[i]->SetTrigger("attack");
      }
      world->StepAll(frame % 30 == 0 ? 1.5f : 1.f / 60.f);  // now and then a long frame
    }
  };
  frames();  // once first, for what is made on first use (the receiver's event table)
  long made = AllocationsIn(frames);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(State(idle[0]), "Idle");
  EXPECT_FALSE(active[0]->gameObject()->GetComponent<EventRecorder>()->heard.empty());
}

}  // namespace
}  // namespace animtest
