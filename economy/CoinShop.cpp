/*
 * Answers price and balance questions for the coin shops from the player data store, and shows
 * their message boxes. Each lookup fetches the store anew and falls back to no price or zero coins
 * when it is absent. FindPrice underlies two others: Price flattens its result to a number, while
 * CheapestWeaponNotOwned needs to see the missing case.
 */
#include "economy/CoinShop.h"

#include "analytics/Metrica.h"
#include "economy/Inventory.h"
#include "foundations/Localization.h"
#include "foundations/PremiumStatus.h"
#include "player/WeaponSettings.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"

namespace coinshop {

std::string AmmoItem(const WeaponSettings& weapon) { return weapon.ShopSettings.itemName + " Ammo"; }

std::optional<unsigned> FindPrice(std::string_view itemId) {
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr) return std::nullopt;
  auto it = player->WeaponsPrices.find(std::string(itemId));
  if (it == player->WeaponsPrices.end()) return std::nullopt;
  return it->second;
}

// An unlisted item and a free one look alike here; a caller that must tell them apart uses
// FindPrice.
unsigned Price(std::string_view itemId) { return FindPrice(itemId).value_or(0); }

WeaponSettings* CheapestWeaponNotOwned(const Inventory& loadout) {
  if (!loadout.ShopData) return nullptr;
  WeaponSettings* cheapest = nullptr;
  unsigned lowest = 0;
  for (const engine::Ref<WeaponSettings>& weapon : loadout.ShopData->AllWeapons) {
    if (!weapon || loadout.IsPurchased(weapon.get())) continue;
    // A weapon without a price cannot be bought: never the one to offer.
    std::optional<unsigned> price = FindPrice(weapon->ShopSettings.itemName);
    if (!price) continue;
    // The null test lets the first priced weapon in, since lowest starts at 0 and no price is
    // below that. With prices 300, 200, 200 the second weapon is kept.
    if (cheapest == nullptr || *price < lowest) {
      cheapest = weapon.get();
      lowest = *price;
    }
  }
  return cheapest;
}

int Balance() {
  PlayerDataController* player = PlayerDataController::Instanse();
  return player != nullptr ? player->StandardCoins.Value() : 0;
}

std::string PriceCaption(unsigned price) { return std::to_string(price) + " \xC2\xA3"; }

engine::Task<void> NotEnoughMoney(unsigned price, int money) {
  engine::Task<void> closed = AbstractUIManager::OneButtonDialog(
      DialogLocalization("NotEnoughMoney", {{"{price}", std::to_string(price)}, {"{money}", std::to_string(money)}}));
  co_await closed;
}

engine::Task<void> PurchaseError() {
  engine::Task<void> closed = AbstractUIManager::OneButtonDialog(DialogLocalization("BuyWeaponsError"));
  co_await closed;
}

void ReportPurchase(std::string_view eventName, unsigned price, int money, std::string_view product) {
  PlayerDataController* player = PlayerDataController::Instanse();
  const PremiumStatus status = player != nullptr ? player->Status() : PremiumStatus::NoStatus;
  // The unsigned price is widened so that a value above the int range stays positive.
  Metrica::ReportEvent(eventName, {{"price", static_cast<long long>(price)},
                                   {"available money", static_cast<long long>(money)},
                                   {"product", std::string(product)},
                                   {"satus", std::string(PremiumStatusName(status))}});
}

}  // namespace coinshop
