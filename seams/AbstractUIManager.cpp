#include "seams/AbstractUIManager.h"

#include "seams/HeadlessUIManager.h"

AbstractUIManager* AbstractUIManager::AbstractInstanse() {
  return engine::Singleton<AbstractUIManager>::Get<HeadlessUIManager>(
      {.fromTemplate = true,
       .templatePath = "Managers/UIManager",
       .warnWhenMade = true,
       .onAcquired = [](AbstractUIManager& manager) { manager.Init(); }});
}
