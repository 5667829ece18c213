#pragma once
// The animation kit's fixture: an engine on the manual clock stepped in short frames, so that a
// value can be read at given times after an animation starts.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/ui/Canvas.h"
#include "tests/support/EngineFixture.h"

namespace uikit {

inline constexpr float kFrame = 0.05f;

class KitTest : public testsupport::EngineTest {
 protected:
  KitTest() {
    engine::Canvas::SetScreenSize({1920.f, 1080.f});
    engine::Random::Generator().seed(34);
  }
  ~KitTest() override { engine::Canvas::SetScreenSize({1920.f, 1080.f}); }

  // Steps frames of kFrame until `seconds` have passed since the start of the test's timeline.
  void AdvanceTo(float seconds) {
    while (_now + kFrame / 2.f < seconds) {
      Step(kFrame);
      _now += kFrame;
    }
  }
  float now() const { return _now; }

 private:
  float _now = 0.f;
};

}  // namespace uikit
