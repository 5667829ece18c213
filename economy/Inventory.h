#pragma once
// The weapon loadout: which weapon the local player carries in each of ten slots. It starts
// from the start weapons named on the component, then follows the weapons the player owns and
// has selected per slot in the player data store. The weapon shop changes it and saves it; the
// HUD's weapon selector, the ammunition vending and the first-person weapons follow its events.
// On the dedicated server it does not set itself up when it starts.
//
//   if (Inventory* loadout = Inventory::Instanse()) loadout->RefreshWeaponAmmo();

#include <array>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "player/WeaponLoadout.h"
#include "player/WeaponSettings.h"

// The catalogue of every weapon on sale, in the shops' order; lookups take the first match.
class ShopData : public engine::Object {
 public:
  static constexpr const char* kResourcePath = "ShopData";

  std::vector<engine::Ref<WeaponSettings>> AllWeapons;
};

class Inventory : public WeaponLoadout {
 public:
  static constexpr std::size_t kSlots = 10;

  engine::Ref<::ShopData> ShopData;  // loaded by Init; a loaded catalogue marks the loadout set up
  std::array<engine::Ref<WeaponSettings>, kSlots> ActiveWeapons;  // by ShopSettings.SlotID; null: empty
  std::vector<engine::Ref<WeaponSettings>> StartWeapons;
  std::vector<std::string> _activeWeapons;  // the start weapons' names, set in the scene
  engine::Event<> OnActiveWeaponsChanged;
  bool LoadingFromPlayerPrefs = true;

  // The scene's loadout, set up on first access; null in a scene without one.
  static Inventory* Instanse();

  // Loads the catalogue, places the start weapons and starts following the player data store;
  // once per component.
  void Init();
  // The first weapon of the catalogue whose item id or asset name is `name`; null when none.
  WeaponSettings* FindWeapon(const std::string& name) const;
  // Puts the weapon into its slot only while that slot is empty.
  void TryAddWeapons(const std::string& newWeaponName);
  void TryAddWeapons(WeaponSettings* newWeapon);
  // Puts the weapon into its slot, replacing what was there.
  void SetActiveWeapon(WeaponSettings* newWeapon);
  bool IsActiveWeapon(const WeaponSettings* weapon) const;
  bool IsPurchased(const WeaponSettings* weapon) const;
  engine::Task<bool> BuyWeapon(const WeaponSettings* weapon);
  // The coin price from the store's price table; 0 when the table has none.
  unsigned GetPrice(const WeaponSettings* weapon) const;
  // Takes the owned and selected weapons into their slots; never empties a slot.
  void RefreshWeapons();
  // Writes the owned weapons of the slots into the selection and saves it.
  void SaveSelectedWeapons();
  void RefreshWeaponAmmo() { OnRefreshWeaponAmmo.Invoke(); }
  void RefreshActiveWeaponAmmo() { OnRefreshActiveWeaponAmmo.Invoke(); }

  void Start() override;

 private:
  static int SlotOf(const WeaponSettings& weapon);

  static inline engine::Ref<Inventory> _instance;
  bool _catalogueMissingLogged = false;
};
