#pragma once
// A chain of tutorial steps: the steps on the branch's object and its active descendants, taken
// one at a time in ascending ids from the starting one. A branch whose complete key is saved
// (and counted `repeatCount` times) stays idle.

#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "seams/TutorialManager.h"
#include "tutorial/TutorialStep.h"

namespace tutorial {

class TutorialManager;

class TutorialBranch : public Tutorial::TutorialBranch {
 public:
  // Scene settings.
  std::string nameId;  // analytics name; "Main" also feeds the tutorial-time statistics
  TutorialType tutorialType = TutorialType::Main;
  std::string completeKey;  // empty: never completed
  int repeatCount = 0;
  bool loopSteps = false;  // read by nothing: a branch that runs out of steps stops
  bool sendAnalytics = false;

  void Init(TutorialManager* manager, UITutorialWindowController* window, int startingStepId);
  void DoStep();
  void UpdateStep();
  void LoadSteps();

  bool IsCompleted();
  int GetCurrentStepId() const override;
  std::string GetCurrentStepName() const;
  // One more completed run, counted in the local preference under the complete key.
  void IncCurrentRepeatCount();
  // The largest step id among the loaded steps (0 without steps).
  int MaxStepId() const;

  const std::vector<engine::Ref<TutorialStep>>& steps() const { return _steps; }
  TutorialStep* currentStep() const { return _currentStep.get(); }
  TutorialManager* tutorialManager() const;

 private:
  std::vector<engine::Ref<TutorialStep>> _steps;
  engine::Ref<TutorialStep> _currentStep;
  int _currentStepId = 1;
  int _onCompleteId = 0;
  engine::Ref<UITutorialWindowController> _tutorialWindowController;
  engine::Ref<Tutorial::TutorialManager> _tutorialManager;
  bool _isCompleted = false;
};

}  // namespace tutorial
