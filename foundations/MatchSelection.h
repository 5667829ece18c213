#pragma once
// The current match selection and the lobby's open flag: state that outlives scenes. The game
// flow writes it (its scene loader and lobby name the same values `LoadScene::CurrentScene`,
// `Lobby::LobbyIsActive`, ...); the layers below the flow read it here. Empty before anything
// is selected and outside a match. The game mode and the lobby flag are the music's too, which
// reads them below the seams (LobbyState).

#include <string>

#include "foundations/LobbyState.h"

class MatchSelection {
 public:
  MatchSelection() = delete;

  static constexpr const char* BaseScene = "LVL_BASE";  // the home base

  static inline std::string CurrentScene;
  static inline std::string& CurrentGamemode = LobbyState::CurrentGamemode;  // such as "Boss"
  static inline std::string CurrentArrangement;
  static inline std::string CurrentScenario;

  // True while the pre-match lobby is open.
  static inline bool& LobbyIsActive = LobbyState::LobbyIsActive;
};
