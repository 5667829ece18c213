/*
 * Runs coroutine routines frame by frame and checks when they resume, what stops them and how they
 * end. A test starts a routine on a component of a new game object, advances time with Step or
 * StepFrames, then reads a counter or the calls() log. The coroutines write through raw pointers
 * to those counters, flags and logs, which must therefore outlive every resume. A routine count of
 * zero at the end shows that finished and stopped routines were dropped.
 */
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "tests/support/EngineFixture.h"

using engine::GameObject;
using engine::Routine;
using Log = std::vector<std::string>;

namespace {

class RoutineTest : public testsupport::EngineTest {
 protected:
  // Makes a new game object for each call, so deactivating one owner's object leaves the others
  // running.
  engine::Component* NewOwner(const char* name = "owner") {
    return GameObject::Create(name)->AddComponent<engine::Component>();
  }
};

// Counts before it waits, so the total is one ahead of the resumes: 1 after the start, 4 after
// three frames. It has no end of its own and runs until something stops it.
Routine Counter(int* ticks) {
  while (true) {
    ++*ticks;
    co_await engine::NextFrame{};
  }
}

TEST_F(RoutineTest, RunsAtOnceUpToItsFirstWaitThenOncePerFrame) {
  int ticks = 0;
  NewOwner()->StartRoutine(Counter(&ticks));
  EXPECT_EQ(ticks, 1);
  StepFrames(3);
  EXPECT_EQ(ticks, 4);
}

TEST_F(RoutineTest, StopsWhenItsObjectIsDeactivatedOrDestroyed) {
  struct Case {
    const char* name;
    void (*end)(GameObject*);
    bool reactivate;
    int lastTicks;  // a destroy at the end of the frame lets that frame's resume happen
  };
  const Case cases[] = {
      {"deactivate", [](GameObject* go) { go->SetActive(false); }, true, 0},
      {"deactivate parent", [](GameObject* go) { go->transform()->parent()->gameObject()->SetActive(false); }, false,
       0},
      {"destroy", [](GameObject* go) { engine::Destroy(go); }, false, 1},
      {"destroy immediate", [](GameObject* go) { engine::DestroyImmediate(go); }, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ticks = 0;
    GameObject* parent = GameObject::Create("parent");
    GameObject* go = GameObject::Create(c.name, parent->transform());
    go->AddComponent<engine::Component>()->StartRoutine(Counter(&ticks));
    Step();
    c.end(go);
    // The start and one Step have made ticks 2. An end-of-frame destroy allows one more resume, so
    // 3 is expected there and 2 in the other cases.
    int before = ticks + c.lastTicks;
    StepFrames(3);
    EXPECT_EQ(ticks, before);
    if (c.reactivate) {
      // Routines do not come back with the object.
      go->SetActive(true);
      StepFrames(2);
      EXPECT_EQ(ticks, before);
    }
  }
  EXPECT_EQ(engine().routines().count(), 0u);
}

TEST_F(RoutineTest, DisablingTheComponentDoesNotStopItsRoutines) {
  int ticks = 0;
  engine::Component* owner = NewOwner();
  owner->StartRoutine(Counter(&ticks));
  // One tick at the start and one for each of the two frames still add up to 3.
  owner->SetEnabled(false);
  StepFrames(2);
  EXPECT_EQ(ticks, 3);
}

TEST_F(RoutineTest, RefusedOnAnInactiveObject) {
  int ticks = 0;
  engine::Component* owner = NewOwner();
  owner->gameObject()->SetActive(false);
  // A refused start returns a handle that tests false, and the body isn't entered even as far as
  // its first wait.
  EXPECT_FALSE(owner->StartRoutine(Counter(&ticks)));
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "inactive"));
}

// The sign of `scaled` picks the wait: zero or more waits in scaled time, a negative value waits
// `real` seconds in real time.
Routine Waiter(Log* log, float scaled, float real) {
  if (scaled >= 0) {
    co_await engine::WaitForSeconds{scaled};
    log->push_back("scaled");
  } else {
    co_await engine::WaitForSecondsRealtime{real};
    log->push_back("real");
  }
}

