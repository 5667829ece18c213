/*
 * Checks how AsyncSemaphore hands out slots to coroutines, both through WaitAsync with explicit
 * releases and through the scoped lock from LockAsync. The helper coroutines run inline up to
 * their first suspension, so a free slot is taken during the call itself, while a queued waiter
 * resumes only when the scheduler is ticked. A release therefore has two visible stages: the count
 * settles at once, and the waiter's progress shows after the next Tick.
 */
#include "platform/core/AsyncSemaphore.h"

#include <climits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

class SemaphoreTest : public ::testing::Test {
 protected:
  double now = 0;
  // The scheduler must exist before a coroutine suspends, as it runs the resumptions. Its clock
  // stays at 0 because nothing here waits for time to pass.
  TaskScheduler scheduler{[this] { return now; }, 2};
};

// Records the id on being granted a slot and never gives the slot back; the tests call Release
// themselves.
Task<void> TakeSlot(AsyncSemaphore* semaphore, int id, std::vector<int>* granted) {
  co_await semaphore->WaitAsync();
  granted->push_back(id);
}

TEST_F(SemaphoreTest, WaitersGetSlotsInTheOrderTheyAsked) {
  struct Case {
    const char* name;
    int initial;
    int waiters;
    std::vector<int> releases;                   // Release(n) per frame
    std::vector<std::vector<int>> grantedAfter;  // at the start, then after each release's Tick
    int countAtEnd;
  };
  // In the last row three waiters find no slot. Release(2) admits 0 and 1, then Release(4) admits
  // 2 and leaves 4 - 1 = 3 slots free.
  const Case cases[] = {
      {"one slot", 1, 4, {1, 1, 1}, {{0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3}}, 0},
      {"counting", 2, 6, {1, 3}, {{0, 1}, {0, 1, 2}, {0, 1, 2, 3, 4, 5}}, 0},
      {"none free, more released than waiting", 0, 3, {2, 4}, {{}, {0, 1}, {0, 1, 2}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AsyncSemaphore semaphore(c.initial);
    std::vector<int> granted;
    for (int id = 0; id < c.waiters; ++id) TakeSlot(&semaphore, id, &granted);
    // Checked before any Tick: the first waiters got their slots without suspending.
    EXPECT_EQ(granted, c.grantedAfter[0]);
    for (std::size_t i = 0; i < c.releases.size(); ++i) {
      semaphore.Release(c.releases[i]);
      scheduler.Tick();
      EXPECT_EQ(granted, c.grantedAfter[i + 1]) << "after release " << i;
    }
    EXPECT_EQ(semaphore.CurrentCount(), c.countAtEnd);
  }
}

TEST_F(SemaphoreTest, NewcomerDoesNotTakeASlotHandedToAWaiter) {
  AsyncSemaphore semaphore(1);
  std::vector<int> granted;
  TakeSlot(&semaphore, 0, &granted);
  TakeSlot(&semaphore, 1, &granted);
  semaphore.Release();  // handed to waiter 1, which resumes on the next drain
  // The count stays 0 because the slot passes straight to the waiter. If it went back to 1 first,
  // the newcomer below could take it.
  EXPECT_EQ(semaphore.CurrentCount(), 0);
  TakeSlot(&semaphore, 2, &granted);  // must queue behind it
  scheduler.Tick();
  EXPECT_EQ(granted, (std::vector<int>{0, 1}));
  semaphore.Release();
  scheduler.Tick();
  EXPECT_EQ(granted, (std::vector<int>{0, 1, 2}));
}

TEST_F(SemaphoreTest, BadCountsAreRejectedAndChangeNothing) {
  // The pairs are a negative initial count, an initial count above the maximum, and a maximum of
  // zero.
  for (auto [initial, max] : {std::pair{-1, 1}, {2, 1}, {0, 0}}) {
    SCOPED_TRACE(testing::Message() << initial << ", " << max);
    EXPECT_THROW(AsyncSemaphore(initial, max), std::invalid_argument);
  }
  AsyncSemaphore semaphore(1, 2);
  EXPECT_THROW(semaphore.Release(0), std::invalid_argument);
  // 1 + 2 would exceed the maximum of 2. The call is refused as a whole, with no partial release
  // up to the limit.
  EXPECT_THROW(semaphore.Release(2), std::logic_error);
  EXPECT_EQ(semaphore.CurrentCount(), 1);
  semaphore.Release();
  EXPECT_EQ(semaphore.CurrentCount(), 2);
  EXPECT_THROW(semaphore.Release(), std::logic_error);
  EXPECT_EQ(semaphore.CurrentCount(), 2);
}

// The lock is a local of the coroutine frame, so both a normal end and a throw release it. The
// name is taken by value because it is used again after the Yield, when the caller's argument is
// gone.
Task<void> Guarded(AsyncSemaphore* semaphore, std::string name, bool fail, std::vector<std::string>* log) {
  auto lock = co_await semaphore->LockAsync();
  log->push_back(name + " in");
  co_await Yield();
  if (fail) throw std::runtime_error(name + " failed");
  log->push_back(name + " out");
}

TEST_F(SemaphoreTest, LockIsReleasedAtScopeEndEvenWhenTheBodyThrows) {
  AsyncSemaphore semaphore(1);
  std::vector<std::string> log;
  Task<void> first = Guarded(&semaphore, "first", true, &log);
  Task<void> second = Guarded(&semaphore, "second", false, &log);
  EXPECT_EQ(log, (std::vector<std::string>{"first in"}));
  scheduler.Tick();  // first fails and releases; second gets in
  EXPECT_EQ(log, (std::vector<std::string>{"first in", "second in"}));
  EXPECT_THROW(first.Result(), std::runtime_error);
  scheduler.Tick();
  EXPECT_EQ(log, (std::vector<std::string>{"first in", "second in", "second out"}));
  EXPECT_TRUE(second.IsCompleted());
  EXPECT_EQ(semaphore.CurrentCount(), 1);

  // An unawaited LockAsync takes nothing.
  { auto unused = semaphore.LockAsync(); }
  EXPECT_EQ(semaphore.CurrentCount(), 1);
}

// The raw pointer is used only before the first suspension, so the frame does not touch it after
// the semaphore is destroyed.
Task<void> HoldLock(AsyncSemaphore* semaphore, Task<void> until) {
  auto lock = co_await semaphore->LockAsync();
  co_await until;
}

TEST_F(SemaphoreTest, LockHeldByAFrameOutlivingTheSemaphoreIsSafe) {
  TaskCompletionSource<void> never;
  {
    AsyncSemaphore semaphore(1);
    HoldLock(&semaphore, never.Task());
    HoldLock(&semaphore, never.Task());  // waits for the slot
    EXPECT_EQ(semaphore.CurrentCount(), 0);
  }
  // Destroying the holder's frame releases into the orphaned semaphore, handing the slot to
  // the other frame, which is destroyed as well.
  scheduler.Shutdown();
}

}  // namespace
}  // namespace engine
