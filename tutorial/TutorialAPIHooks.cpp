#include "tutorial/TutorialAPIHooks.h"

#include "player/PlayerInputController.h"
#include "seams/TutorialAPI.h"

namespace tutorial {

void InstallTutorialControlLock() {
  TutorialAPI::ControlLock = [](engine::Object* owner, bool locked) {
    PlayerInputController* input = PlayerInputController::Instance();
    if (input == nullptr) return;  // a scene without a player: only game time stops
    if (locked) {
      input->DisableControl(owner);
    } else {
      input->EnableControl(owner);
    }
  };
}

}  // namespace tutorial
