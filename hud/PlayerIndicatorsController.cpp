#include "hud/PlayerIndicatorsController.h"

#include "platform/core/Singleton.h"

PlayerIndicatorsController::PlayerIndicatorsController()
    : _gameRules(MatchRules::Instance()->Shared()), GameRules(*_gameRules) {
  // Before anyone can listen: these only mark the indicators as assigned, so a later
  // assignment of the same value stays quiet. The rules come assigned with their default record.
  CurrentTriggerLocation.SetValue(TriggerLocationType::Battlefield);
  LocalLevelState.RemainingTime.SetValue(INT_MAX);
}

PlayerIndicatorsController* PlayerIndicatorsController::Instance() {
  return engine::Singleton<PlayerIndicatorsController>::Get();
}
