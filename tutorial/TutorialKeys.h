#pragma once
// Writes the player's tutorial keys where they are kept: the online store saves them to the
// backend; an offline store keeps them for the run only.

namespace Tutorial {

void SaveTutorialKeys();

}  // namespace Tutorial
