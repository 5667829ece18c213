/*
 * Checks that a frame probe hears the start and end of the component calls it chooses to watch, in
 * the engine's own order, even when a call throws or destroys its object. The probe and the
 * components write to one log, so the interleaving of bounds and calls is what gets compared. Each
 * test steps one frame before it installs the probe and clears the log, which keeps the
 * components' first frame out of the result.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Application.h"
#include "platform/core/FrameProbe.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "tests/support/EngineFixture.h"

using engine::GameObject;
using Log = std::vector<std::string>;

namespace {

// Watches the components whose object's name begins with "w"; logs each call's bounds.
class RecordingProbe final : public engine::FrameProbe {
 public:
  // The probe is installed for exactly its own lifetime, so a test's scope decides which frames
  // are watched. The log is held by reference and must outlive it.
  explicit RecordingProbe(Log& log) : _log(log) { engine::SetFrameProbe(this); }
  ~RecordingProbe() override { engine::SetFrameProbe(nullptr); }
  int Enter(const engine::Component& component) override {
    const std::string& name = component.gameObject()->name();
    // A negative slot declines the call: the expected logs hold no "leave" for such a component.
    if (name.empty() || name[0] != 'w') return -1;
    // The slot is an index into this list. The name is copied because the object may be gone by
    // the time Leave is called.
    _names.push_back(name);
    _log.push_back("enter " + name);
    return static_cast<int>(_names.size() - 1);
  }
  void Leave(int slot) override { _log.push_back("leave " + _names.at(static_cast<std::size_t>(slot))); }

 private:
  Log& _log;
  std::vector<std::string> _names;
};

class Phases : public engine::Component {
 public:
  Log* log = nullptr;
  bool throwInUpdate = false;
  bool destroyInUpdate = false;
  void FixedUpdate() override { log->push_back(gameObject()->name() + ".FixedUpdate"); }
  void Update() override {
    log->push_back(gameObject()->name() + ".Update");
    if (throwInUpdate) throw std::runtime_error("thrown while watched");
    // This stays the last statement, since nothing of the component may be used once its object is
    // destroyed.
    if (destroyInUpdate) engine::DestroyImmediate(gameObject());
  }
  void LateUpdate() override { log->push_back(gameObject()->name() + ".LateUpdate"); }
};

// Waits before its first entry, so it logs from the frame after its start, and it has no end of
// its own.
engine::Routine Ticks(Log* log) {
  while (true) {
    co_await engine::NextFrame{};
    log->push_back("routine");
  }
}

class FrameProbeTest : public testsupport::EngineTest {};

TEST_F(FrameProbeTest, WatchedCallsAreBracketedInEngineOrderAndOthersAreNot) {
  Log& log = calls();
  engine::Time::SetFixedDeltaTime(0.02f);
  auto* watched = GameObject::Create("w")->AddComponent<Phases>();
  watched->log = &log;
  GameObject::Create("other")->AddComponent<Phases>()->log = &log;
  Step(0.0f);  // started; the routine below starts after
  watched->StartRoutine(Ticks(&log));
  RecordingProbe probe(log);
  log.clear();
  Step(0.02f);
  // The routine gets a bracket of its own, under the object that started it, and runs after every
  // Update, including that of "other".
  EXPECT_EQ(log, (Log{"enter w", "w.FixedUpdate", "leave w", "other.FixedUpdate", "enter w", "w.Update", "leave w",
                      "other.Update", "enter w", "routine", "leave w", "enter w", "w.LateUpdate", "leave w",
                      "other.LateUpdate"}));
}

struct Ending {
  const char* name;
  bool throws;
  bool destroys;
};

class FrameProbeEndingTest : public FrameProbeTest, public ::testing::WithParamInterface<Ending> {};

// The probe hears the end of a call that throws or that destroys its own object, and the other
// components still run.
TEST_P(FrameProbeEndingTest, LeaveFollowsEveryWatchedCall) {
  Log& log = calls();
  engine::Time::SetFixedDeltaTime(10.f);  // no fixed step
  auto* watched = GameObject::Create("w")->AddComponent<Phases>();
  watched->log = &log;
  GameObject::Create("other")->AddComponent<Phases>()->log = &log;
  Step();
  watched->throwInUpdate = GetParam().throws;
  watched->destroyInUpdate = GetParam().destroys;
  RecordingProbe probe(log);
  log.clear();
  Step();
  // The range of four entries built below needs at least that many.
  ASSERT_GE(log.size(), 4u);
  // Only the first four entries and the last are compared, because the middle differs by case: a
  // destroyed object has no LateUpdate left to log.
  EXPECT_EQ(Log(log.begin(), log.begin() + 4), (Log{"enter w", "w.Update", "leave w", "other.Update"}));
  EXPECT_EQ(log.back(), "other.LateUpdate");
  EXPECT_EQ(HasLog(engine::LogType::Exception, "thrown while watched"), GetParam().throws);
}

INSTANTIATE_TEST_SUITE_P(Endings, FrameProbeEndingTest,
                         ::testing::Values(Ending{"Returns", false, false}, Ending{"Throws", true, false},
                                           Ending{"DestroysItsObject", false, true}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
