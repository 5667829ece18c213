// Cost of the engine's own frame work: per-component Update dispatch and routine scheduling.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"

namespace {

// Objects or routines per iteration. PerItem is given the same number, so the reported cost is for
// a single item.
constexpr int kCount = 10'000;

struct Ticker : engine::Component {
  int ticks = 0;
  void Update() override { ++ticks; }
};

// Components without per-frame callbacks must cost nothing per frame.
struct Idle : engine::Component {};

// Rate divides the item count by the elapsed time and invert flips it, leaving seconds per item:
// 600 iterations of 10,000 items in 0.06 s give 10 ns.
benchmark::Counter PerItem(benchmark::State& state, double itemsPerIteration) {
  return benchmark::Counter(static_cast<double>(state.iterations()) * itemsPerIteration,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameWithUpdatingComponents(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine eng(std::make_unique<engine::ManualClock>());
  for (int i = 0; i < kCount; ++i) {
    engine::GameObject* go = engine::GameObject::Create("ticker");
    go->AddComponent<Ticker>();
    if (state.range(0) != 0) go->AddComponent<Idle>();
  }
  // One frame runs before timing begins, so the one-time Start work stays out of the result.
  eng.manualClock()->Advance(1.0 / 60);
  eng.Step();  // runs Start
  for (auto _ : state) {
    eng.manualClock()->Advance(1.0 / 60);
    eng.Step();
  }
  state.counters["per_component"] = PerItem(state, kCount);
}
// Runs once without and once with an Idle beside each Ticker. Both divide by the number of
// Tickers, so any cost of the idle components shows as the difference.
BENCHMARK(BM_FrameWithUpdatingComponents)->Arg(0)->Arg(1)->ArgName("with_idle")->Unit(benchmark::kMicrosecond);

// The floor to compare with: one virtual call per object, nothing else.
void BM_VirtualCallBaseline(benchmark::State& state) {
  // The vector of owners only keeps the objects alive; the timed loop walks the plain pointers.
  std::vector<std::unique_ptr<engine::Component>> items;
  for (int i = 0; i < kCount; ++i) items.push_back(std::make_unique<Ticker>());
  std::vector<engine::Component*> raw;
  for (auto& p : items) raw.push_back(p.get());
  for (auto _ : state) {
    for (engine::Component* c : raw) c->Update();
    // Makes the compiler treat the tick counts as read, so it cannot drop or merge the increments
    // across iterations.
    benchmark::ClobberMemory();
  }
  state.counters["per_component"] = PerItem(state, kCount);
}
BENCHMARK(BM_VirtualCallBaseline)->Unit(benchmark::kMicrosecond);

// Suspends exactly once, the least a routine can do and still pass through the scheduler.
engine::Routine WaitOneFrame() { co_await engine::NextFrame{}; }

void BM_StartAndFinishRoutines(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine eng(std::make_unique<engine::ManualClock>());
  engine::Component* owner = engine::GameObject::Create("owner")->AddComponent<engine::Component>();
  for (auto _ : state) {
    // Starting is timed along with resuming: the Step below takes the routines past their single
    // wait, so they do not pile up from one iteration to the next.
    for (int i = 0; i < kCount; ++i) owner->StartRoutine(WaitOneFrame());
    eng.manualClock()->Advance(1.0 / 60);
    eng.Step();
  }
  state.counters["per_routine"] = PerItem(state, kCount);
}
BENCHMARK(BM_StartAndFinishRoutines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
