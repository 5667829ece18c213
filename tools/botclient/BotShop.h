#pragma once
// The bot's visit to the weapon shop at the home base, as a player makes it: it walks into the
// shop's zone of the hub by touching the hub's place button for it (HubPlaces), touches the HUD's shop button once the
// store's prices are read, reads the weapon the shop offers first (the cheapest it does not own), touches its buy
// button and waits for the backend's answer: the game's purchased-weapon event, or the message box of a refusal. It
// says what the screen shows before and after, from the shop's own labels and the HUD's weapon button of the weapon's
// slot:
//   "shop: offers F1Grenade at "900 £", coins 1700, slot 4 holds nothing"
//   "shop: bought F1Grenade: coins 800, slot 4 holds F1Grenade"
//   "shop: refused F1Grenade: coins 1700, slot 4 holds nothing"
// Call Update before the road answers the frame's message boxes.

#include <functional>
#include <string>

#include "platform/core/Object.h"

#include "hud/PlayerIndicatorsController.h"

class WeaponShop;

namespace botclient {

// Touches the home base's place button that walks the player to `location`; false when the
// base shows no such button or the touch did not land.
bool TouchHubPlace(PlayerIndicatorsController::TriggerLocationType location);

class ShopVisit {
 public:
  explicit ShopVisit(std::function<void(const std::string&)> say);
  ~ShopVisit();
  ShopVisit(const ShopVisit&) = delete;
  ShopVisit& operator=(const ShopVisit&) = delete;

  // One frame of the visit; true once the backend has answered the purchase.
  bool Update();
  // What went wrong, once Update is true; empty when the visit ended with an answer.
  const std::string& failure() const { return _failure; }

 private:
  enum class Stage { Zone, Shop, Buy, Answer, Done };
  std::string Screen(const WeaponShop& shop) const;

  std::function<void(const std::string&)> _say;
  Stage _stage = Stage::Zone;
  std::string _weapon;  // the item id of the weapon bought
  int _slot = -1;
  int _purchasedHandler = -1;
  bool _granted = false;
  std::string _failure;
  std::string _untouched;
  bool _walking = false;  // the walk into the shop's zone was started
};

}  // namespace botclient
