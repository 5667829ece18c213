#pragma once
// The weapon shop: the cards of one loadout slot's weapons, the focused card's button (put an
// owned weapon into the loadout, or buy one for coins) and the panel that marks the weapon in
// the loadout; and the purchase demo that shows the bought weapon's model. A purchase takes the
// coins and puts the weapon into the loadout at once, then waits for the backend: a refusal
// shows "BuyWeaponsError", reads the inventory again and gives the slot its weapon back; only a
// granted purchase tells the tutorial, the tasks and the analytics. A weapon whose price is not
// known cannot be bought. The loadout is saved when the shop closes.
//
//   engine::Task<void> closed = UIManager::WeaponShop();  // "UI/WeaponShop"

#include <string>
#include <vector>

#include "platform/core/Task.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "seams/AbstractDialog.h"

struct WeaponSettings;
class WeaponItemAssetList;
class UIObjectGenerator;
class ShopTabsViewController;
class ScrollRectSnap;

// One card of the shop.
class WeaponShopItem : public engine::Component {
 public:
  engine::Ref<engine::Text> _damage;
  engine::Ref<engine::Text> _power;
  engine::Ref<engine::Text> _firerate;
  engine::Ref<engine::Text> _clipSize;
  engine::Ref<engine::Text> _maxClipCount;
  engine::Ref<engine::Text> _weaponName;
  engine::Ref<engine::Image> _weaponIcon;
  engine::Ref<WeaponSettings> Weapon;

  void Init(WeaponSettings* weapon);
  void RemapReferences(const engine::ObjectRemap& map) override;
};

class WeaponShop : public AbstractDialog {
 public:
  static constexpr const char* kTemplatePath = "UI/WeaponShop";

  struct WeaponSlotsButton {
    engine::Ref<engine::Button> Button;
    int WeaponSlot = 0;
  };

  engine::Ref<ShopTabsViewController> shopTabsViewController;  // may be absent
  engine::Ref<WeaponShopItem> _shopItemTemplate;
  engine::Ref<ScrollRectSnap> _scrollRectSnap;  // the carousel of the cards
  std::vector<WeaponSlotsButton> _slotsButtons;
  engine::Ref<engine::Button> _backButton;
  engine::Ref<engine::Button> _buyButton;
  engine::Ref<engine::GameObject> _buyButtonFX;
  engine::Ref<engine::Text> _buyButtonText;
  engine::Ref<engine::GameObject> _activePanel;
  engine::Ref<engine::Button> _upgradeButton;
  engine::Ref<engine::Button> _skinsButton;
  engine::Ref<engine::Text> _money;
  std::vector<engine::Ref<WeaponShopItem>> _currentItems;  // in catalogue order
  engine::Ref<WeaponShopItem> _selectedItem;

  static engine::GameObject* CreateTemplate();

  // The cards of one slot, focused on the slot's weapon in the loadout.
  void SelectCategory(int category);
  // The cards of the target's slot, focused on the target (slot 1 without one), and the tab of
  // that slot (tab index = slot - 1).
  void SelectWeapon(WeaponSettings* targetWeapon);
  // The last catalogue weapon with that shop item id, else the loadout's slot-0 weapon.
  void SelectWeapon(int weaponId);
  void SelectCheapestWeapon();
  // The not-owned weapon with a known price that costs least (the earlier one on a tie); the
  // loadout's slot-0 weapon when there is none.
  WeaponSettings* GetCheapestWeapon() const;
  static int GetWeaponCategoryId(const WeaponSettings& weapon);
  void ItemFocused(int index);
  void ItemFocused(WeaponShopItem* item);
  // The focused card's button: select an owned weapon, or buy one. Completes once the backend
  // answered a purchase.
  engine::Task<void> Purchase();
  // Books the weapon and puts the focused card's weapon into the loadout.
  engine::Task<bool> TryBuyWeapon(WeaponSettings* weapon);
  void UpdateButtonView();

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void ShowCards(int category, WeaponSettings* focus);

  int _coinsListener = 0;
  int _focusListener = 0;
  bool _listening = false;
  bool _buying = false;  // one purchase at a time
};

// The purchase demo: the model of the weapon with the shop item id `weaponIdToShow`.
class WeaponPurchaseAnimationController : public AbstractDialog {
 public:
  static constexpr const char* kTemplatePath = "UI/WeaponPurchaseDemo";
  static constexpr const char* kShowcasePath = "Weapons/WeaponItemAssetList";  // when `weapons` is unset
  static inline int weaponIdToShow = 7;

  engine::Ref<WeaponItemAssetList> weapons;
  engine::Ref<engine::Transform> weaponRoot;
  engine::Ref<UIObjectGenerator> lineGenerator;
  std::vector<engine::Ref<engine::Text>> textList;

  static engine::GameObject* CreateTemplate();

  void Close() { Back(); }
  void PlayIntroSound();
  void PlayStopSound();
  void PlayOutroSound();
  void MuteMusic();
  void UnmuteMusic();

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

namespace weaponshop {
// Registers "UI/WeaponShop" and "UI/WeaponPurchaseDemo".
void RegisterTemplates();
}  // namespace weaponshop
