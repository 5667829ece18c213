#pragma once
// The player data store: the one store of everything that persists about the player, published
// as observable values, with the backend behind abstract operations. The object template
// "Managers/PlayerDataController" (or a scene) decides which implementation runs; without
// either, the offline store stands in.
//
//   co_await PlayerDataController::Instanse()->AuthenticatedTask();
//   PlayerDataController::Instanse()->StandardCoins.AddListenerAndRun(this, [this](const int& c) { Show(c); });

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundations/EventValue.h"
#include "foundations/OrderedKeySet.h"
#include "foundations/PremiumStatus.h"
#include "platform/core/Component.h"
#include "platform/core/Singleton.h"
#include "platform/core/Task.h"
#include "seams/RPGController.h"

class PlayerDataController : public engine::Component {
 public:
  // One place of the rating leaderboard, as the backend reports it.
  struct LeaderboardEntry {
    int Position = 0;  // 0-based
    std::string PlayerId;
    std::string DisplayName;
    int StatValue = 0;
  };

  PlayerDataController() { SelectedWeapons.MutableValue().resize(10); }

  static PlayerDataController* Instanse();

  // The backend's rule for a display name: at most this many characters. A match server takes
  // no longer one from a client, since it copies the name to every player.
  static constexpr std::size_t kMaxDisplayNameCharacters = 32;
  // Whether `name` (UTF-8) keeps to that rule.
  static bool DisplayNameFits(std::string_view name);

  // Observable values: made once with the store and never replaced; "set" notifies every
  // listener, also with an equal value.
  EventValue<int> InitProgress;  // start-up progress, 10 to 100
  EventValue<int> StandardCoins;
  EventValue<int> PendingCoins;
  EventValue<int> AntiDeathBooster;
  EventValue<std::optional<RPGController::ExperienceData>> ExperienceData;
  EventValue<std::optional<std::vector<int>>> PendingRewardLevels;
  EventValue<int> LeaderboardRating;
  EventValue<std::optional<std::vector<LeaderboardEntry>>> LeaderboardTop;
  EventValue<std::optional<std::vector<LeaderboardEntry>>> LeaderboardBottom;
  EventValue<std::map<std::string, int>> CompletedMaps;  // a value above 0: completed
  EventValue<OrderedKeySet> PurchasedWeapons;
  EventValue<OrderedKeySet> TutorialContainers;
  EventValue<std::vector<std::string>> SelectedWeapons;  // one item id per loadout slot, 10 slots
  EventValue<OrderedKeySet> TutorialMainState;
  EventValue<OrderedKeySet> TutorialContextState;
  EventValue<std::optional<std::string>> ActualDisplayName;
  // True while backend requests keep failing with a connection error; outlives every store.
  static inline EventValue<bool> HasNetworkError;
  // Set on a client once a match's level has started; outlives every store. Nothing reads it yet.
  static inline bool PlayerAfterBattle = false;

  // When the premium statuses end (UTC); the minimum time point when the player has none.
  std::chrono::system_clock::time_point GoldStatusExpiration{};
  std::chrono::system_clock::time_point SilverStatusExpiration{};
  // Gold while its expiry is later than now, else Silver likewise, else NoStatus; a status that
  // ends exactly now has ended.
  PremiumStatus Status() const { return StatusAt(std::chrono::system_clock::now()); }
  PremiumStatus StatusAt(std::chrono::system_clock::time_point now) const {
    if (GoldStatusExpiration > now) return PremiumStatus::Gold;
    if (SilverStatusExpiration > now) return PremiumStatus::Silver;
    return PremiumStatus::NoStatus;
  }

  // Completes once the player is logged in and the account data is loaded; never times out.
  virtual engine::Task<void> AuthenticatedTask() = 0;
  // The backend player id, known after login.
  virtual std::string ID() const = 0;
  // The player is logged in.
  virtual bool Authenticated() const = 0;
  // The "UserState" document has been loaded (or an empty record took the place of a missing one).
  virtual bool UserStateIsLoaded() const = 0;
  // Starts adding experience on the backend; ExperienceData follows its answer.
  virtual void AddExperience(int amount) = 0;

