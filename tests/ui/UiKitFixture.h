#pragma once
// The animation kit's fixture: an engine on the manual clock stepped in short frames, so that a
// value can be read at given times after an animation starts.

#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/ui/Canvas.h"
#include "tests/support/EngineFixture.h"

namespace uikit {

inline constexpr float kFrame = 0.05f;

class KitTest : public testsupport::EngineTest {
 protected:
  KitTest() : _oldDataPath(engine::Application::dataPath()) {
    engine::Canvas::SetScreenSize({1920.f, 1080.f});
    engine::Random::Generator().seed(34);
    // The shipped texts and resources, wherever the test runs from.
    engine::Application::SetDataPath(TARNBY_ASSETS);
  }
  ~KitTest() override {
    engine::Canvas::SetScreenSize({1920.f, 1080.f});
    engine::Application::SetDataPath(_oldDataPath);
  }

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
  std::filesystem::path _oldDataPath;
};

}  // namespace uikit
