#include "tests/support/EngineFixture.h"

#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"

namespace testsupport {

LogCapture::LogCapture(std::optional<engine::LogType> only) : _only(only) {
  _id = engine::Debug::AddLogCallback([this](const engine::LogEntry& entry) {
    if (_only && entry.type != *_only) return;
    std::lock_guard lock(_mutex);
    _entries.push_back(entry);
  });
}

std::vector<std::string> LogCapture::messages() const {
  std::lock_guard lock(_mutex);
  std::vector<std::string> result;
  for (const auto& e : _entries) result.push_back(e.message);
  return result;
}

LogCapture::~LogCapture() { engine::Debug::RemoveLogCallback(_id); }

std::vector<engine::LogEntry> LogCapture::entries() const {
  std::lock_guard lock(_mutex);
  return _entries;
}

int LogCapture::Count(engine::LogType type, std::string_view text) const {
  std::lock_guard lock(_mutex);
  int n = 0;
  for (const auto& e : _entries) {
    if (e.type == type && e.message.find(text) != std::string::npos) ++n;
  }
  return n;
}

int LogCapture::ErrorCount() const {
  std::lock_guard lock(_mutex);
  int n = 0;
  for (const auto& e : _entries) {
    if (e.type == engine::LogType::Error || e.type == engine::LogType::Exception) ++n;
  }
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(_mutex);
  _entries.clear();
}

namespace {

// The engine's process-wide switches as a fresh process has them: set at the start of every test
// and again at its end, so that a test that turns one (and fails half-way) leaves it to no other.
void ResetEngineSwitches() {
  engine::Debug::SetConsoleOutput(true);
  engine::Input::Reset();
  engine::SceneManager::ClearRegisteredScenes();
  // One draw for every run: a test's outcome must not depend on where the process's seed fell.
  engine::Random::Generator().seed(20261228u);
}

}  // namespace

EngineTest::EngineTest() : _engine(std::make_unique<engine::Engine>(std::make_unique<engine::ManualClock>())) {
  ResetEngineSwitches();
}

EngineTest::~EngineTest() {
  _engine.reset();
  ResetEngineSwitches();
}

void EngineTest::Step(float seconds) {
  clock().Advance(seconds);
  _engine->Step();
}

void EngineTest::StepFrames(int frames, float seconds) {
  for (int i = 0; i < frames; ++i) Step(seconds);
}

}  // namespace testsupport
