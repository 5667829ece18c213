// One engine frame with 1,000 audio sources, idle and playing (looping, so that they stay in
// the audio world's list), reported per source. An idle source is never visited: its cost is
// the frame's own overhead shared out, and should stay close to nothing.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioWorld.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

namespace {

constexpr int kSources = 1000;
constexpr float kFrame = 1.f / 60.f;

void AudioFrame(benchmark::State& state) {
  bool playing = state.range(0) != 0;
  engine::Debug::SetConsoleOutput(false);
  auto engine = std::make_unique<engine::Engine>(std::make_unique<engine::ManualClock>());
  auto clip = std::make_shared<engine::AudioClip>("Loop", 30.f);
  engine::AudioWorld::Instance();
  for (int i = 0; i < kSources; ++i) {
    auto* source = engine::GameObject::Create("Source")->AddComponent<engine::AudioSource>();
    source->SetPlayOnAwake(false);
    source->SetLoop(true);
    source->SetClip(clip.get());
    if (playing) source->Play();
  }
  engine->Step();
  for (auto _ : state) {
    engine->manualClock()->Advance(kFrame);
    engine->Step();
  }
  state.counters["per_source"] =
      benchmark::Counter(kSources, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["active"] = static_cast<double>(engine::AudioWorld::Peek()->activeSourceCount());
  engine.reset();
  engine::Debug::SetConsoleOutput(true);
}
BENCHMARK(AudioFrame)->ArgName("playing")->Arg(0)->Arg(1);

}  // namespace
