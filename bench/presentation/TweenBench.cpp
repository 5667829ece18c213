// One frame of the tween world with 1,000 tweens, per tween: waiting out a delay (idle: their
// cost must be close to nothing) and running (value tweens and local moves, looping so that they
// never finish while timed).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "platform/tween/TweenWorld.h"

namespace {

constexpr int kTweens = 1'000;
constexpr float kFrame = 1.f / 60.f;

benchmark::Counter PerTween(benchmark::State& state) {
  return benchmark::Counter(static_cast<double>(state.iterations()) * kTweens,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

enum Shape { kIdle, kValue, kMove };

// The world's step alone, so that the number is the tweens' and not the rest of the frame's.
void RunFrames(benchmark::State& state, Shape shape) {
  engine::Debug::SetConsoleOutput(false);
  auto engine = std::make_unique<engine::Engine>(std::make_unique<engine::ManualClock>());
  std::vector<float> values(kTweens, 0.f);
  std::vector<engine::GameObject*> objects;
  for (int i = 0; i < kTweens; ++i) {
    engine::GameObject* go = engine::GameObject::Create("tweened");
    objects.push_back(go);
    float* out = &values[static_cast<std::size_t>(i)];
    switch (shape) {
      case kIdle:
        engine::Tweens::Value(go, 0.f, 1.f, 1.f, [out](float v) {
          *out = v;
        }).SetDelay(1e12f);  // beyond any number of frames a run takes
        break;
      case kValue:
        engine::Tweens::Value(go, 0.f, 1.f, 1.f, [out](float v) { *out = v; })
            .SetEase(engine::EaseType::easeInOutSine)
            .SetLoops(-1, engine::LoopType::PingPong);
        break;
      case kMove:
        engine::Tweens::MoveLocal(go, {1.f, 2.f, 3.f}, 1.f)
            .SetEase(engine::EaseType::easeOutBack)
            .SetLoops(-1, engine::LoopType::Restart);
        break;
    }
  }
  engine::TweenWorld* world = engine::TweenWorld::Instance();
  world->UpdateTweens(kFrame, kFrame);  // the new tweens take their places once
  for (auto _ : state) {
    world->UpdateTweens(kFrame, kFrame);
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  if (world->count() != static_cast<std::size_t>(kTweens)) state.SkipWithError("tweens ended while timed");
  state.counters["per_tween"] = PerTween(state);
  engine.reset();
  engine::Debug::SetConsoleOutput(true);
}

void BM_TweenFrameIdle(benchmark::State& state) { RunFrames(state, kIdle); }
void BM_TweenFrameActiveValues(benchmark::State& state) { RunFrames(state, kValue); }
void BM_TweenFrameActiveMoves(benchmark::State& state) { RunFrames(state, kMove); }

BENCHMARK(BM_TweenFrameIdle);
BENCHMARK(BM_TweenFrameActiveValues);
BENCHMARK(BM_TweenFrameActiveMoves);

}  // namespace
