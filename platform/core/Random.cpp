/*
 * Draws ints and floats from one Mersenne Twister shared by the process and seeded on first use;
 * empty ranges return `min` without advancing it.
 */
#include "platform/core/Random.h"

namespace engine::Random {

std::mt19937& Generator() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

float Range(float min, float max) {
  if (!(max > min)) return min;
  return std::uniform_real_distribution<float>(min, max)(Generator());
}

int Range(int min, int max) {
  if (max <= min) return min;
  // The distribution includes both ends, hence `max - 1`: Range(0, 3) gives 0, 1 or 2.
  return std::uniform_int_distribution<int>(min, max - 1)(Generator());
}

}  // namespace engine::Random
