#pragma once
// The two vending windows of a match: the ammunition window refills the ammunition of the
// loadout's weapons (one slot per weapon with a first-person weapon on the local rig, and a
// button that refills every slot not full), the medkit window refills the local player's
// medkits. Both refill at once and book the purchase with the backend in the background; a
// refused booking shows "BuyWeaponsError" and leaves the refill in place.
//
//   engine::Task<void> closed = UIManager::AmmoShop();  // "UI/AmmoSlots"; "UI/MedicSlots" likewise

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Task.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "seams/AbstractDialog.h"

struct WeaponSettings;
class FirstPersonWeaponController;
class CharacterHitPoints;

// One slot of the ammunition window; its object is named after its price item.
class AmmoSlot : public engine::Component {
 public:
  engine::Ref<engine::Image> _ammoIcon;
  engine::Ref<engine::Image> _weaponIcon;
  engine::Ref<engine::Text> _priceText;
  engine::Ref<engine::Button> _priceButton;
  engine::Color _normalTextColor{1.f, 1.f, 1.f, 1.f};
  engine::Color _ammoFullTextColor{0.5f, 0.5f, 0.5f, 1.f};
  engine::Ref<WeaponSettings> Weapon;
  bool AmmoIsFull = false;

  engine::Button* priceButton() const { return _priceButton.get(); }
  // Price 0 shows the slot as full, without a click action.
  void Init(WeaponSettings* weapon, unsigned price, std::function<void()> onClick);
  // The price button's usable state and whether its image shows.
  void SetButtonState(bool enabled);

  void RemapReferences(const engine::ObjectRemap& map) override;
};

class AmmoSlots : public AbstractDialog {
 public:
  static constexpr const char* kTemplatePath = "UI/AmmoSlots";

  engine::Ref<engine::Button> _backButton;
  engine::Ref<AmmoSlot> _ammoSlotTemplate;
  engine::Ref<engine::Text> _allPriceText;
  engine::Ref<engine::Button> _allButton;
  std::vector<engine::Ref<AmmoSlot>> _ammoSlots;  // in loadout slot order
  unsigned _allPrice = 0;                         // the prices of the slots not full

  static engine::GameObject* CreateTemplate();

  // Rebuilds the slots and the buy-all button; nothing before the prices are loaded.
  void Refresh();
  void RefreshAmmo(const WeaponSettings* weapon);
  void Buy(AmmoSlot* slot);
  void BuyAll();
  // Books one purchase; the error box on a refusal.
  void BuyEquipment(std::string name);
  void UpdateSlotButtonsView();
  void UpdateBuyAllButtonView();

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void BuildWeaponMap();
  void AfterPurchase();

  // The local player's first-person weapon per definition; built once.
  std::map<const WeaponSettings*, engine::Ref<FirstPersonWeaponController>> _allWeapons;
  bool _allWeaponsBuilt = false;
  int _loadoutListener = 0;
  bool _listening = false;
};

class MedicSlots : public AbstractDialog {
 public:
  static constexpr const char* kTemplatePath = "UI/MedicSlots";

  engine::Ref<engine::Button> _backButton;
  engine::Ref<engine::Text> _priceText;
  engine::Ref<engine::Button> _buyButton;
  engine::Ref<engine::GameObject> _buyButtonFX;
  engine::Ref<CharacterHitPoints> _hitpoints;
  engine::Color _normalTextColor{1.f, 1.f, 1.f, 1.f};
  engine::Color _medkitFullTextColor{0.5f, 0.5f, 0.5f, 1.f};

  static engine::GameObject* CreateTemplate();

  void Refresh();
  void Buy();
  void EquipmentShopPurchase(std::string name);
  void SetButtonState(bool enabled);

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  bool MedkitsFull() const;
};

namespace vendingwindows {
// Registers "UI/AmmoSlots" and "UI/MedicSlots".
void RegisterTemplates();
}  // namespace vendingwindows
