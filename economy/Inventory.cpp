/*
 * Holds the weapon chosen for each slot and keeps it in step with the player's purchases and saved
 * selection. Init loads the catalogue, fills empty slots with the start weapons and then, if
 * enabled, subscribes to the purchases, whose listener applies the saved selection through
 * RefreshWeapons. SaveSelectedWeapons goes the other way, from the slots to the player data.
 * Lookups by name search the catalogue, so they find nothing until Init has succeeded.
 */
#include "economy/Inventory.h"

#include "foundations/Role.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "seams/PlayerDataController.h"

Inventory* Inventory::Instanse() {
  if (!_instance) {
    _instance = engine::FindObjectOfType<Inventory>(true);
    // Init runs here as well as in Start, so a caller that comes before Start gets a filled
    // loadout; once the catalogue is loaded, a further run returns at its first test.
    if (_instance) _instance->Init();
  }
  return _instance.get();
}

void Inventory::Start() {
  if (!Role::IsDedicatedServer()) Init();
}

int Inventory::SlotOf(const WeaponSettings& weapon) {
  const int slot = weapon.ShopSettings.SlotID;
  // A slot equal to kSlots is already out of range; -1 lets callers test before indexing
  // ActiveWeapons.
  return slot >= 0 && slot < static_cast<int>(kSlots) ? slot : -1;
}

void Inventory::Init() {
  if (ShopData) return;
  // The member hides the type of the same name, hence the leading :: on both uses.
  ShopData = engine::Resources::Load<::ShopData>(::ShopData::kResourcePath);
  if (!ShopData) {
    // Stays unset: every later access tries again, and says so once.
    if (!_catalogueMissingLogged) engine::Debug::LogError("The weapon catalogue \"ShopData\" is missing", this);
    _catalogueMissingLogged = true;
    return;
  }
  StartWeapons.clear();
  for (const std::string& name : _activeWeapons) {
    if (WeaponSettings* weapon = FindWeapon(name)) StartWeapons.emplace_back(weapon);
  }
  // Start weapons must go in before the listener runs: they take only empty slots, while the saved
  // selection replaces what is there.
  for (const engine::Ref<WeaponSettings>& weapon : StartWeapons) TryAddWeapons(weapon.get());
  if (LoadingFromPlayerPrefs) {
    if (PlayerDataController* player = PlayerDataController::Instanse()) {
      player->PurchasedWeapons.AddListenerAndRun(this, [this](const OrderedKeySet&) { RefreshWeapons(); });
    }
  }
}

WeaponSettings* Inventory::FindWeapon(const std::string& name) const {
  if (!ShopData) return nullptr;
  for (const engine::Ref<WeaponSettings>& weapon : ShopData->AllWeapons) {
    // Either name matches, and the first hit in catalogue order wins.
    if (weapon && (weapon->ShopSettings.itemName == name || weapon->name() == name)) return weapon.get();
  }
  return nullptr;
}

void Inventory::TryAddWeapons(const std::string& newWeaponName) { TryAddWeapons(FindWeapon(newWeaponName)); }

void Inventory::TryAddWeapons(WeaponSettings* newWeapon) {
  if (newWeapon == nullptr) return;
  const int slot = SlotOf(*newWeapon);
  // An occupied slot is left alone and no event fires, so of two start weapons for one slot the
  // first listed stays.
  if (slot < 0 || ActiveWeapons[slot]) return;
  ActiveWeapons[slot] = newWeapon;
  OnActiveWeaponsChanged.Invoke();
}

void Inventory::SetActiveWeapon(WeaponSettings* newWeapon) {
  if (newWeapon == nullptr) return;
  const int slot = SlotOf(*newWeapon);
  if (slot < 0) {
    engine::Debug::LogError("Weapon " + newWeapon->ShopSettings.itemName + " has no loadout slot", this);
    return;
  }
  ActiveWeapons[slot] = newWeapon;
  OnActiveWeaponsChanged.Invoke();
}

bool Inventory::IsActiveWeapon(const WeaponSettings* weapon) const {
  if (weapon == nullptr) return false;
  const int slot = SlotOf(*weapon);
  return slot >= 0 && ActiveWeapons[slot].get() == weapon;
}

bool Inventory::IsPurchased(const WeaponSettings* weapon) const {
  PlayerDataController* player = PlayerDataController::Instanse();
  return weapon != nullptr && player != nullptr &&
         player->PurchasedWeapons.Value().Contains(weapon->ShopSettings.itemName);
}

engine::Task<bool> Inventory::BuyWeapon(const WeaponSettings* weapon) {
  PlayerDataController* player = PlayerDataController::Instanse();
  if (weapon == nullptr || player == nullptr) return engine::FromResult(false);
  return player->BuyWeapon(weapon->ShopSettings.itemName);
}

unsigned Inventory::GetPrice(const WeaponSettings* weapon) const {
  PlayerDataController* player = PlayerDataController::Instanse();
  if (weapon == nullptr || player == nullptr) return 0;
  auto it = player->WeaponsPrices.find(weapon->ShopSettings.itemName);
  return it == player->WeaponsPrices.end() ? 0 : it->second;
}

void Inventory::RefreshWeapons() {
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player != nullptr && ShopData) {
    const OrderedKeySet& owned = player->PurchasedWeapons.Value();
    const std::vector<std::string>& selected = player->SelectedWeapons.Value();
    for (const engine::Ref<WeaponSettings>& weapon : ShopData->AllWeapons) {
      if (!weapon) continue;
      const int slot = SlotOf(*weapon);
      if (slot < 0 || slot >= static_cast<int>(selected.size())) continue;
      const std::string& id = weapon->ShopSettings.itemName;
      if (selected[slot] == id && owned.Contains(id)) SetActiveWeapon(weapon.get());
    }
  }
  // Runs even without a match, and after the event each SetActiveWeapon call fires: two matching
  // weapons give three events.
  OnActiveWeaponsChanged.Invoke();
}

void Inventory::SaveSelectedWeapons() {
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr) return;
  const OrderedKeySet& owned = player->PurchasedWeapons.Value();
  // In place: the selection's listeners are not called.
  std::vector<std::string>& selected = player->SelectedWeapons.MutableValue();
  if (selected.size() < kSlots) selected.resize(kSlots);
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    const engine::Ref<WeaponSettings>& weapon = ActiveWeapons[slot];
    // A slot that is empty or holds a weapon not owned, such as an unbought start weapon, keeps
    // its earlier saved name.
    if (weapon && owned.Contains(weapon->ShopSettings.itemName)) selected[slot] = weapon->ShopSettings.itemName;
  }
  player->SaveSelectedWeapons();
}
