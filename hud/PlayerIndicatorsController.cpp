#include "hud/PlayerIndicatorsController.h"

#include "platform/core/Singleton.h"

PlayerIndicatorsController::PlayerIndicatorsController() {
  // Before anyone can listen: these only mark the indicators as assigned, so a later
  // assignment of the same value stays quiet.
  CurrentTriggerLocation.SetValue(TriggerLocationType::Battlefield);
  LocalLevelState.RemainingTime.SetValue(INT_MAX);
  GameRules.SetValue(std::make_shared<Arrangement::GameRulesConfig>());
}

PlayerIndicatorsController* PlayerIndicatorsController::Instance() {
  return engine::Singleton<PlayerIndicatorsController>::Get();
}
