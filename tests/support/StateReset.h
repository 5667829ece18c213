#pragma once
// Process-wide state put back around a test: `Reset` runs as the holder is made and again as it
// goes. A fixture holds one as its last member (made after the others, gone before them), so that
// no test, failed half-way or not, leaves the state set for the tests after it.

namespace testsupport {

template <void (*Reset)()>
class StateReset {
 public:
  StateReset() { Reset(); }
  ~StateReset() { Reset(); }
  StateReset(const StateReset&) = delete;
  StateReset& operator=(const StateReset&) = delete;
};

}  // namespace testsupport
