#include "tutorial/TutorialKeys.h"

#include "backend/OnlinePlayfabController.h"
#include "seams/PlayerDataController.h"

namespace Tutorial {

void SaveTutorialKeys() {
  if (auto* online = dynamic_cast<OnlinePlayfabController*>(PlayerDataController::Instanse())) {
    online->SaveTutorialState();
  }
}

}  // namespace Tutorial
