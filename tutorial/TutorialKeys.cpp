/*
 * Passes the saving of the tutorial keys on to the player data controller.
 */
#include "tutorial/TutorialKeys.h"

#include "seams/PlayerDataController.h"

namespace Tutorial {

void SaveTutorialKeys() { PlayerDataController::Instanse()->SaveTutorialState(); }

}  // namespace Tutorial
