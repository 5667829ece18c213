/*
 * Drives the engine a frame at a time on a manual clock and checks what one frame does: the order
 * of its stages, the scaled, unscaled and capped clocks, the catching up of fixed steps, and the
 * ways the loop ends. Components push strings into a shared log, so a whole frame is checked by
 * one comparison. The last tests bring in worker threads, where the number of frames is not fixed
 * and the waits are bounded by a deadline or a condition.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "tests/support/Deadline.h"
#include "tests/support/EngineFixture.h"

using engine::GameObject;
using engine::Time;
using Log = std::vector<std::string>;

namespace {

class EngineLoopTest : public testsupport::EngineTest {};

// Logs each stage of the frame it takes part in.
struct Stages : engine::Component {
  Log* log = nullptr;
  bool armed = false;
  void FixedUpdate() override { log->push_back("FixedUpdate"); }
  void Update() override {
    log->push_back("Update");
    // The requests below are made on the first frame only, so the second frame's log shows just
    // what was put off until then.
    if (armed) return;
    armed = true;
    StartRoutine(Later(log));
    engine::TaskScheduler::Current().dispatcher().Post([l = log] { l->push_back("main-thread queue"); });
    // The object is made and condemned in the same Update, yet "destroyed" is logged after
    // LateUpdate, because Destroy waits for the end of the frame.
    engine::Destroy(GameObject::Create("doomed")->AddComponent<Doomed>(log)->gameObject());
  }
  void LateUpdate() override { log->push_back("LateUpdate"); }

  // Static, with the log passed by value, so the resumed routine touches nothing of the component
  // that started it.
  static engine::Routine Later(Log* log) {
    co_await engine::NextFrame{};
    log->push_back("routine");
  }
  struct Doomed : engine::Component {
    explicit Doomed(Log* l = nullptr) : log(l) {}
    Log* log;
    void OnDestroy() override { log->push_back("destroyed"); }
  };
};

TEST_F(EngineLoopTest, OneFrameRunsItsStagesInTheDocumentedOrder) {
  Log& log = calls();
  // Equal to the step below, so each frame owes exactly one fixed step.
  Time::SetFixedDeltaTime(0.01f);
  // The stages use the log without a null check, so it has to be set before the first frame.
  GameObject::Create("stages")->AddComponent<Stages>()->log = &log;
  Step(0.01f);
  EXPECT_EQ(log, (Log{"FixedUpdate", "Update", "main-thread queue", "LateUpdate", "destroyed"}));
  log.clear();
  Step(0.01f);
  EXPECT_EQ(log, (Log{"FixedUpdate", "Update", "routine", "LateUpdate"}));
}

TEST_F(EngineLoopTest, TimeAdvancesScaledUnscaledAndCapped) {
  Time::SetMaximumDeltaTime(0.25f);
  Step(0.1f);
  EXPECT_EQ(Time::frameCount(), 1);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.1f);
  Time::SetTimeScale(0.5f);
  Step(1.0f);  // a long hitch counts as the maximum frame time
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.25f);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.125f);
  // Scaled time is 0.1 + 0.25 * 0.5 = 0.225 and unscaled time 0.1 + 0.25 = 0.35. Only the real
  // time since startup keeps the whole second of the hitch.
  EXPECT_FLOAT_EQ(Time::time(), 0.225f);
  EXPECT_FLOAT_EQ(Time::unscaledTime(), 0.35f);
  EXPECT_NEAR(Time::realtimeSinceStartup(), 1.1, 1e-6);
  EXPECT_EQ(Time::frameCount(), 2);
  // A negative scale is refused with an error and the previous one stays in force.
  Time::SetTimeScale(-1.f);
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Time scale"));
}

TEST_F(EngineLoopTest, FixedStepsSeeTheFixedDeltaAndCatchUp) {
  struct Physics : engine::Component {
    std::vector<float> deltas;
    // Inside a fixed step deltaTime reads as the fixed delta, not as the 0.05 of the frame around
    // it.
    void FixedUpdate() override { deltas.push_back(Time::deltaTime()); }
  };
  Time::SetFixedDeltaTime(0.02f);
  auto* p = GameObject::Create("physics")->AddComponent<Physics>();
  // 0.05 holds two steps of 0.02 and leaves 0.01 over, which is carried into the next frame.
  Step(0.05f);
  EXPECT_EQ(p->deltas, (std::vector<float>{0.02f, 0.02f}));
  Step(0.01f);  // 0.06 in all: the third step is due
  EXPECT_EQ(p->deltas.size(), 3u);
}

TEST_F(EngineLoopTest, RunPacesFramesAndEndsWithTheQuitCode) {
  struct Quitter : engine::Component {
    int frames = 0;
    Log* log = nullptr;
    void Update() override {
      if (++frames == 3) engine::Application::Quit(7);
    }
    void OnApplicationQuit() override { log->push_back("quit notice"); }
  };
  Log& log = calls();
  engine::Application::SetTargetFrameRate(10);
  GameObject::Create("q")->AddComponent<Quitter>()->log = &log;
  int quittingEvents = 0;
  engine::Application::quitting.Add([&] { ++quittingEvents; });
  EXPECT_EQ(engine().Run(), 7);
  EXPECT_EQ(Time::frameCount(), 3);
  EXPECT_NEAR(clock().Now(), 0.3, 1e-9);  // the manual clock jumps a tenth of a second a frame
  EXPECT_EQ(log, (Log{"quit notice"}));
  EXPECT_EQ(quittingEvents, 1);
  // The handler refers to a local of this test, so it is removed before that local goes out of
  // scope.
  engine::Application::quitting.Clear();
  engine::Application::SetTargetFrameRate(-1);
}

TEST_F(EngineLoopTest, ASignalEndsTheLoopCleanly) {
  // The request comes before Run and is still honoured by it, with an exit code of 0.
  engine::Engine::QuitFromSignal();
  EXPECT_EQ(engine().Run(), 0);
  EXPECT_TRUE(HasLog(engine::LogType::Log, "Quit requested by signal"));
}

// The workers are joined before the objects are destroyed, so a job that ends only when the
// application quits (as every HTTP request does) must see the quit before that join, however
// the engine comes to its end.
TEST(EngineShutdownTest, AJobThatRunsUntilTheQuitEndsBeforeTheWorkersAreJoined) {
  struct Case {
    const char* how;
    std::function<void(engine::Engine&)> end;
  };
  const Case cases[] = {
      {"Application::Quit",
       [](engine::Engine& e) {
         engine::Application::Quit(0);
         e.Run();
       }},
      {"quit signal",
       [](engine::Engine& e) {
         engine::Engine::QuitFromSignal();
         e.Run();
       }},
      {"torn down without a quit", [](engine::Engine&) {}},
  };
  const testsupport::Deadline deadline;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The job holds its own share of both flags, so they last as long as whichever side finishes
    // later.
    auto running = std::make_shared<std::atomic<bool>>(false);
    auto sawQuit = std::make_shared<std::atomic<bool>>(false);
    auto e = std::make_unique<engine::Engine>(std::make_unique<engine::ManualClock>());
    // It gives up by itself at the test's deadline, so that the fault fails the test instead of
    // hanging it: the engine's end waits for it.
    engine::Task<void> job = engine::RunOnWorker([running, sawQuit, deadline] {
      *running = true;
      while (!engine::Application::isQuitting() && !deadline.passed()) std::this_thread::yield();
      *sawQuit = engine::Application::isQuitting();
    });
    while (!*running && !deadline.passed()) std::this_thread::yield();
    // If the engine ended before the job had begun, the case would prove nothing about a running
    // job.
    ASSERT_TRUE(*running);

    c.end(*e);
    // Destroying the engine joins its workers, so the job has written its answer by the time this
    // returns. The job reads isQuitting again after its loop, which tells a real quit from a
    // deadline that ran out.
    e.reset();
    EXPECT_TRUE(*sawQuit);
  }
}

}  // namespace

namespace {

engine::Task<int> Doubled() {
  int v = co_await engine::RunOnWorker([] { return 21; });
  co_return v * 2;
}

// The task is taken by value and so lives in the routine's own frame. Its result is read only
// after the wait, and `out` must outlive the routine.
engine::Routine WaitForTask(engine::Task<int> task, int* out) {
  co_await task;
  *out = task.Result();
}

engine::Task<void> Sleeper(bool* done) {
  co_await engine::Delay(500);
  *done = true;
}

TEST_F(EngineLoopTest, RoutinesWaitForTasksAndDelaysRunOnRealTime) {
  int result = 0;
  auto* owner = GameObject::Create("owner")->AddComponent<engine::Component>();
  owner->StartRoutine(WaitForTask(Doubled(), &result));
  // The value comes from a real worker thread, so frames are stepped until 21 * 2 arrives, not for
  // a fixed count.
  EXPECT_TRUE(StepUntilWorkersFinish([&] { return result == 42; }));

  bool done = false;
  // With scaled time stopped, only real time can end the delay: four frames make 0.4 s, short of
  // the 500 ms, and the fifth reaches it.
  Time::SetTimeScale(0.f);
  engine::Task<void> sleeper = Sleeper(&done);
  StepFrames(4, 0.1f);
  EXPECT_FALSE(done);
  Step(0.1f);
  EXPECT_TRUE(done);
}

}  // namespace
