#pragma once
// What the client's scenes of play hold besides their own objects: the home base and every
// level's client scene carry the weapon loadout and the gameplay HUD, and the first of them the
// rewarded adverts' manager, which lasts for the run. The client's first scene makes the
// experience controller, which lasts for the run too. The dedicated server's scenes hold none of
// these.

#include <string>

class ClientSceneParts {
 public:
  ClientSceneParts() = delete;

  static constexpr const char* kAdsGameId = "tarnby";
  static constexpr const char* kRewardedVideoPlacement = "rewardedVideo";

  // The scene's loadout, following the player's owned and selected weapons, and the adverts'
  // manager with its rewarded video when the run has none yet.
  static void AddLoadoutAndAdverts();
  // The experience controller, when the run has none yet.
  static void AddExperienceController();
};
