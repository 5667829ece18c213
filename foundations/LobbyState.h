#pragma once
// What the music reads of the match selection: the pre-match lobby's open flag and the current
// game mode. They live here, below every game folder, and outlive scenes; the game flow's
// lobby and scene loader (and the seams' match selection) write these very variables.

#include <string>

struct LobbyState {
  LobbyState() = delete;

  // True while the pre-match lobby is open.
  static inline bool LobbyIsActive = false;
  // The game mode of the current match selection, such as "Boss"; empty outside a match.
  static inline std::string CurrentGamemode;
};
