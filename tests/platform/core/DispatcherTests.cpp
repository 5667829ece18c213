/*
 * Tests the two pieces that carry work between threads: ThreadSafeQueue, which hands over values,
 * and MainThreadDispatcher, which keeps posted functions until Drain runs them. The dispatcher
 * tests call Drain by hand, each call standing for one frame, and compare what ran and what was
 * logged. In them the test's own thread makes the dispatcher and counts as its main thread.
 * LogCapture collects the messages of one log type, so a refused drain or a throwing item can be
 * checked by its text.
 */
#include "platform/core/MainThreadDispatcher.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Debug.h"
#include "platform/core/ThreadSafeQueue.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

using testsupport::LogCapture;

TEST(ThreadSafeQueueTest, KeepsEachProducersOrderAcrossThreads) {
  constexpr int kProducers = 4;
  constexpr int kItems = 2000;
  ThreadSafeQueue<std::pair<int, int>> queue;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    // p is captured by value because the loop goes on changing it while the thread runs. The queue
    // can be captured by reference, since all threads are joined before it goes away.
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kItems; ++i) queue.Push({p, i});
    });
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(queue.Size(), static_cast<std::size_t>(kProducers * kItems));

  std::pair<int, int> first;
  // One item is taken with TryPop and the others with DrainTo, so both ways of emptying the queue
  // are covered.
  ASSERT_TRUE(queue.TryPop(first));
  std::vector<std::pair<int, int>> rest;
  queue.DrainTo(rest);
  EXPECT_TRUE(queue.Empty());
  EXPECT_FALSE(queue.TryPop(first));

  // The item popped first is the oldest, so putting it in front restores the queue's order.
  rest.insert(rest.begin(), first);
  std::vector<int> next(kProducers, 0);
  for (auto [producer, item] : rest) {
    // next holds the number due from each producer. Producers may interleave freely: (0,0), (1,0),
    // (0,1) passes, but (0,1) ahead of (0,0) fails.
    ASSERT_EQ(item, next[producer]) << "producer " << producer << " out of order";
    ++next[producer];
  }
  EXPECT_EQ(next, std::vector<int>(kProducers, kItems));
}

TEST(MainThreadDispatcherTest, DrainRunsWhatItemsPostButDefersNextFrameItems) {
  MainThreadDispatcher dispatcher;
  std::vector<std::string> ran;
  dispatcher.Post([&] {
    ran.push_back("a");
    // Posted while the drain is running, this item joins the end of the queue. It therefore runs
    // in the same drain but after "b", while the next-frame item waits for the second one.
    dispatcher.Post([&] { ran.push_back("a.posted"); });
    dispatcher.PostNextFrame([&] { ran.push_back("a.next-frame"); });
  });
  dispatcher.Post([&] { ran.push_back("b"); });

  dispatcher.Drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "a.posted"}));
  dispatcher.Drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "a.posted", "a.next-frame"}));
}

TEST(MainThreadDispatcherTest, ThrowingItemIsLoggedAndTheDrainGoesOn) {
  MainThreadDispatcher dispatcher;
  LogCapture exceptions(LogType::Exception);
  int ran = 0;
  dispatcher.Post([] { throw std::runtime_error("bad packet"); });
  // Not a std::exception, so there is no type or text to log and the message is "unknown
  // exception".
  dispatcher.Post([] { throw 42; });
  dispatcher.Post([&] { ++ran; });
  dispatcher.Drain();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(exceptions.messages(), (std::vector<std::string>{"std::runtime_error: bad packet", "unknown exception"}));
}

TEST(MainThreadDispatcherTest, ItemsFromOtherThreadsRunOnTheMainThread) {
  MainThreadDispatcher dispatcher;
  // Atomic because four threads add to it. onMain can be a plain int, as it changes only inside
  // items, and those run on the one thread that drains.
  std::atomic<int> offMain{0};
  int onMain = 0;
  std::vector<std::thread> posters;
  for (int p = 0; p < 4; ++p) {
    posters.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        if (!dispatcher.IsMainThread()) ++offMain;
        dispatcher.Post([&] {
          if (dispatcher.IsMainThread()) ++onMain;
        });
      }
    });
  }
  // All threads must have finished before the drain, or some of the 400 items might not be queued
  // yet.
  for (auto& t : posters) t.join();
  dispatcher.Drain();
  EXPECT_EQ(offMain.load(), 400);
  EXPECT_EQ(onMain, 400);
}

TEST(MainThreadDispatcherTest, SelfRepostingItemCannotHangADrain) {
  // Sets the limit of items in one drain to 10.
  MainThreadDispatcher dispatcher(10);
  LogCapture errors(LogType::Error);
  int runs = 0;
  // The function posts itself again on each run, so without a limit the queue would never be empty
  // and Drain would not return.
  std::function<void()> again = [&] {
    ++runs;
    dispatcher.Post(again);
  };
  dispatcher.Post(again);
  dispatcher.Drain();
  EXPECT_EQ(runs, 10);
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_NE(errors.messages()[0].find("ran 10 items in one drain"), std::string::npos);
  dispatcher.Drain();  // the rest goes on next frame
  EXPECT_EQ(runs, 20);
  // One item is still waiting after 20 runs. Closing drops it while the function and the counter
  // it refers to still exist.
  dispatcher.Close();
}

TEST(MainThreadDispatcherTest, MisplacedDrainsAreLoggedAndRunNothing) {
  MainThreadDispatcher dispatcher;
  LogCapture errors(LogType::Error);
  int ran = 0;
  dispatcher.Post([&] {
    ++ran;
    // Must be logged and return at once; if it ran anything, the item could be entered again
    // before it had finished.
    dispatcher.Drain();  // from inside a drain
  });
  std::thread other([&] { dispatcher.Drain(); });
  // Joining here fixes the order of the two log messages: the one from the other thread comes
  // first. The item stays queued, so ran is still 0.
  other.join();
  EXPECT_EQ(ran, 0);
  dispatcher.Drain();
  EXPECT_EQ(ran, 1);
  auto messages = errors.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("off the main thread"), std::string::npos);
  EXPECT_NE(messages[1].find("from an item it is running"), std::string::npos);
}

TEST(MainThreadDispatcherTest, CloseDropsQueuedItemsUnrunAndRefusesNewOnes) {
  MainThreadDispatcher dispatcher;
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  bool ran = false;
  dispatcher.Post([&ran, captured] { ran = true; });
  dispatcher.PostNextFrame([&ran, captured] { ran = true; });
  // From here on only the two queued closures keep the int alive, so watch expires only if Close
  // destroys both of them, the next-frame one included.
  captured.reset();

  dispatcher.Close();
  EXPECT_TRUE(watch.expired()) << "dropped items are destroyed at once";
  EXPECT_FALSE(dispatcher.Post([&ran] { ran = true; }));
  EXPECT_FALSE(dispatcher.PostNextFrame([&ran] { ran = true; }));
  // Draining a closed dispatcher is allowed and finds nothing to run.
  dispatcher.Drain();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace engine
