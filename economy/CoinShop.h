#pragma once
// What the coin shops share: the price table's item ids, the balance check, the price caption,
// the not-enough-money box and the purchase report. Prices come from the player data store's
// table; the balance is its StandardCoins.
//
//   if (!coinshop::CanAfford(coinshop::Balance(), price)) co_await coinshop::NotEnoughMoney(price,
//   coinshop::Balance());

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Task.h"

struct WeaponSettings;
class Inventory;

namespace coinshop {

inline constexpr const char* kMedkitItem = "Medkit";

// The price item of a weapon's ammunition: "<item name> Ammo".
std::string AmmoItem(const WeaponSettings& weapon);
// The table's price of the item; none when the table lacks it (or there is no store).
std::optional<unsigned> FindPrice(std::string_view itemId);
// The same, 0 for an item the table lacks.
unsigned Price(std::string_view itemId);
// The catalogue weapon not owned with a known price that costs least, the earlier one on a tie;
// null when there is none. The weapon shop opens on it and the save-for goal aims at it.
WeaponSettings* CheapestWeaponNotOwned(const Inventory& loadout);
// The coin balance; 0 without a store.
int Balance();
// A negative balance buys nothing; one equal to the price buys.
inline bool CanAfford(int money, unsigned price) {
  return money >= 0 && static_cast<long long>(money) >= static_cast<long long>(price);
}
// "<price> £".
std::string PriceCaption(unsigned price);
// The "NotEnoughMoney" box with the price and the balance; completes once it is closed.
engine::Task<void> NotEnoughMoney(unsigned price, int money);
// The "BuyWeaponsError" box; completes once it is closed.
engine::Task<void> PurchaseError();
// A purchase event with its price, the balance before it, the product and the premium status.
void ReportPurchase(std::string_view eventName, unsigned price, int money, std::string_view product);

}  // namespace coinshop
