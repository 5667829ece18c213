#pragma once
// Linear volume to mixer decibels and back, the game's way: 20 × the natural logarithm (so 0.5
// is about -13.86 dB, not -6.02), and back e^(dB/20). Silence is the mixer's floor, -80 dB,
// never minus infinity: a volume of 0 (or anything that would fall below the floor, or NaN) is
// sent as the floor.

#include <cmath>

#include "platform/audio/AudioMixer.h"

struct VolumeDecibels {
  static constexpr float Floor = engine::AudioMixer::kFloorDecibels;

  static float FromVolume(float volume) {
    if (!(volume > 0.f)) return Floor;
    return std::fmax(20.f * std::log(volume), Floor);
  }
  static float ToVolume(float decibels) { return std::exp(decibels / 20.f); }
};
