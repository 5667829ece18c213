#pragma once
// Hooks the tutorial facade up to the layers above it: its pause locks the local player's
// control through the scene's input controller. Called once at start-up.

namespace tutorial {

void InstallTutorialControlLock();

}  // namespace tutorial
