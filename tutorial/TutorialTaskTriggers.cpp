#include "tutorial/TutorialTaskTriggers.h"

// The task list views keep the count; a tree without them has built no list.
#ifdef TARNBY_HAS_TASK_VIEWS
#include "tasks/TaskViews.h"
#endif

namespace tutorial {

int PlayerTasksCompletedTrigger::CompletedTasksCount() {
#ifdef TARNBY_HAS_TASK_VIEWS
  return AbstractTaskViewController::completedTasksCount;
#else
  return 0;
#endif
}

void PlayerTasksCompletedTrigger::Check() {
  if (CompletedTasksCount() >= targetCount) SetTriggered();
}

}  // namespace tutorial