  // The player's display name: the edited one once known, else empty.
  virtual std::string DisplayName() const { return ActualDisplayName.Value().value_or(std::string()); }
  // Backend operations; a store without a backend completes them at once and changes nothing.
  // Reloads the inventory and the currencies (pending coins included) from the backend.
  virtual engine::Task<void> RefreshInventoryTask() { return engine::CompletedTask(); }
  // Starts the reload without waiting; and the same after `seconds` (once logged in).
  virtual void RefreshInventory() {}
  virtual void WaitRefreshInventory(float /*seconds*/) {}
  // Books the coins of levels the player left unfinished on the backend.
  virtual engine::Task<void> UnfinishedLevelsReward() { return engine::CompletedTask(); }
  // Reloads the leaderboard values.
  virtual engine::Task<void> UpdateLeaderboard() { return engine::CompletedTask(); }
  // Resets the player's whole progress on the backend (the developer options' button).
  virtual engine::Task<void> ResetProgress() { return engine::CompletedTask(); }
  // Writes both tutorial key sets to the backend as they stand.
  virtual void SaveTutorialState() {}
  // Opens one of the player's tutorial containers; true when the backend granted it.
  virtual engine::Task<bool> OpenContainer(std::string /*itemId*/) { return engine::FromResult(false); }

  // Resets the tutorial on the backend and reloads the inventory; the local key sets stay.
  virtual engine::Task<void> ResetTutorial() { return engine::CompletedTask(); }
  // Coins and boosters on the backend: each change shows at once and the backend's balance
  // follows. An amount of 0 or less grants nothing; a spend beyond the balance spends nothing.
  virtual void AddMoney(int /*amount*/) {}
  virtual void AddAntiDeathBooster(int /*amount*/) {}
  virtual void SubtractAntiDeathBooster(int /*amount*/) {}
  // Claims the reward of a reached level; the level leaves PendingRewardLevels at once.
  virtual void ClaimRewardForLevelUp(int /*level*/) {}
  // Asks the backend to pay a claimed task's payment (its id) once more, after a rewarded
  // video; the backend pays what it paid for the claim, once. True when it paid.
  virtual engine::Task<bool> ClaimTaskRewardAgain(std::string /*paymentId*/) { return engine::FromResult(false); }
  // Books the finished level: the pending coins times `multiplier` move to the coins at once;
  // completes after the backend and the reloads.
  virtual engine::Task<void> LevelComplete(int /*multiplier*/) { return engine::CompletedTask(); }
  engine::Task<void> LevelComplete() { return LevelComplete(1); }
  // Books the reward of an advert watched after death and spends one booster.
  virtual void DiedAds() {}
  // Read the experience record and the pending reward levels and set their values.
  virtual engine::Task<RPGController::ExperienceData> GetExperienceData() {
    return engine::FromResult(RPGController::ExperienceData{});
  }
  virtual engine::Task<std::optional<std::vector<int>>> GetPendingRewardLevels() {
    return engine::FromResult(std::optional<std::vector<int>>());
  }

  // ---- the loadout's and the settings windows' operations; a store without a backend keeps
  // the values here and buys nothing.
  // Coin prices by item id; the store refresh fills them.
  std::map<std::string, unsigned> WeaponsPrices;
  // Sends a new display name to the backend; ActualDisplayName follows its answer.
  virtual void SetDisplayName(std::string value) { ActualDisplayName.SetValue(std::move(value)); }
  // Coin purchases of one item of the price table; true when the backend granted it. A weapon
  // counts as owned at once; a consumable takes its price from StandardCoins at once, and is
  // refused without a call when the balance is short.
  virtual engine::Task<bool> BuyWeapon(std::string /*itemId*/) { return engine::FromResult(false); }
  virtual engine::Task<bool> BuyEquipment(std::string /*itemId*/) { return engine::FromResult(false); }
  // Saves SelectedWeapons with the player's state.
  virtual void SaveSelectedWeapons() {}
  // Whether the rate-the-game window may be offered now; a store without a backend never offers it.
  virtual bool CanShowGameRateWindow() { return false; }
  virtual int GameRate() const { return _gameRate; }
  virtual void SetGameRate(int value) { _gameRate = value; }
  virtual int CancellGameRateCount() const { return _cancellGameRateCount; }
  virtual void SetCancellGameRateCount(int value) { _cancellGameRateCount = value; }

 private:
  int _gameRate = 0;
  int _cancellGameRateCount = 0;
};
