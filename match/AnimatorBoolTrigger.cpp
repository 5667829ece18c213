/*
 * Turns single entries and exits into one event when a count goes from 0 to 1 and another when it
 * returns to 0.
 */
#include "match/AnimatorBoolTrigger.h"

void AnimatorBoolTrigger::Enter(int& count, const engine::Event<>& onEnter) {
  const bool first = count == 0;
  // Counted before the event is raised, so a listener reading the count finds 1.
  ++count;
  if (first) onEnter.Invoke();
}

void AnimatorBoolTrigger::Exit(int& count, const engine::Event<>& onExit) {
  if (count <= 0) return;
  --count;
  if (count == 0) onExit.Invoke();
}

void AnimatorBoolTrigger::EnterServerHandler(engine::NetworkIdentity& /*player*/) {
  Enter(_enteredUnitCountInServer, ServerEventOnEnter);
}

void AnimatorBoolTrigger::ExitServerHandler(engine::NetworkIdentity& /*player*/) {
  Exit(_enteredUnitCountInServer, ServerEventOnExit);
}

void AnimatorBoolTrigger::EnterClientHandler() { Enter(_enteredUnitCountInClient, ClientEventOnEnter); }

void AnimatorBoolTrigger::ExitClientHandler() { Exit(_enteredUnitCountInClient, ClientEventOnExit); }
