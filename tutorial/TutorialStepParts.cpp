/*
 * Holds the shared code of the step parts: the error line for an unregistered kind, and the timed
 * check in which Update hands CurrentState's answer to the derived class's DoCheck.
 */
#include "tutorial/TutorialStepParts.h"

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "seams/PlayerDataController.h"
#include "tutorial/TutorialManager.h"

using engine::Debug;
using engine::Format;

namespace tutorial {

void ReportUnknownPartKind(std::string_view kind, const engine::GameObject& object) {
  Debug::LogError(
      Format("Tutorial: no step part kind \"{0}\" is registered; \"{1}\" goes without it", kind, object.name()));
}

bool AbstractState::CurrentState() const {
  TutorialManager* runner = TutorialManager::Instance();
  if (runner == nullptr) return true;
  if (runner->IsTutorialCompleted()) return activateTargetIfTutorialComplete;
  const OrderedKeySet& mainKeys = PlayerDataController::Instanse()->TutorialMainState.Value();
  // The items are alternatives: the first that passes settles it, and an empty list gives false.
  for (const CheckItem& item : checkStates) {
    bool passes = item.checkType == CheckType::StepCompleted ? mainKeys.Contains(item.checkingTutorialState)
                                                             : runner->IsStepNow(item.checkingTutorialState);
    if (item.inverseCheck) passes = !passes;
    if (passes) return true;
  }
  return false;
}

void AbstractState::Update() {
  _updateTime -= engine::Time::unscaledDeltaTime();
  // The timer starts at 0, so the first check comes in the first frame with a positive delta.
  if (_updateTime >= 0.f) return;
  _updateTime = _maxUpdateTime;
  DoCheck(CurrentState());
}

}  // namespace tutorial
