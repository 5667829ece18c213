#pragma once
// One bound for all of a test's waits on what it does not drive (worker threads, other
// processes, the system's sockets). Each wait ends on its event; the bound is there only so
// that a stuck test fails instead of hanging, so it is the whole test's and generous: a loaded
// machine is slower at every step, and per-step guesses fail there first.

#include <algorithm>
#include <chrono>

namespace testsupport {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  // What a test gets unless it says otherwise: far above any test's run on a quiet machine.
  static constexpr std::chrono::seconds kWholeTest{300};

  explicit Deadline(Clock::duration budget = kWholeTest) : _end(Clock::now() + budget) {}

  bool passed() const { return Clock::now() >= _end; }
  // What is left, never below zero.
  std::chrono::milliseconds left() const {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(_end - Clock::now()));
  }

 private:
  Clock::time_point _end;
};

}  // namespace testsupport
