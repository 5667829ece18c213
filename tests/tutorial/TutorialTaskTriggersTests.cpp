// The tasks' tutorial trigger, added by name as scene content adds it: it compares the completed
// tasks the last task list counted with its target, checks every 0.5 s of real time (the
// tutorial pause included), and fires only once its step made it active.

#include "tutorial/TutorialTaskTriggers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/core/GameObject.h"
#include "tests/tutorial/TutorialFixture.h"
#include "tutorial/TutorialTriggersRegistration.h"

#ifdef TARNBY_HAS_TASK_VIEWS
#include "tasks/TaskViews.h"
#endif

namespace {

using tutorial::AbstractTrigger;
using tutorial::PlayerTasksCompletedTrigger;
using Triggers = tutorial::StepPartKinds<AbstractTrigger>;

class TaskTriggerTest : public tutorialtest::TutorialTest {
 protected:
  TaskTriggerTest() {
    tutorial::RegisterTriggerAndListenerKinds();
    SetCompleted(0);
  }
  ~TaskTriggerTest() override {
    SetCompleted(0);
    TutorialAPI::Instance()->SetPause(false);
    Triggers::Clear();
    tutorial::StepPartKinds<tutorial::AbstractEventListener>::Clear();
  }

  // The trigger as a step holds it, by its kind's name.
  PlayerTasksCompletedTrigger* Make() {
    AbstractTrigger* trigger = Triggers::Add(*engine::GameObject::Create("Tasks"), "PlayerTasksCompletedTrigger");
    auto* typed = dynamic_cast<PlayerTasksCompletedTrigger*>(trigger);
    EXPECT_NE(typed, nullptr) << "registered by name";
    return typed;
  }

  // What the last task list built counted.
  static void SetCompleted([[maybe_unused]] int count) {
#ifdef TARNBY_HAS_TASK_VIEWS
    AbstractTaskViewController::completedTasksCount = count;
#endif
  }
};

TEST_F(TaskTriggerTest, NoListBuiltIsNoTaskCompleted) {
  PlayerTasksCompletedTrigger* trigger = Make();
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->targetCount, 2);
  EXPECT_EQ(trigger->_maxUpdateTime, 0.5f);
  trigger->Activate();
  StepFrames(12, 0.1f);
  EXPECT_FALSE(trigger->triggered);
}

#ifdef TARNBY_HAS_TASK_VIEWS

struct CountCase {
  const char* name;
  int targetCount;
  int completed;
  bool fires;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class Counts : public TaskTriggerTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(Counts, FiresOnceTheCountReachesTheTarget) {
  const CountCase& c = GetParam();
  PlayerTasksCompletedTrigger* trigger = Make();
  ASSERT_NE(trigger, nullptr);
  trigger->targetCount = c.targetCount;
  SetCompleted(c.completed);
  trigger->Activate();
  StepFrames(7, 0.1f);
  EXPECT_EQ(trigger->triggered, c.fires);
}

INSTANTIATE_TEST_SUITE_P(Targets, Counts,
                         ::testing::Values(CountCase{"OneOfTwo", 2, 1, false}, CountCase{"TwoOfTwo", 2, 2, true},
                                           CountCase{"ThreeOfTwo", 2, 3, true}, CountCase{"FourOfFive", 5, 4, false},
                                           CountCase{"NoneOfNone", 0, 0, true}),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST_F(TaskTriggerTest, ChecksEveryHalfSecondOfRealTimeDuringThePause) {
  PlayerTasksCompletedTrigger* trigger = Make();
  ASSERT_NE(trigger, nullptr);
  SetCompleted(1);
  trigger->Activate();
  TutorialAPI::Instance()->SetPause(true);
  StepFrames(2, 0.1f);  // the first check, one task done
  ASSERT_FALSE(trigger->triggered);

  SetCompleted(2);  // the task window was built again with a second task done
  Step(0.1f);
  EXPECT_FALSE(trigger->triggered) << "checked before its period ran out";
  StepFrames(5, 0.1f);
  EXPECT_TRUE(trigger->triggered) << "within 0.5 s of real time, game time standing still";
}

TEST_F(TaskTriggerTest, CountsOnlyOnceItsStepIsCurrentAndStaysFired) {
  PlayerTasksCompletedTrigger* trigger = Make();
  ASSERT_NE(trigger, nullptr);
  SetCompleted(2);
  StepFrames(12, 0.1f);
  EXPECT_FALSE(trigger->triggered) << "inactive until its step is current";
  trigger->Activate();
  StepFrames(6, 0.1f);
  ASSERT_TRUE(trigger->triggered);

  SetCompleted(0);  // the tasks were claimed and the list rebuilt
  StepFrames(12, 0.1f);
  EXPECT_TRUE(trigger->triggered) << "only its step's completion resets it";
}

#endif

}  // namespace
