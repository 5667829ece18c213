#pragma once
// The "Lobby" scene as the program builds it: the lobby window at the scene's root (it outlives
// the scene while it loads the level) with its bar, the own player's row (the template of the
// other players' rows) and the mission panel.

#include "platform/core/Scene.h"

class LobbyScene {
 public:
  LobbyScene() = delete;

  static void Build(engine::Scene& scene);
};
