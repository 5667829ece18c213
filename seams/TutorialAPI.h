#pragma once
// The tutorial facade: the single entry through which the game raises tutorial events and the
// tutorial's triggers and runner hear them. It exists in every scene and survives scene loads,
// so callers never test for it.
//
//   TutorialAPI::Instance()->Events.DeathScreenActivated.Invoke();
//   TutorialAPI::Instance()->SetPause(true);  // the player's control off, game time frozen

#include <functional>
#include <string>
#include <utility>

#include "platform/core/Event.h"
#include "platform/core/Singleton.h"
#include "platform/core/Task.h"

class TutorialAPI : public engine::Component {
 public:
  class IntArgEvent : public engine::Event<int> {};

  // The game-wide tutorial events. Subscribers that never remove their listener use
  // AddOwnedListener, so that a destroyed subscriber is skipped.
  struct TutorialEvents {
    // A tutorial wave started (a second after the wave director began it).
    engine::Event<> StartedWave;
    // The whole armour points a mob has lost so far, whenever that number changes.
    IntArgEvent SpentArmorPointsMob;
    // The local player's death screen opened; it closed at the respawn.
    engine::Event<> DeathScreenActivated;
    engine::Event<> DeathScreenClosed;
    // A result window started; the player took its reward.
    engine::Event<> VictoryWindowActivated;
    engine::Event<> RewardReceived;
    // The highest shop zone the player stands in changed to a shop, or to none of these.
    engine::Event<> EnteredWeaponsStoreTrigger;
    engine::Event<> EnteredSkinsStoreTrigger;
    engine::Event<> EnteredMapStoreTrigger;
    engine::Event<> ExitStoreTrigger;
    // The application went to the background, and came back.
    engine::Event<> OnApplicationPause;
    engine::Event<> OnApplicationResume;
    // The player is back at the home base.
    engine::Event<> BaseRespawn;
    // The local player moved (while the tutorial asks for move reports).
    engine::Event<> OnPlayerMove;
    // The skins store's stand-in window opened; the weapon shop opened.
    engine::Event<> SkinsStoreScreenActivated;
    engine::Event<> WeaponsStoreScreenActivated;
    // A weapon was bought for coins: its shop item id.
    IntArgEvent PurchasedWeapon;
    // The player asked to leave a tutorial battle for the home base.
    engine::Event<> LeaveTutorialBattle;
  };

  // The tutorial containers a new player owns until the tutorial opens them.
  static constexpr const char* kMoneyToBuyMapContainer = "tutorial_money_to_buy_map";
  static constexpr const char* kMoneyToBuyWeaponContainer = "tutorial_money_to_buy_weapon";
  static constexpr const char* kFreeStatusContainer = "tutorial_silver_status_1";

  // Locks (true) or unlocks (false) the local player's control on behalf of `owner`; the tutorial
  // fills it in from the player's input controller. Empty: there is no control to lock.
  static inline std::function<void(engine::Object* owner, bool locked)> ControlLock;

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

  // The tutorial pause: true locks the player's control (the facade as owner) and freezes game
  // time; false unlocks one lock of the facade and lets game time run again.
  void SetPause(bool state);

  // The free tutorial grants: whether the player still owns each container, and its opening
  // (the task's result is the store's answer; ownership is not checked first).
  bool CanGetMoneyToBuyMap() const { return Owns(kMoneyToBuyMapContainer); }
  bool CanGetMoneyToBuyWeapon() const { return Owns(kMoneyToBuyWeaponContainer); }
  bool CanGetFreeStatus() const { return Owns(kFreeStatusContainer); }
  engine::Task<bool> GetMoneyToBuyMap() { return Open(kMoneyToBuyMapContainer); }
  engine::Task<bool> GetMoneyToBuyWeapon() { return Open(kMoneyToBuyWeaponContainer); }
  engine::Task<bool> GetFreeStatus() { return Open(kFreeStatusContainer); }

  // A disabled facade holds no lock on the player; game time is left as it is.
  void OnDisable() override;

 private:
  static bool Owns(const char* container);
  static engine::Task<bool> Open(const char* container);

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
