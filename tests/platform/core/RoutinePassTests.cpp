// The order in which one pass resumes routines, and what a routine may do to others mid-pass.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "tests/support/EngineFixture.h"

using engine::GameObject;
using engine::Routine;
using Log = std::vector<std::string>;

namespace {

// Logs its name each time it resumes, then runs `act`; ends when `act` says so.
Routine Ticker(Log* log, std::string name, std::function<bool()> act) {
  while (true) {
    co_await engine::NextFrame{};
    log->push_back(name);
    if (act && !act()) co_return;
  }
}

Routine FixedTicker(Log* log, std::string name) {
  while (true) {
    co_await engine::WaitForFixedUpdate{};
    log->push_back(name);
  }
}

class RoutinePassTest : public testsupport::EngineTest {
 public:
  engine::Component* NewOwner(const std::string& name) {
    engine::Component* owner = GameObject::Create(name)->AddComponent<engine::Component>();
    owners[name] = owner;
    return owner;
  }
  void StartTicker(const std::string& name, std::function<bool()> act = nullptr) {
    handles[name] = NewOwner(name)->StartRoutine(Ticker(&calls(), name, std::move(act)));
  }
  void Stop(const std::string& name) { owners.at(name)->StopRoutine(handles.at(name)); }
  // The names logged by the next frame.
  Log NextFrameLog() {
    calls().clear();
    Step();
    return calls();
  }

