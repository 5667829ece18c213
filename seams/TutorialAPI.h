#pragma once
// The tutorial facade: the single entry through which the game raises tutorial events and the
// tutorial's triggers and runner hear them. It exists in every scene and survives scene loads,
// so callers never test for it.
//
//   TutorialAPI::Instance()->Events.DeathScreenActivated.Invoke();

#include <functional>
#include <string>
#include <utility>

#include "platform/core/Event.h"
#include "platform/core/Singleton.h"

class TutorialAPI : public engine::Component {
 public:
  class IntArgEvent : public engine::Event<int> {};

  // The game-wide tutorial events. Subscribers that never remove their listener use
  // AddOwnedListener, so that a destroyed subscriber is skipped.
  struct TutorialEvents {
    // The whole armour points a mob has lost so far, whenever that number changes.
    IntArgEvent SpentArmorPointsMob;
    // The local player's death screen opened.
    engine::Event<> DeathScreenActivated;
    // ... and closed again at the respawn.
    engine::Event<> DeathScreenClosed;
    // The application went to the background, and came back.
    engine::Event<> OnApplicationPause;
    engine::Event<> OnApplicationResume;
    // The player is back at the home base.
    engine::Event<> BaseRespawn;
    // The local player moved (while the tutorial asks for move reports).
    engine::Event<> OnPlayerMove;
    // The skins store's stand-in window opened.
    engine::Event<> SkinsStoreScreenActivated;
  };

  // The tutorial wants to hear when the player moves.
  static inline bool canSendMove = false;
  void SendMove() {
    if (canSendMove) Events.OnPlayerMove.Invoke();
  }

  // The facade, made on "[TutorialAPI]" on first use; never null.
  static TutorialAPI* Instance() { return engine::Singleton<TutorialAPI>::Get({.persistent = true}); }

  TutorialEvents Events;

  // Index of the current tutorial wave, written by the wave director; kept across scene loads.
  int CurrentWaveIndex() const { return _currentWaveIndex; }
  void SetCurrentWaveIndex(int index) { _currentWaveIndex = index; }

 private:
  int _currentWaveIndex = 0;
};

// Plays the next multiplayer tutorial level in place of a chosen mission when the tutorial asks
// for it. The tutorial fills in Play; without it there is no tutorial level to play.
class TutorialLevelLoader {
 public:
  // True when a tutorial level was started for `gameMode`.
  static inline std::function<bool(const std::string& gameMode)> Play;

  bool TryPlayTutorialLvl(const std::string& gameMode) const { return Play ? Play(gameMode) : false; }
};
