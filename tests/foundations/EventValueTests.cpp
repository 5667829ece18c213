/*
 * Checks a value that tells its listeners about each assignment. A listener is registered together
 * with an owner component and is run at once with the current value; after that, SetValue or
 * Invoke walks the table and calls those whose owner is still alive. Callbacks of destroyed owners
 * stay stored until a walk runs to its end. The fixture records the calls as pairs of label and
 * value, and because registering already adds one, tests usually clear the record before the step
 * they examine.
 */
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/EventValue.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace {

using Calls = std::vector<std::pair<std::string, int>>;

class EventValueTest : public testsupport::EngineTest {
 public:
  // A value keeps one listener per owner, so each listener in a test needs a component of its own,
  // made here on a new object.
  engine::Component* NewOwner(const std::string& name) {
    return engine::GameObject::Create(name)->AddComponent<engine::Component>();
  }
  // Registers a listener that records (label, value) into calls().
  void Listen(EventValue<int>& value, engine::Component* owner, std::string label) {
    // The callback keeps a pointer to the fixture, which outlives the values declared inside a
    // test body.
    value.AddListenerAndRun(owner, [this, label = std::move(label)](const int& v) { _calls.emplace_back(label, v); });
  }
  Calls& calls() { return _calls; }

 private:
  Calls _calls;
};

TEST_F(EventValueTest, NewListenerHearsTheCurrentValueAtOnce) {
  EventValue<int> fresh;
  Listen(fresh, NewOwner("a"), "a");
  // Nothing was assigned, so the listener hears the 0 of a value-initialised int.
  EXPECT_EQ(calls(), (Calls{{"a", 0}}));

  EventValue<int> assigned;
  assigned.SetValue(7);
  calls().clear();
  Listen(assigned, NewOwner("b"), "b");
  EXPECT_EQ(calls(), (Calls{{"b", 7}}));
}

TEST_F(EventValueTest, EveryAssignmentNotifiesEvenWithAnEqualValue) {
  EventValue<int> value;
  Listen(value, NewOwner("a"), "a");
  Listen(value, NewOwner("b"), "b");
  calls().clear();

  value.SetValue(5);
  value.SetValue(5);

  EXPECT_EQ(value.Value(), 5);
  // Two listeners times two assignments make four calls; equal values are not filtered out.
  ASSERT_EQ(calls().size(), 4u);
  for (const auto& [label, v] : calls()) EXPECT_EQ(v, 5) << label;
  EXPECT_EQ(std::count_if(calls().begin(), calls().end(), [](auto& c) { return c.first == "a"; }), 2);
  EXPECT_EQ(std::count_if(calls().begin(), calls().end(), [](auto& c) { return c.first == "b"; }), 2);
}

TEST_F(EventValueTest, DestroyedOwnerIsSkippedAndItsCallbackReleased) {
  struct Case {
    const char* name;
    void (*destroy)(engine::Component*);
    // Destroy takes effect only at the end of the frame, so that case needs a step before the
    // owner counts as gone.
    bool stepFrame;
  };
  const Case cases[] = {
      {"destroy immediate", [](engine::Component* c) { engine::DestroyImmediate(c->gameObject()); }, false},
      {"destroy at end of frame", [](engine::Component* c) { engine::Destroy(c->gameObject()); }, true},
      {"component only", [](engine::Component* c) { engine::DestroyImmediate(c); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls().clear();
    EventValue<int> value;
    engine::Component* doomed = NewOwner("doomed");
    // The token lives as long as the stored callback does.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    value.AddListenerAndRun(doomed, [this, token](const int& v) { calls().emplace_back("doomed", v); });
    // Dropping the test's own reference leaves the copy in the stored callback as the only one, so
    // the weak pointer expires exactly when that callback is released.
    token.reset();
    Listen(value, NewOwner("kept"), "kept");
    calls().clear();

    c.destroy(doomed);
    if (c.stepFrame) Step();
    // Destroying the owner does not touch the table; the callback is held until the next SetValue
    // walks past it.
    EXPECT_FALSE(watch.expired());
    value.SetValue(3);
    EXPECT_EQ(calls(), (Calls{{"kept", 3}}));
    EXPECT_TRUE(watch.expired()) << "the dead listener stays in the table";

    calls().clear();
    Listen(value, NewOwner("late"), "late");
    value.SetValue(4);
    // "late" hears the current 3 on joining, then the 4 reaches both listeners in the order they
    // were registered.
    EXPECT_EQ(calls(), (Calls{{"late", 3}, {"kept", 4}, {"late", 4}}));
  }
}

// An owner that already has a listener keeps its first one. The second callback still runs once
// with the current value, but it is logged as an error and not stored.
TEST_F(EventValueTest, SecondListenerOfAnOwnerRunsOnceLogsAndIsNotKept) {
  EventValue<int> value;
  engine::Component* owner = NewOwner("owner");
  Listen(value, owner, "first");
  Listen(value, owner, "second");
  EXPECT_EQ(calls(), (Calls{{"first", 0}, {"second", 0}}));

  int lines = 0;
  for (const auto& entry : logs().entries()) {
    if (entry.type == engine::LogType::Error &&
        entry.message == "EventValue already contains event from current owner") {
      ++lines;
      // The log entry carries the owner as its context, so the message can be traced to the
      // component that registered twice.
      EXPECT_EQ(entry.context, owner);
    }
  }
  EXPECT_EQ(lines, 1);

  calls().clear();
  value.SetValue(2);
  EXPECT_EQ(calls(), (Calls{{"first", 2}}));
}

// Without an owner the callback runs once with the current value and is then forgotten, as nothing
// could end its life. Without a callback there is nothing to run. Both cases log an error.
TEST_F(EventValueTest, ListenerWithoutOwnerOrCallbackIsRefusedClearly) {
  EventValue<int> value;
  value.SetValue(9);
  Listen(value, nullptr, "orphan");
  EXPECT_EQ(calls(), (Calls{{"orphan", 9}}));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "needs an owner"));

  value.AddListenerAndRun(NewOwner("empty"), EventValue<int>::Callback{});
  EXPECT_TRUE(HasLog(engine::LogType::Error, "without a callback"));

  calls().clear();
  value.SetValue(10);
  EXPECT_TRUE(calls().empty());
}

TEST_F(EventValueTest, ChangesInPlaceNotifyOnlyOnInvoke) {
  EventValue<std::vector<int>> list;
  std::vector<std::vector<int>> seen;
  // The listener stores copies, so a later change to the list cannot alter what was already
  // recorded.
  list.AddListenerAndRun(NewOwner("view"), [&](const std::vector<int>& v) { seen.push_back(v); });
  ASSERT_EQ(seen.size(), 1u);

  // MutableValue gives access to the stored list without telling anyone, so several changes can
  // share the single notification sent by Invoke.
  list.MutableValue().push_back(3);
  list.MutableValue().push_back(4);
  EXPECT_EQ(seen.size(), 1u);

  list.Invoke();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.back(), (std::vector<int>{3, 4}));
}

