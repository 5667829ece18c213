#pragma once
// The pre-match lobby. This first cut carries only its class-wide flag, which the layers below
// the flow read as MatchSelection::LobbyIsActive.

#include "seams/MatchSelection.h"

class Lobby {
 public:
  Lobby() = delete;

  // True while the lobby window is open.
  static inline bool& LobbyIsActive = MatchSelection::LobbyIsActive;
};
