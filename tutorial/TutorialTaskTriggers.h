#pragma once
// The tutorial trigger that watches the player's tasks: it fires once the last task list built
// (the task bar or the task window) counted `targetCount` completed tasks. Polled in real time,
// so that it goes on checking during the tutorial pause.
//
//   auto* done = tutorial::StepPartKinds<tutorial::AbstractTrigger>::Add(*object, "PlayerTasksCompletedTrigger");

#include "tutorial/TutorialTriggers.h"

namespace tutorial {

class PlayerTasksCompletedTrigger : public PolledTrigger {
 public:
  int targetCount = 2;
  PlayerTasksCompletedTrigger() : PolledTrigger(Clock::Real, 0.5f) {}

  // The completed tasks the last task list built counted; 0 before any was built.
  static int CompletedTasksCount();

 protected:
  void Check() override;
};

}  // namespace tutorial