// A callback may add listeners to the value, or assign it again, while that value is notifying.
// New entries must not be called by the walk that is already running, and a nested assignment must
// leave the outer walk able to go on.
TEST_F(EventValueTest, CallbacksMayRegisterOrAssignDuringTheWalk) {
  EventValue<int> value;
  // First in the table: dropping it from inside a walk would shift everyone after it.
  engine::Component* early = NewOwner("early");
  Listen(value, early, "early");
  // Registering from inside the walk grows the table under it; enough entries to reallocate.
  // The callback is kept small on purpose, so that a table holding callbacks by value would
  // move the running one.
  struct Registrar {
    EventValueTest* test;
    EventValue<int>* value;
    bool joined;
  } registrar{this, &value, false};
  value.AddListenerAndRun(NewOwner("registrar"), [r = &registrar](const int& v) {
    // Registration runs this with 0, which is ignored. The flag keeps a later assignment of 1 from
    // adding the whole group again.
    if (v != 1 || r->joined) return;
    r->joined = true;
    r->test->Listen(*r->value, r->test->NewOwner("joiner"), "joiner");
    for (int i = 0; i < 16; ++i) r->test->Listen(*r->value, r->test->NewOwner("extra"), "extra");
  });
  // Clamps from inside the walk: a nested walk.
  value.AddListenerAndRun(NewOwner("clamp"), [&](const int& v) {
    // The nesting ends by itself: the inner walk calls this again with 10, which is not above 10.
    if (v > 10) value.SetValue(10);
  });
  Listen(value, NewOwner("tail"), "tail");
  calls().clear();

  value.SetValue(1);
  // The joiner heard the value once on joining, not again in the same walk.
  EXPECT_EQ(std::count(calls().begin(), calls().end(), std::pair<std::string, int>{"joiner", 1}), 1);
  EXPECT_EQ(std::count(calls().begin(), calls().end(), std::pair<std::string, int>{"tail", 1}), 1);
  // One call for each of the 16 extras, made on joining; if the running walk also reached the new
  // entries, there would be 32.
  EXPECT_EQ(std::count(calls().begin(), calls().end(), std::pair<std::string, int>{"extra", 1}), 16);

  // The first entry is now dead, so both the outer and the nested walk below have to pass over it
  // without shifting the entries behind it.
  engine::DestroyImmediate(early);
  calls().clear();
  value.SetValue(50);
  EXPECT_EQ(value.Value(), 10);
  // The nested walk told everyone 10; the outer walk then went on with the current value.
  EXPECT_EQ(std::count(calls().begin(), calls().end(), std::pair<std::string, int>{"tail", 10}), 2);
  EXPECT_EQ(std::count(calls().begin(), calls().end(), std::pair<std::string, int>{"joiner", 10}), 2);
  // Assigning 50 makes the clamp assign 10 from inside the walk. The nested walk calls all 16
  // extras with 10, and the outer one then calls them again with 10, which makes 32; no listener
  // after the clamp sees 50.
  EXPECT_EQ(std::count(calls().begin(), calls().end(), std::pair<std::string, int>{"extra", 10}), 32);
  EXPECT_EQ(std::count_if(calls().begin(), calls().end(), [](auto& c) { return c.first == "early"; }), 0);
}

TEST_F(EventValueTest, ThrowingCallbackStopsTheWalkAndKeepsTheTable) {
  EventValue<int> value;
  engine::Component* doomed = NewOwner("doomed");
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  value.AddListenerAndRun(doomed, [token](const int&) {});
  token.reset();
  // It throws only on 1, so registering it, which runs it with 0, succeeds.
  value.AddListenerAndRun(NewOwner("thrower"), [](const int& v) {
    if (v == 1) throw std::runtime_error("listener failed");
  });
  Listen(value, NewOwner("after"), "after");
  // The dead entry stands before the thrower, so the failing walk has already passed it when the
  // exception comes.
  engine::DestroyImmediate(doomed);
  calls().clear();

  EXPECT_THROW(value.SetValue(1), std::runtime_error);
  // The value is assigned before the listeners are called, so it stays changed although the
  // exception reached the caller.
  EXPECT_EQ(value.Value(), 1);
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(watch.expired()) << "dead listeners are only dropped by a walk that finishes";

  // A value that does not throw lets the walk finish, which reaches the last listener and releases
  // the dead callback.
  value.SetValue(2);
  EXPECT_EQ(calls(), (Calls{{"after", 2}}));
  EXPECT_TRUE(watch.expired());
}

}  // namespace
