#include "seams/PlayerDataController.h"

#include "seams/EmptyPlayerDataConroller.h"

PlayerDataController* PlayerDataController::Instanse() {
  return engine::Singleton<PlayerDataController>::Get<EmptyPlayerDataConroller>(
      {.fromTemplate = true, .persistent = true, .reportWhenMade = true});
}
