#pragma once
// Makes every trigger and listener kind known to scene content by its name. The program calls
// it once at start-up, before any scene builds its tutorial steps.

namespace tutorial {

void RegisterTriggerAndListenerKinds();

}  // namespace tutorial
