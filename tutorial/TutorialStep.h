#pragma once
// One step of a tutorial branch: it starts when every trigger has fired, no other step is in
// process and its window is on top; shows itself (bubble, pause, screen block) the first time;
// runs its actions; and completes when its listener raises its event or its auto-complete delay
// runs out. Its progress keys are saved at the moments its settings name.

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "tutorial/TutorialStepParts.h"
#include "tutorial/UITutorialWindowController.h"

namespace tutorial {

class TutorialBranch;

enum class TutorialType { Main = 0, Context = 1 };
enum class SaveMode { None = 0, SaveOnStart = 1, SaveOnComplete = 2 };

class TutorialStep : public engine::Component {
 public:
  struct AutoComplete {
    bool active = false;
    float delayTime = 0.f;
  };
  struct ScreenTouch {
    ScreenTouchArea screenTouchArea = ScreenTouchArea::None;
    float blockTime = 0.f;  // seconds of real time
  };
  struct SaveTutorialBlock {
    SaveMode saveMode = SaveMode::None;
    std::string saveName;
  };

  // Scene settings.
  bool ignoreAnalytics = false;
  std::string targetScene;      // empty: any scene
  std::string targetWindowTag;  // empty: no window may be open
  engine::Event<> onComplete;
  int stepId = 0;
  bool makePause = true;
  bool disableControls = false;  // only when makePause is off
  AutoComplete autoComplete;
  int waveId = 0;
  std::vector<engine::Ref<AbstractAction>> actions;
  std::vector<engine::Ref<AbstractTrigger>> triggers;
  UIMaskSystem::MaskType maskType = UIMaskSystem::MaskType::Quad;
  engine::Ref<AbstractSelector> selector;
  bool useSelector = true;
  bool useArrow = true;
  bool useShade = true;
  bool autoShowBubbleWindow = true;
  bool hideTextBubble = false;
  UITutorialWindowController::ForceBubbleSide forceBubbleSide;
  std::string textCode;
  ScreenTouch screenTouch;
  engine::Ref<AbstractEventListener> completeEventListener;
  SaveMode saveStepMode = SaveMode::None;
  SaveTutorialBlock saveTutorialBlock;
  bool sendDataToServer = false;

  // Run-time state.
  bool isRunning = false;
  bool isTargetWindowNow = false;
  bool activated = false;

  // The activated steps of every branch, in activation order.
  static const std::vector<TutorialStep*>& activeSteps() { return ActiveList(); }

  void Init(UITutorialWindowController* window, TutorialBranch* branch);
  // The step became current: its triggers may fire from now on.
  void ActivateTriggers();
  // Checks, while current and not activated, whether the step can start.
  void UpdateState();
  // Replays the step's actions (a passed step, at the branch's initialisation).
  void DoAction();
  void StepComplete();

  std::string GetName() const;
  bool canDoStep() const { return _canDoStep; }
  bool triggered() const { return _triggered; }
  bool stepShowed() const { return _stepShowed; }
  bool stepCompleted() const { return _stepCompleted; }
  // Activated, and either triggered and not completed or with an action that does not wait.
  bool IsInProcess() const;
  // The step's window is on top now.
  bool WindowOnTop() const;

  void OnDisable() override;
  void OnDestroy() override;

 private:
  static std::vector<TutorialStep*>& ActiveList();

  void DoStepAction(AbstractAction& action);
  void Show();
  void SaveProgress(SaveMode moment);
  void SendAnalytics() const;
  void ReportMissing(const std::string& nameId, const char* what, const char* consequence);

  engine::Routine BubbleRoutine(bool showBubble);
  engine::Routine ScreenBlockRoutine();
  engine::Routine AutoCompleteRoutine();
  engine::Routine WaitForTriggerRoutine(engine::Ref<AbstractAction> action);

  bool _stepShowed = false;
  bool _stepCompleted = false;
  bool _triggered = false;
  bool _canDoStep = false;
  bool _listening = false;
  int _listenerId = 0;
  bool _reportedNoListener = false;
  std::vector<std::string> _reportedMissing;  // name ids already reported once
  engine::Ref<TutorialBranch> _branch;
  engine::Ref<UITutorialWindowController> _tutorialWindowController;
  engine::RoutineHandle _screenBlockRoutine;
  engine::RoutineHandle _autoCompleteRoutine;
};

}  // namespace tutorial
