#pragma once
// The pre-match lobby. This first cut carries only its class-wide flag.

class Lobby {
 public:
  Lobby() = delete;

  // True while the lobby window is open.
  static inline bool LobbyIsActive = false;
};
