#pragma once
// The engine's random numbers: one generator for the process, seeded at start, main thread only.

#include <random>

namespace engine::Random {

std::mt19937& Generator();
// From `min` to `max`; `min` when the range is empty (or not a number).
float Range(float min, float max);
// From `min` up to but not including `max`; `min` when the range is empty.
int Range(int min, int max);

}  // namespace engine::Random
