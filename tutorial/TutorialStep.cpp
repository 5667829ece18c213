/*
 * Runs one tutorial step from waiting to completion. UpdateState polls the gates, then the
 * triggers; when they agree it saves, joins the list shared by all steps, subscribes to the
 * complete listener and calls Show, whose coroutines open the window, hold the screen block and
 * count down to auto-completion. StepComplete is the common end for the listener's event and the
 * countdown, and it undoes the subscription, pause and control lock. Init has to come first: it
 * sets the branch, the window and the scene flag, without which UpdateState goes no further than
 * its gates.
 */
#include "tutorial/TutorialStep.h"

#include <algorithm>
#include <utility>

#include "analytics/Metrica.h"
#include "analytics/PlayerStatistics.h"
#include "foundations/Localization.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "player/PlayerInputController.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"
#include "tutorial/TutorialBranch.h"
#include "tutorial/TutorialManager.h"

using engine::Debug;
using engine::Format;

namespace tutorial {

namespace {

// Waited in real seconds, because the step's own pause may be holding game time.
constexpr float kBubbleDelay = 0.5f;
// Also the resolution of the auto-complete delay: a delay that is no multiple of it is rounded up.
constexpr float kAutoCompleteTick = 0.1f;

std::string ActiveSceneName() {
  engine::Scene* scene = engine::SceneManager::GetActiveScene();
  return scene != nullptr ? scene->name() : std::string();
}

}  // namespace

// The list holds plain pointers and owns nothing, so a step has to leave it on completion and on
// destruction.
std::vector<TutorialStep*>& TutorialStep::ActiveList() {
  static std::vector<TutorialStep*> steps;
  return steps;
}

std::string TutorialStep::GetName() const { return Format("Step{0}", stepId); }

void TutorialStep::Init(UITutorialWindowController* window, TutorialBranch* branch) {
  _branch = engine::Ref<TutorialBranch>(branch);
  _tutorialWindowController = engine::Ref<UITutorialWindowController>(window);
  // The scene is compared here only; after a scene change the flag keeps its old value until Init
  // runs again.
  _canDoStep = targetScene.empty() || targetScene == ActiveSceneName();
  for (const auto& trigger : triggers) {
    // Clears the fired flag but leaves the trigger active, so a trigger activated earlier can fire
    // again without ActivateTriggers.
    if (trigger) trigger->ResetTrigger();
  }
}

void TutorialStep::ActivateTriggers() {
  for (const auto& trigger : triggers) {
    if (trigger) trigger->Activate();
  }
}

bool TutorialStep::WindowOnTop() const { return TutorialManager::IsTargetWindowNow(targetWindowTag); }

// An activated step whose actions all wait counts only until its first completion, because
// _stepCompleted is not cleared when the step is activated again.
bool TutorialStep::IsInProcess() const {
  if (!activated) return false;
  if (_triggered && !_stepCompleted) return true;
  return std::any_of(actions.begin(), actions.end(),
                     [](const engine::Ref<AbstractAction>& action) { return action && !action->waitForTrigger; });
}

void TutorialStep::UpdateState() {
  TutorialManager* runner = _branch ? _branch->tutorialManager() : nullptr;
  // Without a branch or a runner there is nobody to ask about other steps, so the step counts as
  // free to run.
  isRunning = runner == nullptr || !runner->IsAnyStepProcessingNow(this);
  isTargetWindowNow = WindowOnTop();
  if (!isRunning || !isTargetWindowNow || !_canDoStep) return;

  // Starts from true and lets any unfired trigger veto it, so a step with no triggers, or only
  // null entries, starts as soon as the gates open. The loop does not stop at the first veto, so
  // that each missing target gets its warning.
  _triggered = true;
  for (const auto& trigger : triggers) {
    if (!trigger || trigger->triggered) continue;
    _triggered = false;
    ReportMissing(trigger->MissingTarget(), "trigger", "the step waits for it");
  }

  if (_triggered) {
    if (!completeEventListener) {
      // Nothing could ever complete it: it stays current and not activated.
      if (!_reportedNoListener) {
        Debug::LogWarning(Format("Tutorial: {0} has no complete listener and waits", GetName()), this);
        _reportedNoListener = true;
      }
      return;
    }
    SaveProgress(SaveMode::SaveOnStart);
    // Set before Show, which reads the flag afterwards to learn whether the step completed inside
    // the call.
    activated = true;
    // Once, also when a re-initialised branch activates it again.
    if (std::find(ActiveList().begin(), ActiveList().end(), this) == ActiveList().end()) ActiveList().push_back(this);
    // Guards against a second subscription, which would call StepComplete twice for one event.
    if (!_listening) {
      _listenerId = completeEventListener->onEventCalled.Add([this] { StepComplete(); });
      _listening = true;
    }
    // The listener drops events until it is active, so it is switched on only after the handler is
    // in place.
    completeEventListener->Activate();
    ReportMissing(completeEventListener->MissingTarget(), "listener", "the step waits for it");

    if (_stepShowed) {
      // Shown before: no bubble, pause or block again; a step completed before completes now.
      if (_stepCompleted) completeEventListener->onEventCalled.Invoke();
    } else {
      Show();
    }
  }

  // The list may change while actions run.
  std::vector<engine::Ref<AbstractAction>> toRun = actions;
  for (const auto& action : toRun) {
    // An action that does not wait runs even while triggers are still unfired, on each update that
    // passes the gates; its own completed flag keeps it from acting twice.
    if (action && (!action->waitForTrigger || _triggered)) DoStepAction(*action);
  }
}

void TutorialStep::Show() {
  // With autoShowBubbleWindow off no window is opened at all; hideTextBubble still opens it, only
  // with showBubble false.
  if (autoShowBubbleWindow) StartRoutine(BubbleRoutine(!hideTextBubble));
  if (makePause) {
    TutorialAPI::Instance()->SetPause(true);
  } else if (disableControls) {
    if (PlayerInputController* input = PlayerInputController::Instance()) input->DisableControl(this);
  }
  if (_screenBlockRoutine) StopRoutine(_screenBlockRoutine);
  _screenBlockRoutine = StartRoutine(ScreenBlockRoutine());
  if (autoComplete.active) {
    // Cleared first so that a StepComplete made inside StartRoutine finds no old handle to stop.
    _autoCompleteRoutine = {};
    engine::RoutineHandle started = StartRoutine(AutoCompleteRoutine());
    // A delay of 0 or less completed the step inside the call: nothing is left to stop.
    if (activated) _autoCompleteRoutine = started;
  }
  _stepShowed = true;
  SendAnalytics();
}

void TutorialStep::DoAction() {
  std::vector<engine::Ref<AbstractAction>> toRun = actions;
  for (const auto& action : toRun) {
    if (action) DoStepAction(*action);
  }
}

void TutorialStep::DoStepAction(AbstractAction& action) {
  // Tested before the waiting branch, so a skipped action does not leave a coroutine behind
  // either.
  if (action.skipIfPassed) return;
  if (action.waitForTrigger) {
    // On an inactive object the waiting action is passed over for this call instead of starting a
    // routine.
    if (gameObject()->activeInHierarchy()) StartRoutine(WaitForTriggerRoutine(engine::Ref<AbstractAction>(&action)));
    return;
  }
  action.DoAction();
}

// Order matters to listeners of onComplete: by then the progress is saved and pause and controls
// are released, but stepCompleted() is still false and the step is still in the active list.
void TutorialStep::StepComplete() {
  if (_autoCompleteRoutine) StopRoutine(_autoCompleteRoutine);
  _autoCompleteRoutine = {};
  if (_listening) {
    if (completeEventListener) completeEventListener->onEventCalled.Remove(_listenerId);
    _listening = false;
  }
  activated = false;
  SaveProgress(SaveMode::SaveOnComplete);
  for (const auto& trigger : triggers) {
    if (trigger) trigger->ResetTrigger();
  }
  // Released whether or not this step asked for the pause or the control lock.
  TutorialAPI::Instance()->SetPause(false);
  if (PlayerInputController* input = PlayerInputController::Instance()) input->EnableControl(this);
  if (_tutorialWindowController) _tutorialWindowController->HideTutorialWindow();
  onComplete.Invoke();
  _stepCompleted = true;
  std::erase(ActiveList(), this);
  isRunning = false;
}

// Makes two independent saves. The step key goes to the main state only and needs a main branch:
// step 3 adds "Step3Completed", even when the chosen moment is the start. The named key goes to
// the main or the context state, and a step without a branch counts as main there.
void TutorialStep::SaveProgress(SaveMode moment) {
  PlayerDataController* store = PlayerDataController::Instanse();
  const bool mainBranch = _branch && _branch->tutorialType == TutorialType::Main;
  if (moment == saveStepMode && mainBranch) {
    store->TutorialMainState.MutableValue().Add(Format("Step{0}Completed", stepId));
  }
  if (moment == saveTutorialBlock.saveMode && !saveTutorialBlock.saveName.empty()) {
    auto& keys = mainBranch || !_branch ? store->TutorialMainState : store->TutorialContextState;
    keys.MutableValue().Add(saveTutorialBlock.saveName);
    // The repeat count rises only when the branch's last step saves a named key, so a last step
    // without one leaves it unchanged.
    if (_branch && stepId == _branch->MaxStepId()) _branch->IncCurrentRepeatCount();
  }
  if (sendDataToServer) store->SaveTutorialState();
}

void TutorialStep::SendAnalytics() const {
  if (!_branch || !_branch->sendAnalytics || ignoreAnalytics || _branch->nameId.empty()) return;
  TutorialManager* runner = _branch->tutorialManager();
  const bool mainCompleted = runner != nullptr && runner->IsTutorialCompleted();
  Metrica::Parameters parameters{{"Step", static_cast<double>(stepId)},
                                 {"MainTutorialCompleted", static_cast<long long>(mainCompleted ? 1 : 0)}};
  // A context step shown before the main tutorial is finished also reports how far the player got
  // in it; -1 stands for no runner or no main branch.
  if (_branch->tutorialType == TutorialType::Context && !mainCompleted) {
    TutorialBranch* main = runner != nullptr ? runner->MainBranch() : nullptr;
    parameters["MainTutorialStep"] = static_cast<long long>(main != nullptr ? main->GetCurrentStepId() : -1);
    parameters["waveId"] = static_cast<long long>(TutorialAPI::Instance()->CurrentWaveIndex());
  }
  parameters["sceneName"] = ActiveSceneName();
  Metrica::ReportEvent("Tutorial." + _branch->nameId, std::move(parameters));
  if (_branch->nameId == "Main") PlayerStatistics::TutorialStep(static_cast<float>(stepId));
}

// Warns once per name id for the step's lifetime, since UpdateState would otherwise repeat the
// line on each call. The id alone is the key: one missing for both a trigger and the highlight is
// reported for whichever comes first.
void TutorialStep::ReportMissing(const std::string& nameId, const char* what, const char* consequence) {
  if (nameId.empty() || std::find(_reportedMissing.begin(), _reportedMissing.end(), nameId) != _reportedMissing.end()) {
    return;
  }
  _reportedMissing.push_back(nameId);
  std::string branch = _branch ? _branch->nameId : std::string();
  Debug::LogWarning(Format("Tutorial: {0} of branch \"{1}\": no target with the name id \"{2}\" for its {3}; {4}",
                           GetName(), branch, nameId, what, consequence),
                    this);
}

engine::Routine TutorialStep::BubbleRoutine(bool showBubble) {
  co_await engine::WaitForSecondsRealtime{kBubbleDelay};
  co_await engine::WaitWhile{[this] { return !WindowOnTop(); }};
  engine::RectTransform* target = nullptr;
  // The target is looked up after the waits, so an element that appeared meanwhile is still found.
  if (useSelector && selector) {
    target = selector->GetObject();
    if (target == nullptr) {
      ReportMissing(selector->MissingTarget(), "highlight", "the window is shown without a highlight");
    }
  }
  if (!_tutorialWindowController) co_return;
  UITutorialWindowController::ShowRequest request;
  request.target = target;
  request.showBubble = showBubble;
  // A step without text asks for none.
  if (!textCode.empty()) request.text = Localization::Instanse()->Item(textCode);
  request.maskType = maskType;
  request.useShade = useShade;
  request.screenTouchArea = screenTouch.screenTouchArea;
  request.forceBubbleSide = forceBubbleSide;
  request.useArrow = useArrow;
  _tutorialWindowController->ShowTutorialWindow(request);
}

// Blocks at once and unblocks only when the block time has passed and the window is on top, so
// another window opened meanwhile prolongs the block.
engine::Routine TutorialStep::ScreenBlockRoutine() {
  if (_tutorialWindowController) _tutorialWindowController->BlockScreen();
  co_await engine::WaitForSecondsRealtime{screenTouch.blockTime};
  co_await engine::WaitWhile{[this] { return !WindowOnTop(); }};
  if (_tutorialWindowController) _tutorialWindowController->UnblockScreen();
}

engine::Routine TutorialStep::AutoCompleteRoutine() {
  // Game time: the tutorial pause holds the countdown.
  float remaining = autoComplete.delayTime;
  while (true) {
    if (remaining <= 0.f) {
      StepComplete();
      co_return;
    }
    if (WindowOnTop()) remaining -= kAutoCompleteTick;
    co_await engine::WaitForSeconds{kAutoCompleteTick};
  }
}

engine::Routine TutorialStep::WaitForTriggerRoutine(engine::Ref<AbstractAction> action) {
  // Both conditions must hold at the same check, as UpdateState can set _triggered back to false
  // while the routine waits.
  co_await engine::WaitWhile{[this] { return !_triggered || !WindowOnTop(); }};
  if (action) action->DoAction();
}

void TutorialStep::OnDisable() {
  // Gives the controls back when the step is switched off before it could complete.
  if (PlayerInputController* input = PlayerInputController::Instance()) input->EnableControl(this);
}

void TutorialStep::OnDestroy() { std::erase(ActiveList(), this); }

}  // namespace tutorial
