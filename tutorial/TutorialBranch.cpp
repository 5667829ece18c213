/*
 * Runs a chain of steps by their ids. Init collects the steps and sets the starting id, then
 * DoStep makes the step with that id current and subscribes itself to its completion, so each
 * finished step calls for the next one. UpdateStep polls the current step between those calls.
 * Init has to come before DoStep, and a completed branch turns all three into early returns.
 */
#include "tutorial/TutorialBranch.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "seams/PlayerDataController.h"
#include "tutorial/TutorialManager.h"

namespace tutorial {

TutorialManager* TutorialBranch::tutorialManager() const {
  return dynamic_cast<TutorialManager*>(_tutorialManager.get());
}

bool TutorialBranch::IsCompleted() {
  if (completeKey.empty()) return false;
  if (_isCompleted) return true;
  PlayerDataController* store = PlayerDataController::Instanse();
  const OrderedKeySet& keys =
      tutorialType == TutorialType::Context ? store->TutorialContextState.Value() : store->TutorialMainState.Value();
  // Both the saved key and the local count must agree. With `repeatCount` 2, a saved key and a
  // count of 1 leave the branch open; with 0 the saved key is enough. A true result is kept and
  // not looked up again.
  _isCompleted = keys.Contains(completeKey) && engine::PlayerPrefs::GetInt(completeKey, 0) >= repeatCount;
  return _isCompleted;
}

void TutorialBranch::IncCurrentRepeatCount() {
  if (completeKey.empty()) return;
  engine::PlayerPrefs::SetInt(completeKey, engine::PlayerPrefs::GetInt(completeKey, 0) + 1);
}

void TutorialBranch::LoadSteps() {
  if (_isCompleted) return;
  _steps.clear();
  for (TutorialStep* step : gameObject()->GetComponentsInChildren<TutorialStep>()) {
    _steps.emplace_back(step);
  }
}

int TutorialBranch::MaxStepId() const {
  int largest = 0;
  for (const auto& step : _steps) {
    if (step) largest = std::max(largest, step->stepId);
  }
  return largest;
}

void TutorialBranch::Init(TutorialManager* manager, UITutorialWindowController* window, int startingStepId) {
  _tutorialManager = engine::Ref<Tutorial::TutorialManager>(manager);
  // The manager is stored before this check, so a completed branch still knows its manager but
  // loads no steps.
  if (IsCompleted()) return;
  LoadSteps();
  _currentStepId = startingStepId;
  _tutorialWindowController = engine::Ref<UITutorialWindowController>(window);
  for (const auto& step : _steps) {
    if (!step) continue;
    step->activated = false;
    step->Init(window, this);
    // Passed steps replay their actions; completed actions do not act again.
    if (step->stepId < startingStepId && step->canDoStep()) step->DoAction();
  }
}

void TutorialBranch::DoStep() {
  if (IsCompleted()) return;
  // Unsubscribing comes first, so a later completion of the old step cannot advance the chain
  // again. An id of 0 means there is no subscription.
  if (TutorialStep* old = _currentStep.get(); old != nullptr && _onCompleteId != 0) {
    old->onComplete.Remove(_onCompleteId);
  }
  _onCompleteId = 0;
  _currentStep = nullptr;
  for (const auto& step : _steps) {
    // A step with the right id that cannot be done counts as not found. Among several with the
    // same id, the first that can be done wins.
    if (step && step->canDoStep() && step->stepId == _currentStepId) {
      _currentStep = step;
      break;
    }
  }
  if (TutorialStep* step = _currentStep.get()) {
    // With step 3 current, the counter stands at 4 when this call ends, so the completion of step
    // 3 looks for step 4.
    _onCompleteId = step->onComplete.Add([this] { DoStep(); });
    step->ActivateTriggers();
  }
  // Found or not: a gap in the ids stops the branch until it is initialised again.
  ++_currentStepId;
}

void TutorialBranch::UpdateStep() {
  if (IsCompleted()) return;
  TutorialStep* step = _currentStep.get();
  // Polling ends once the step is marked as activated.
  if (step != nullptr && step->canDoStep() && !step->activated) step->UpdateState();
}

int TutorialBranch::GetCurrentStepId() const {
  TutorialStep* step = _currentStep.get();
  return step != nullptr ? step->stepId : -1;
}

std::string TutorialBranch::GetCurrentStepName() const {
  TutorialStep* step = _currentStep.get();
  return step != nullptr ? step->GetName() : std::string();
}

}  // namespace tutorial