  std::map<std::string, engine::Component*> owners;
  std::map<std::string, engine::RoutineHandle> handles;
};

// Routines A, B, C and D start in that order; in the first frame B does `action` once.
struct MidPassCase {
  const char* name;
  bool (*action)(RoutinePassTest& test);  // false ends B
  Log firstFrame;
  Log secondFrame;
};

class RoutineMidPassTest : public RoutinePassTest, public ::testing::WithParamInterface<MidPassCase> {};

const MidPassCase kMidPassCases[] = {
    {"nothing", [](RoutinePassTest&) { return true; }, {"A", "B", "C", "D"}, {"A", "B", "C", "D"}},
    {"stops_a_later_one",
     [](RoutinePassTest& t) {
       t.Stop("C");
       return true;
     },
     {"A", "B", "D"},
     {"A", "B", "D"}},
    {"stops_an_earlier_one",
     [](RoutinePassTest& t) {
       t.Stop("A");
       return true;
     },
     {"A", "B", "C", "D"},
     {"B", "C", "D"}},
    {"stops_itself",
     [](RoutinePassTest& t) {
       t.Stop("B");
       return true;
     },
     {"A", "B", "C", "D"},
     {"A", "C", "D"}},
    {"finishes", [](RoutinePassTest&) { return false; }, {"A", "B", "C", "D"}, {"A", "C", "D"}},
    {"destroys_a_later_ones_object",
     [](RoutinePassTest& t) {
       engine::DestroyImmediate(t.owners.at("D")->gameObject());
       return true;
     },
     {"A", "B", "C"},
     {"A", "B", "C"}},
    {"starts_one_that_runs_from_the_next_frame_after_the_others",
     [](RoutinePassTest& t) {
       t.StartTicker("E");
       return true;
     },
     {"A", "B", "C", "D"},
     {"A", "B", "C", "D", "E"}},
};

TEST_P(RoutineMidPassTest, LaterFramesKeepTheStartOrder) {
  const MidPassCase& c = GetParam();
  bool acted = false;
  StartTicker("A");
  StartTicker("B", [this, &acted, &c] {
    if (acted) return true;
    acted = true;
    return c.action(*this);
  });
  StartTicker("C");
  StartTicker("D");
  EXPECT_EQ(NextFrameLog(), c.firstFrame);
  EXPECT_EQ(NextFrameLog(), c.secondFrame);
  EXPECT_EQ(NextFrameLog(), c.secondFrame);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoutineMidPassTest, ::testing::ValuesIn(kMidPassCases),
                         [](const auto& info) { return std::string(info.param.name); });

Routine Logged(Log* log, std::string name, float seconds, bool* flag) {
  co_await engine::WaitForSeconds{seconds};
  log->push_back(name + " seconds");
  co_await engine::WaitUntil{[flag] { return *flag; }};
  log->push_back(name + " until");
  co_await engine::NextFrame{};
  log->push_back(name + " frame");
}

TEST_F(RoutinePassTest, WaitsOfDifferentKindsThatEndTogetherResumeInStartOrder) {
  bool flag = false;
  // Later starters wait less, so they become ready first; the pass still follows the start order.
  NewOwner("a")->StartRoutine(Logged(&calls(), "a", 0.25f, &flag));
  NewOwner("b")->StartRoutine(Logged(&calls(), "b", 0.15f, &flag));
  NewOwner("c")->StartRoutine(Logged(&calls(), "c", 0.05f, &flag));
  StepFrames(2, 0.1f);
  EXPECT_EQ(calls(), (Log{"c seconds", "b seconds"}));
  calls().clear();
  Step(0.1f);
  EXPECT_EQ(calls(), (Log{"a seconds"}));
  calls().clear();
  flag = true;
  Step(0.1f);
  EXPECT_EQ(calls(), (Log{"a until", "b until", "c until"}));
  calls().clear();
  Step(0.1f);
  EXPECT_EQ(calls(), (Log{"a frame", "b frame", "c frame"}));
  EXPECT_EQ(engine().routines().count(), 0u);
}

// A fixed-step waiter started between frame waiters; one frame holds three fixed steps.
Routine FixedThenFrame(Log* log, engine::Component* owner) {
  co_await engine::WaitForFixedUpdate{};
  log->push_back("F fixed");
  // Started in the fixed pass, so first resumed by the next fixed step.
  owner->StartRoutine(FixedTicker(log, "G"));
  co_await engine::NextFrame{};
  log->push_back("F frame");
  co_await engine::WaitForFixedUpdate{};
  log->push_back("F fixed again");
}

TEST_F(RoutinePassTest, FixedStepWaitersResumeOnlyInTheFixedStepAndInStartOrder) {
  engine::Time::SetFixedDeltaTime(0.1f);
  NewOwner("H")->StartRoutine(FixedTicker(&calls(), "H"));
  StartTicker("A");
  engine::Component* f = NewOwner("F");
  f->StartRoutine(FixedThenFrame(&calls(), f));
  StartTicker("B");
  NewOwner("I")->StartRoutine(FixedTicker(&calls(), "I"));
  Step(0.3f);
  // F's frame wait began in this frame's fixed step: it is checked from the next frame on.
  EXPECT_EQ(calls(), (Log{"H", "F fixed", "I", "H", "I", "G", "H", "I", "G", "A", "B"}));
  calls().clear();
  Step(0.1f);
  EXPECT_EQ(calls(), (Log{"H", "I", "G", "A", "F frame", "B"}));
  calls().clear();
  Step(0.1f);
  EXPECT_EQ(calls(), (Log{"H", "F fixed again", "I", "G", "A", "B"}));
  calls().clear();
  // No fixed step in this frame: the fixed waiters stay put.
  Step(0.05f);
  EXPECT_EQ(calls(), (Log{"A", "B"}));
}

Routine Asking(Log* log, std::string name, std::function<bool()> predicate) {
  // Named: GCC 12 destroys a temporary with a non-trivial capture in a co_await operand twice.
  engine::WaitUntil wait{std::move(predicate)};
  co_await std::move(wait);
  log->push_back(name);
}

TEST_F(RoutinePassTest, APredicateMayStopItsOwnRoutineOrALaterOne) {
  StartTicker("A");
  engine::Component* asker = NewOwner("asker");
  engine::RoutineHandle self;
  int asked = 0;
  // The captures must outlive the call that stops the routine holding them.
  auto big = std::make_shared<std::string>("kept alive by the predicate");
  self = asker->StartRoutine(Asking(&calls(), "own", [&, big] {
    ++asked;
    asker->StopRoutine(self);
    return big->size() > 0;
  }));
  asker->StartRoutine(Asking(&calls(), "stopper", [this] {
    Stop("B");
    return false;
  }));
  StartTicker("B");
  EXPECT_EQ(NextFrameLog(), (Log{"A"}));
  EXPECT_EQ(NextFrameLog(), (Log{"A"}));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(engine().routines().count(), 2u);  // A and the stopper
}

TEST_F(RoutinePassTest, OrderAndHandlesHoldAfterManyRoutinesEnd) {
  engine::Time::SetFixedDeltaTime(0.1f);
  const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
  for (const auto& name : names) StartTicker(name);
  NewOwner("fixed")->StartRoutine(FixedTicker(&calls(), "fixed"));
  for (const auto& name : {"a", "c", "d", "f", "g", "i", "k"}) Stop(name);
  Log expected = {"b", "e", "h", "j", "l"};
  for (int frame = 0; frame < 3; ++frame) {
    calls().clear();
    Step(0.1f);
    Log frameLog = {"fixed"};
    frameLog.insert(frameLog.end(), expected.begin(), expected.end());
    EXPECT_EQ(calls(), frameLog) << "frame " << frame;
  }
  // Handles and owners still find their routines after the list was swept.
  Stop("h");
  engine::DestroyImmediate(owners.at("b")->gameObject());
  StartTicker("m");
  EXPECT_EQ(NextFrameLog(), (Log{"e", "j", "l", "m"}));
  Stop("e");
  EXPECT_EQ(NextFrameLog(), (Log{"j", "l", "m"}));
  EXPECT_EQ(engine().routines().count(), 4u);
}

}  // namespace