TEST_F(RoutineTest, ScaledWaitsStandStillAtTimeScaleZeroRealTimeWaitsDoNot) {
  Log& log = calls();
  engine::Component* owner = NewOwner();
  owner->StartRoutine(Waiter(&log, 0.5f, 0));
  owner->StartRoutine(Waiter(&log, -1, 0.5f));
  engine::Time::SetTimeScale(0.f);
  // Ten frames of 0.1 s pass the 0.5 s real-time wait, while the scaled wait has made no progress.
  StepFrames(10, 0.1f);
  EXPECT_EQ(log, (Log{"real"}));
  engine::Time::SetTimeScale(1.f);
  // Four frames give the scaled wait 0.4 s of its 0.5 s; the fifth completes it.
  StepFrames(4, 0.1f);
  EXPECT_EQ(log, (Log{"real"}));
  Step(0.1f);
  EXPECT_EQ(log, (Log{"real", "scaled"}));
}

Routine Inner(Log* log) {
  log->push_back("inner start");
  co_await engine::NextFrame{};
  log->push_back("inner end");
}

// Awaiting Inner runs it at once up to its own wait. When Inner ends, Outer goes on in the same
// frame, so one Step logs both "inner end" and "after inner".
Routine Outer(Log* log, bool* flag) {
  log->push_back("outer start");
  co_await Inner(log);
  log->push_back("after inner");
  // The predicate captures the pointer, not the value, so it sees the test change the flag between
  // frames.
  co_await engine::WaitUntil{[flag] { return *flag; }};
  log->push_back("flag seen");
  co_await engine::WaitWhile{[flag] { return *flag; }};
  log->push_back("flag cleared");
}

TEST_F(RoutineTest, NestedRoutinesAndConditionWaitsResumeInOrder) {
  Log& log = calls();
  bool flag = false;
  NewOwner()->StartRoutine(Outer(&log, &flag));
  EXPECT_EQ(log, (Log{"outer start", "inner start"}));
  Step();
  EXPECT_EQ(log, (Log{"outer start", "inner start", "inner end", "after inner"}));
  StepFrames(3);
  EXPECT_EQ(log.size(), 4u);
  flag = true;
  Step();
  EXPECT_EQ(log.back(), "flag seen");
  flag = false;
  Step();
  EXPECT_EQ(log.back(), "flag cleared");
  EXPECT_EQ(engine().routines().count(), 0u);
}

TEST_F(RoutineTest, StopRoutineStopsOnlyThatOne) {
  int a = 0, b = 0;
  engine::Component* owner = NewOwner();
  auto handleA = owner->StartRoutine(Counter(&a));
  owner->StartRoutine(Counter(&b));
  owner->StopRoutine(handleA);
  StepFrames(2);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  owner->StopAllRoutines();
  Step();
  EXPECT_EQ(b, 3);
}

// Deactivating its own object doesn't cut the body short: it runs on to the co_await and is never
// resumed from there.
Routine SelfDeactivating(engine::Component* owner, Log* log) {
  log->push_back("before");
  owner->gameObject()->SetActive(false);
  log->push_back("still runs to its wait");
  co_await engine::NextFrame{};
  log->push_back("never");
}

// Throws after a wait, so the exception arises while a frame resumes the routine and not inside
// StartRoutine.
Routine Throwing(Log* log) {
  co_await engine::NextFrame{};
  log->push_back("about to throw");
  throw std::runtime_error("routine failed");
}

TEST_F(RoutineTest, AStoppedOrFailingRoutineEndsCleanly) {
  Log& log = calls();
  engine::Component* owner = NewOwner();
  owner->StartRoutine(SelfDeactivating(owner, &log));
  // Needs an owner of its own, since the first one's object is inactive by now and would refuse
  // the start.
  NewOwner("other")->StartRoutine(Throwing(&log));
  StepFrames(3);
  EXPECT_EQ(log, (Log{"before", "still runs to its wait", "about to throw"}));
  EXPECT_TRUE(HasLog(engine::LogType::Exception, "routine failed"));
  EXPECT_EQ(engine().routines().count(), 0u);
}

// Counts after the wait, unlike Counter, so starting it adds nothing and the total equals the
// fixed steps taken.
Routine FixedCounter(int* steps) {
  while (true) {
    co_await engine::WaitForFixedUpdate{};
    ++*steps;
  }
}

TEST_F(RoutineTest, FixedStepWaitsResumeOncePerFixedStep) {
  engine::Time::SetFixedDeltaTime(0.1f);
  int steps = 0;
  NewOwner()->StartRoutine(FixedCounter(&steps));
  Step(0.3f);  // three fixed steps in one frame
  EXPECT_EQ(steps, 3);
  Step(0.1f);
  EXPECT_EQ(steps, 4);
}

}  // namespace
