#pragma once
// The whole client road of one player, driven by a bot as a player would drive it: the game's
// own client scenes, set up as the program sets them up, from the first scene to the home base,
// the map, a mission's Play, the match from the matchmaking service, the lobby, the match, the
// result and back to the home base. The game finds the service itself (the setting
// TARNBY_MATCHMAKING_HOST) and goes home from the result window; the bot only reads what the
// window manager shows, presses its buttons (and answers its message boxes) as a player would,
// plays through the player's input, and prints a line per step ("botclient: road: ...").
// A player the start sends into the first tutorial battle (a new account) plays that match in
// the same way before the home base ("botclient: road: tutorial battle ..."). With
// TARNBY_BACKEND_URL the player is the game's own online account (a fresh data folder is a new
// one, a kept one the returning player); without it, a player who finished the tutorial.
// Buttons are pressed as touches through the UI event system: a button that another window
// covers, or that is off the screen, takes none, and the bot tries again on a later frame.

#include <functional>
#include <string>

namespace engine {
class GameObject;
}

namespace botclient {

struct RoadOptions {
  std::string player;  // the player's id and display name
  std::string scene = "TestLevel";
  double timeoutSeconds = 120;  // for the whole road
  bool printWindows = false;    // print what the screen shows at every step (a failure always does)
  // Gives a rig template the bot's rifle (a bot has no loadout); false when it can't.
  std::function<bool(engine::GameObject& rigTemplate)> armRig;
  bool toBase = false;  // end at the first home base, after the tutorial battle if any
};

// The scene's loadout (none in a scene without one) carries the weapons of the bot's rig, so
// that the HUD's weapon buttons keep the bot's rifle in its hands. Call it before the scene's
// objects start.
void CarryRigWeaponsInLoadout(const engine::GameObject& rig);

// Runs the road in this process; 0 when the player is back at the home base after a result,
// 1 when a step failed or the road did not end within the time-out.
int RunRoad(const RoadOptions& options);

}  // namespace botclient
