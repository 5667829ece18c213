#pragma once
// Sends the player into the first or the second multiplayer tutorial battle in place of the
// match a button asked for (quick play, a map window's game mode), while the scene has a
// tutorial runner and the second battle has not been entered yet. Install() makes it the answer
// of TutorialLevelLoader::TryPlayTutorialLvl.
//
// Entering a battle adds its main key ("TutorialMPLevel1", "TutorialMPLevel2") and saves it
// before the match starts, so that a failed start still counts as entered.

#include <string>

#include "content/MapsConfig.h"

namespace Tutorial {

class TutorialLevelStarter {
 public:
  TutorialLevelStarter() = delete;

  // What the choice depends on.
  struct Situation {
    bool hasRunner = false;      // the scene has a tutorial runner
    bool enteredSecond = false;  // "TutorialMPLevel2" is held
    bool secondOpen = false;     // the second battle is open to the player
    std::string gameMode;        // empty for quick play
    std::string firstGameMode;   // the two battles' game modes
    std::string secondGameMode;
    bool firstDownloaded = false;  // the battles' content is all there
    bool secondDownloaded = false;
  };
  // The choice: the battle to start (0 for none) and the analytics event to report (may be
  // empty).
  struct Choice {
    int level = 0;
    std::string event;
    bool operator==(const Choice&) const = default;
  };
  static Choice Choose(const Situation& situation);

  // Chooses for the current scene and player; starts the chosen battle and gives true, or
  // gives false for the caller to go on with its own match.
  static bool TryPlayTutorialLvl(const std::string& gameMode);

  static void Install();
};

}  // namespace Tutorial
