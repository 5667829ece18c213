#include "tutorial/TutorialTaskTriggers.h"

// The task list views keep the count.
#include "tasks/TaskViews.h"

namespace tutorial {

int PlayerTasksCompletedTrigger::CompletedTasksCount() { return AbstractTaskViewController::completedTasksCount; }

void PlayerTasksCompletedTrigger::Check() {
  if (CompletedTasksCount() >= targetCount) SetTriggered();
}

}  // namespace tutorial
