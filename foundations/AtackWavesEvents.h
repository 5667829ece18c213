#pragma once
// The wave indicator's events: class-wide, without arguments, made once and kept across scene
// loads. The match's wave indicator derives from this and raises them; the music and the wave
// directors listen through it without knowing the match.
//
//   struct AtackWavesIndicatorController : AtackWavesIndicatorEvents { ... };
//   AtackWavesIndicatorController::WaveStarted.Invoke();

#include "platform/core/Event.h"

struct AtackWavesIndicatorEvents {
  static inline engine::Event<> FirstWaveStarted;
  static inline engine::Event<> WaveStarted;  // every wave, the first included
  static inline engine::Event<> WaveEnded;
  static inline engine::Event<> LastWaveStarted;
  static inline engine::Event<> LastWaveCompleted;
};
