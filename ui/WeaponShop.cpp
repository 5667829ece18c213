/*
 * Runs a shop window that shows one weapon category as a carousel of cards and buys or equips the
 * focused one, and a demo window that presents a weapon just bought. A category choice rebuilds
 * the cards in ShowCards, and ItemFocused then records the selection that the captions, the
 * per-frame button state and Purchase work from. A purchase takes the coins and equips the weapon
 * at once, then waits for the booking and rolls back on a refusal. The demo learns which weapon to
 * show from a static id that has to be set before it opens.
 */
#include "ui/WeaponShop.h"

#include <cmath>
#include <optional>
#include <utility>

#include "economy/CoinShop.h"
#include "economy/Inventory.h"
#include "foundations/Localization.h"
#include "foundations/MainSoundManager.h"
#include "foundations/MediaManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/WindowParts.h"
#include "player/WeaponItemAssetList.h"
#include "player/WeaponSettings.h"
#include "seams/PlayerDataController.h"
#include "seams/PlayerTaskManager.h"
#include "seams/TutorialAPI.h"
#include "ui/Carousel.h"
#include "ui/ShopTabs.h"
#include "ui/ShopWindowParts.h"
#include "ui/UIManager.h"
#include "ui/UIObjectGenerator.h"

namespace {

using engine::Vector2;
using shopwindows::NewWindow;
using shopwindows::SetShown;

// Rounds by the current floating-point rounding mode, which by default sends ties to the even
// number: 2.5 gives 2 and 3.5 gives 4.
long long Nearest(double value) { return static_cast<long long>(std::nearbyint(value)); }

// A layer belongs to a single object and is not inherited, so the whole hierarchy is walked;
// setting the root alone would leave the child meshes on their old layer.
void SetLayerRecursively(engine::GameObject& object, int layer) {
  object.SetLayer(layer);
  for (engine::Transform* child : object.transform()->children()) SetLayerRecursively(*child->gameObject(), layer);
}

}  // namespace

// ---------------------------------------------------------------- one card

void WeaponShopItem::Init(WeaponSettings* weapon) {
  // The reference is stored before the null check, so a card given no weapon has a null Weapon and
  // keeps the label texts it was cloned with.
  Weapon = engine::Ref<WeaponSettings>(weapon);
  if (weapon == nullptr) return;
  const WeaponSettings::ShopSettingsData& shop = weapon->ShopSettings;
  if (_weaponName) _weaponName->text = Localization::Instanse()->Item(shop.itemName);
  if (_weaponIcon) _weaponIcon->SetSprite(shop.imageSprite.get());
  if (_maxClipCount) _maxClipCount->text = "MAX X" + std::to_string(shop.maxUnit);
  if (_clipSize) _clipSize->text = std::to_string(shop.MaxAmmoInMag);
  if (_firerate) _firerate->text = std::to_string(Nearest(weapon->ShootSettings.fireRate));
  // Rounding matters here because the factor is a float: 0.29f times 100 is about 28.999999, which
  // truncation would show as 28% and Nearest shows as 29%.
  if (_power) _power->text = std::to_string(Nearest(static_cast<double>(shop.DamageArmorK) * 100.0)) + "%";
  if (_damage) _damage->text = std::to_string(shop.Damage);
}

// Points the label and icon references at the objects of a copied card instead of the template's.
// Weapon is left out because it refers to a definition, not to a part of the card, and Init sets
// it on each clone.
void WeaponShopItem::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_damage);
  map.Remap(_power);
  map.Remap(_firerate);
  map.Remap(_clipSize);
  map.Remap(_maxClipCount);
  map.Remap(_weaponName);
  map.Remap(_weaponIcon);
}

// ---------------------------------------------------------------- the shop

engine::GameObject* WeaponShop::CreateTemplate() {
  // Builds the window in code and wires the component fields. Click actions are not attached here
  // but in Start, and shopTabsViewController stays unset, which SelectWeapon allows for.
  auto* window = NewWindow<WeaponShop>("WeaponShop");
  engine::GameObject* root = window->gameObject();
  // The carousel: the cards stand in its content, and the one over the centre mark is focused.
  engine::GameObject* cards = windowparts::Child(*root, "Cards");
  windowparts::Place(*cards, Vector2(0.5f, 0.55f), Vector2(0.f), Vector2(900.f, 400.f));
  engine::GameObject* content = windowparts::Child(*cards, "Content");
  engine::RectTransform* contentRect = windowparts::Place(*content, Vector2(0.5f), Vector2(0.f), Vector2(300.f, 380.f));
  auto* scroll = cards->AddComponent<engine::ScrollRect>();
  scroll->SetContent(contentRect);
  scroll->SetVertical(false);
  // With a clamped scroll the first and last cards could not be brought to the centre mark; free
  // movement lets the snapping decide where the content rests.
  scroll->SetMovementType(engine::ScrollRect::MovementType::Unrestricted);
  auto* carousel = cards->AddComponent<ScrollRectSnap>();
  carousel->contentPanel = contentRect;
  carousel->center =
      windowparts::Place(*windowparts::Child(*cards, "Centre"), Vector2(0.5f), Vector2(0.f), Vector2(0.f));
  window->_scrollRectSnap = carousel;
  // The card template lives inside the scroll content because ShowCards parents its clones to the
  // template's own parent.
  engine::GameObject* card = windowparts::Child(*content, "Card");
  windowparts::Place(*card, Vector2(0.5f, 0.5f), Vector2(0.f), Vector2(300.f, 380.f));
  auto* item = card->AddComponent<WeaponShopItem>();
  item->_weaponName = windowparts::Label(*card, "Name");
  item->_weaponIcon = windowparts::Child(*card, "Icon")->AddComponent<engine::Image>();
  item->_damage = windowparts::Label(*card, "Damage");
  item->_power = windowparts::Label(*card, "Power");
  item->_firerate = windowparts::Label(*card, "FireRate");
  item->_clipSize = windowparts::Label(*card, "ClipSize");
  item->_maxClipCount = windowparts::Label(*card, "MaxClipCount");
  window->_shopItemTemplate = item;
  const char* slotNames[] = {"Pistols", "Rifles", "Heavy"};
  // The loop index is both the button's position and its category: slots 0, 1 and 2 stand at x =
  // 0.3, 0.5 and 0.7, and the same number is compared with a weapon's SlotID in ShowCards.
  for (int slot = 0; slot < 3; ++slot) {
    engine::Button* button = windowparts::LabelledButton(*root, slotNames[slot], slotNames[slot],
                                                         Vector2(0.3f + 0.2f * slot, 0.9f), Vector2(0.f));
    window->_slotsButtons.push_back({engine::Ref<engine::Button>(button), slot});
  }
  window->_backButton = windowparts::LabelledButton(*root, "Back", "BACK", Vector2(0.1f, 0.9f), Vector2(0.f));
  // The caption starts empty because ItemFocused writes it for the focused weapon: a price, the
  // select text or the unknown-price text.
  window->_buyButton = windowparts::LabelledButton(*root, "Buy", "", Vector2(0.5f, 0.15f), Vector2(0.f));
  window->_buyButtonText = window->_buyButton->GetComponentInChildren<engine::Text>(true);
  window->_buyButtonFX = windowparts::Child(*root, "BuyFX");
  window->_activePanel = windowparts::Child(*root, "Active");
  windowparts::Label(*window->_activePanel.get(), "Text", "EQUIPPED");
  window->_upgradeButton = windowparts::LabelledButton(*root, "Upgrade", "UPGRADE", Vector2(0.8f, 0.15f), Vector2(0.f));
  window->_skinsButton = windowparts::LabelledButton(*root, "Skins", "SKINS", Vector2(0.9f, 0.15f), Vector2(0.f));
  window->_money = windowparts::Label(*root, "Money");
  return root;
}

// Hides the upgrade and skins buttons and the card template, wires the clicks, then fills the
// carousel. The click handlers hold a checked reference to the window, so a click after its
// destruction does nothing.
void WeaponShop::Start() {
  SetShown(_upgradeButton, false);
  SetShown(_skinsButton, false);
  if (_shopItemTemplate) _shopItemTemplate->gameObject()->SetActive(false);
  engine::Ref<WeaponShop> self(this);
  for (const WeaponSlotsButton& slot : _slotsButtons) {
    if (!slot.Button) continue;
    const int category = slot.WeaponSlot;
    slot.Button->onClick.AddListener([self, category] {
      if (self) self->SelectCategory(category);
    });
  }
  // The cards start on the cheapest weapon, which stays focused until another card is.
  SelectWeapon(GetCheapestWeapon());
  shopwindows::BackOnClick(_backButton, this);
  if (_buyButton)
    _buyButton->onClick.AddListener([self] {
      if (self) self->Purchase();
    });
  TutorialAPI::Instance()->Events.WeaponsStoreScreenActivated.Invoke();
  MainSoundManager::PlayUI("WeaponShop_Show");
}

// The two subscriptions have different lifetimes. The focus listener is added on each enable and
// removed on disable, with id 0 meaning none; the coin listener is added once, guarded by
// _listening, and a missing player controller leaves that flag false so the next enable tries
// again.
void WeaponShop::OnEnable() {
  if (_scrollRectSnap && _focusListener == 0) {
    engine::Ref<WeaponShop> self(this);
    _focusListener = _scrollRectSnap->onItemIdFocused.Add([self](int index) {
      if (self) self->ItemFocused(index);
    });
  }
  if (_listening) return;
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr) return;
  _listening = true;
  engine::Ref<WeaponShop> self(this);
  player->StandardCoins.AddListenerAndRun(this, [self](const int& coins) {
    if (self && self->_money) self->_money->text = std::to_string(coins);
  });
}

// Equipping while the window is open changes the loadout in memory; the selection is saved here,
// once, when the window is disabled.
void WeaponShop::OnDisable() {
  if (_scrollRectSnap && _focusListener != 0) _scrollRectSnap->onItemIdFocused.Remove(_focusListener);
  _focusListener = 0;
  if (Inventory* loadout = Inventory::Instanse()) loadout->SaveSelectedWeapons();
}

// The button state is recomputed each frame, so changes in balance, ownership or _buying reach it
// without a notification of their own.
void WeaponShop::Update() {
  AbstractDialog::Update();
  UpdateButtonView();
}

int WeaponShop::GetWeaponCategoryId(const WeaponSettings& weapon) { return weapon.ShopSettings.SlotID; }

// Focuses the weapon equipped in that category. A category outside the loadout's slots, or a
// missing loadout, gives a null focus, and ShowCards then starts on the first card.
void WeaponShop::SelectCategory(int category) {
  Inventory* loadout = Inventory::Instanse();
  WeaponSettings* active = nullptr;
  if (loadout != nullptr && category >= 0 && category < static_cast<int>(Inventory::kSlots)) {
    active = loadout->ActiveWeapons[category].get();
  }
  ShowCards(category, active);
  MainSoundManager::PlayUI("WeaponShop_TabSelect");
}

// Without a weapon it falls back to category 1 and its first card.
void WeaponShop::SelectWeapon(WeaponSettings* targetWeapon) {
  const int category = targetWeapon != nullptr ? GetWeaponCategoryId(*targetWeapon) : 1;
  ShowCards(category, targetWeapon);
  if (shopTabsViewController) shopTabsViewController->SelectTab(category - 1);
}

// The search runs through the whole list, so if an id occurred twice the later entry would win. An
// id that is not found falls back to the weapon equipped in slot 0.
void WeaponShop::SelectWeapon(int weaponId) {
  Inventory* loadout = Inventory::Instanse();
  if (loadout == nullptr) return;
  WeaponSettings* target = nullptr;
  if (loadout->ShopData) {
    for (const engine::Ref<WeaponSettings>& weapon : loadout->ShopData->AllWeapons) {
      if (weapon && weapon->ShopSettings.itemID == weaponId) target = weapon.get();
    }
  }
  if (target == nullptr) target = loadout->ActiveWeapons[0].get();
  SelectWeapon(target);
}

void WeaponShop::SelectCheapestWeapon() { SelectWeapon(GetCheapestWeapon()); }

// Once there is no unowned weapon left to offer, the weapon equipped in slot 0 is used instead;
// the result is null without a loadout.
WeaponSettings* WeaponShop::GetCheapestWeapon() const {
  Inventory* loadout = Inventory::Instanse();
  if (loadout == nullptr) return nullptr;
  WeaponSettings* cheapest = coinshop::CheapestWeaponNotOwned(*loadout);
  return cheapest != nullptr ? cheapest : loadout->ActiveWeapons[0].get();
}

// Replaces the cards with those of one category. The index of a card in _currentItems is also its
// index in the carousel, which is how ItemFocused(int) finds it, so both lists must be built in
// the same order.
void WeaponShop::ShowCards(int category, WeaponSettings* focus) {
  for (engine::Ref<WeaponShopItem>& item : _currentItems) {
    if (item) engine::Destroy(item->gameObject());
  }
  _currentItems.clear();
  // The old selection pointed at a card just destroyed. If the category has no weapons it stays
  // empty, which turns the buy button off and makes Purchase return early.
  _selectedItem = {};
  Inventory* loadout = Inventory::Instanse();
  int start = 0;
  if (loadout != nullptr && loadout->ShopData && _shopItemTemplate) {
    engine::GameObject* cardTemplate = _shopItemTemplate->gameObject();
    for (const engine::Ref<WeaponSettings>& weapon : loadout->ShopData->AllWeapons) {
      if (!weapon || GetWeaponCategoryId(*weapon) != category) continue;
      engine::GameObject* clone = engine::Instantiate(cardTemplate, cardTemplate->transform()->parent());
      clone->transform()->SetLocalPosition(cardTemplate->transform()->localPosition());
      clone->transform()->SetLocalRotation(cardTemplate->transform()->localRotation());
      // The template was deactivated in Start, so its clones have to be switched on explicitly.
      clone->SetActive(true);
      auto* item = clone->GetComponent<WeaponShopItem>();
      item->Init(weapon.get());
      // Takes the position among the cards of this category, not in AllWeapons: if the focus is
      // the fifth weapon overall but the second of its category, start is 1. A focus from another
      // category leaves it at 0.
      if (weapon.get() == focus) start = static_cast<int>(_currentItems.size());
      _currentItems.emplace_back(item);
    }
  }
  if (_scrollRectSnap) {
    std::vector<engine::Ref<engine::RectTransform>> rects;
    for (const engine::Ref<WeaponShopItem>& item : _currentItems) {
      rects.emplace_back(engine::RectTransform::Ensure(*item->gameObject()));
    }
    _scrollRectSnap->startElementId = start;
    _scrollRectSnap->AddElementListToScroll(&rects, true);
  }
  // Applies the selection directly, so buttons and captions fit the new cards without waiting for
  // the carousel to report a focus.
  ItemFocused(start);
}

// Ignores an index outside the current cards, which covers an empty category and leaves the
// selection as it was.
void WeaponShop::ItemFocused(int index) {
  if (index < 0 || index >= static_cast<int>(_currentItems.size())) return;
  ItemFocused(_currentItems[index].get());
}

// Chooses what the focused card offers, in order: an equipped weapon shows the panel instead of
// the button, an owned one the select caption, a priced one its price, and the rest the
// unknown-price caption. Ownership is tested before price, so an owned weapon never shows a price.
// Purchase calls this again whenever ownership or equipment may have changed.
void WeaponShop::ItemFocused(WeaponShopItem* item) {
  if (item == nullptr) return;
  _selectedItem = engine::Ref<WeaponShopItem>(item);
  Inventory* loadout = Inventory::Instanse();
  WeaponSettings* weapon = item->Weapon.get();
  if (loadout != nullptr && loadout->IsActiveWeapon(weapon)) {
    SetShown(_buyButton, false);
    SetShown(_activePanel, true);
    return;
  }
  SetShown(_buyButton, true);
  SetShown(_activePanel, false);
  if (!_buyButtonText || weapon == nullptr) return;
  if (loadout != nullptr && loadout->IsPurchased(weapon)) {
    _buyButtonText->text = Localization::ToUpper(Localization::Instanse()->Item("WeaponsShop.Buttons.Select"));
  } else if (std::optional<unsigned> price = coinshop::FindPrice(weapon->ShopSettings.itemName)) {
    _buyButtonText->text = coinshop::PriceCaption(*price);
  } else {
    _buyButtonText->text = Localization::ToUpper(Localization::Instanse()->Item("WeaponsShop.Buttons.PriceUnknown"));
  }
}

// An owned weapon is usable whatever the balance, since selecting it costs nothing. An unowned one
// needs a known price, enough coins and no booking under way; with an unknown price the button
// stays off.
void WeaponShop::UpdateButtonView() {
  bool usable = false;
  Inventory* loadout = Inventory::Instanse();
  WeaponSettings* weapon = _selectedItem ? _selectedItem->Weapon.get() : nullptr;
  if (weapon != nullptr && loadout != nullptr) {
    if (loadout->IsPurchased(weapon)) {
      usable = true;
    } else if (std::optional<unsigned> price = coinshop::FindPrice(weapon->ShopSettings.itemName)) {
      usable = !_buying && coinshop::CanAfford(coinshop::Balance(), *price);
    }
  }
  if (_buyButton) _buyButton->SetInteractable(usable);
  SetShown(_buyButtonFX, usable);
}

// Starts the booking and equips the weapon without waiting for the answer; the caller awaits the
// returned task and must undo the equipping if it yields false. What gets equipped is the selected
// card's weapon, not the argument, so the two have to match, as they do in Purchase.
engine::Task<bool> WeaponShop::TryBuyWeapon(WeaponSettings* weapon) {
  Inventory* loadout = Inventory::Instanse();
  if (loadout == nullptr) return engine::FromResult(false);
  engine::Task<bool> booked = loadout->BuyWeapon(weapon);
  if (_selectedItem) loadout->SetActiveWeapon(_selectedItem->Weapon.get());
  return booked;
}

// Equips an owned weapon or buys an unowned one. The window, its cards and the loadout may be gone
// after each co_await, so from there on they are reached through references that are checked
// again.
engine::Task<void> WeaponShop::Purchase() {
  engine::Ref<WeaponShop> self(this);
  Inventory* loadout = Inventory::Instanse();
  PlayerDataController* player = PlayerDataController::Instanse();
  if (!_selectedItem || loadout == nullptr || player == nullptr || _buying) co_return;
  // Kept separately from the selection, because the player can focus another card while the
  // booking runs and the result still concerns this weapon.
  engine::Ref<WeaponSettings> weapon = _selectedItem->Weapon;
  if (!weapon) co_return;
  if (loadout->IsPurchased(weapon.get())) {
    loadout->SetActiveWeapon(weapon.get());
    MainSoundManager::PlayUI("WeaponShop_SelectWeapon");
    ItemFocused(_selectedItem.get());
    co_return;
  }
  const std::optional<unsigned> price = coinshop::FindPrice(weapon->ShopSettings.itemName);
  if (!price) co_return;  // the button is off; nothing to book
  // Read once, so that the affordability check, the deduction and the report all use the same
  // balance from before the purchase.
  const int money = coinshop::Balance();
  if (!coinshop::CanAfford(money, *price)) {
    engine::Task<void> closed = coinshop::NotEnoughMoney(*price, money);
    co_await closed;
    MainSoundManager::PlayUI("WeaponShop_NotEnoughMoney");
    if (self) self->ItemFocused(self->_selectedItem.get());
    co_return;
  }
  const int slot = GetWeaponCategoryId(*weapon);
  // Must be read before TryBuyWeapon equips the new weapon, or the rollback would have nothing to
  // return to. A category outside the loadout's slots gives an empty reference, and the rollback
  // is skipped for it.
  const engine::Ref<WeaponSettings> previous = slot >= 0 && slot < static_cast<int>(Inventory::kSlots)
                                                   ? loadout->ActiveWeapons[slot]
                                                   : engine::Ref<WeaponSettings>();
  engine::Ref<Inventory> loadoutRef(loadout);
  // Set before the booking starts so that a second click returns at the top of this method;
  // cleared as soon as the answer arrives, whichever way it went.
  _buying = true;
  // The coins go down before the backend answers: with 1000 coins and a price of 300 the display
  // shows 700 during the wait.
  player->StandardCoins.SetValue(money - static_cast<int>(*price));
  engine::Task<bool> booked = TryBuyWeapon(weapon.get());
  // Redraws the same card, which now holds the equipped weapon and so swaps the buy button for the
  // panel.
  ItemFocused(_selectedItem.get());
  const bool granted = co_await booked;
  if (self) self->_buying = false;
  const int itemId = weapon->ShopSettings.itemID;
  if (granted) {
    coinshop::ReportPurchase("WeaponShop.Purchase", *price, money, weapon->ShopSettings.itemName);
    TutorialAPI::Instance()->Events.PurchasedWeapon.Invoke(itemId);
    MainSoundManager::PlayUI("WeaponShop_PurchaseSuccess");
    if (PlayerTaskManager* tasks = PlayerTaskManager::instance()) tasks->OnBuyWeapon();
    // The id has to be in place before the demo opens, because the demo's Start looks the weapon
    // up by it.
    WeaponPurchaseAnimationController::weaponIdToShow = itemId;
    UIManager::WeaponPurchaseDemo();
    co_return;
  }
  // Refused: the backend's balance and owned set come back, and so does the slot's weapon.
  if (Inventory* live = loadoutRef.get(); live != nullptr && slot >= 0 && slot < static_cast<int>(Inventory::kSlots)) {
    // Restores the slot if it still holds the refused weapon; another weapon equipped during the
    // wait is the player's newer choice and stays.
    if (live->ActiveWeapons[slot] == weapon) {
      live->ActiveWeapons[slot] = previous;
      // The slot was written directly rather than through SetActiveWeapon, so the listeners have
      // to be told here.
      live->OnActiveWeaponsChanged.Invoke();
    }
  }
  if (self) self->ItemFocused(self->_selectedItem.get());
  if (PlayerDataController* store = PlayerDataController::Instanse()) {
    engine::Task<void> read = store->RefreshInventoryTask();
    co_await read;
  }
  // Refreshes the card a second time because the reload may have changed the owned set; the
  // earlier call showed the restored slot without waiting for it.
  if (self) self->ItemFocused(self->_selectedItem.get());
  engine::Task<void> closed = coinshop::PurchaseError();
  co_await closed;
}

// References wired in CreateTemplate must be listed here, or a copy of the window would go on
// using the template's objects. _currentItems and _selectedItem are absent because the template
// has no cards of its own yet; ShowCards fills them in the running window.
void WeaponShop::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(shopTabsViewController);
  map.Remap(_shopItemTemplate);
  map.Remap(_scrollRectSnap);
  for (WeaponSlotsButton& slot : _slotsButtons) map.Remap(slot.Button);
  map.Remap(_backButton);
  map.Remap(_buyButton);
  map.Remap(_buyButtonFX);
  map.Remap(_buyButtonText);
  map.Remap(_activePanel);
  map.Remap(_upgradeButton);
  map.Remap(_skinsButton);
  map.Remap(_money);
}

// ---------------------------------------------------------------- the purchase demo

engine::GameObject* WeaponPurchaseAnimationController::CreateTemplate() {
  // Neither the weapon list nor the line generator is set here: Start loads the list when it is
  // missing and does without the generator.
  auto* window = NewWindow<WeaponPurchaseAnimationController>("WeaponPurchaseDemo");
  engine::GameObject* root = window->gameObject();
  window->weaponRoot = windowparts::Child(*root, "WeaponRoot")->transform();
  window->textList.emplace_back(windowparts::Label(*root, "WeaponName"));
  return root;
}

// Looks up the first showcase entry whose weapon has the id in weaponIdToShow, then writes its
// name and places its model under weaponRoot.
void WeaponPurchaseAnimationController::Start() {
  if (!weapons) weapons = engine::Resources::Load<WeaponItemAssetList>(kShowcasePath);
  const WeaponItemAsset* shown = nullptr;
  if (weapons) {
    for (const auto& entry : weapons->weaponList) {
      if (entry && entry->weaponSettings && entry->weaponSettings->ShopSettings.itemID == weaponIdToShow) {
        shown = entry.get();
        break;
      }
    }
  }
  // With no entry or no model there is nothing to present, so the window closes itself instead of
  // staying open empty.
  if (shown == nullptr || !shown->weaponModel) {
    Back();
    return;
  }
  for (const engine::Ref<engine::Text>& text : textList) {
    if (text) text->text = shown->weaponSettings->ShopSettings.itemName;
  }
  if (lineGenerator) lineGenerator->Generate();
  if (!weaponRoot) return;
  engine::GameObject* model = engine::Instantiate(shown->weaponModel.get(), weaponRoot.get());
  // The local transform is set after parenting, so scale, position and rotation are relative to
  // weaponRoot and replace whatever the model asset carried.
  model->transform()->SetLocalScale(engine::Vector3(1.f) * shown->modelScale);
  model->transform()->SetLocalPosition(engine::Vector3(0.f));
  model->transform()->SetLocalEulerAngles(engine::Vector3(0.f));
  SetLayerRecursively(*model, engine::Layers::NameToLayer("UI"));
}

void WeaponPurchaseAnimationController::PlayIntroSound() { MainSoundManager::PlayUI("WeaponDemo_Intro"); }
void WeaponPurchaseAnimationController::PlayStopSound() { MainSoundManager::PlayUI("WeaponDemo_Stop"); }
void WeaponPurchaseAnimationController::PlayOutroSound() { MainSoundManager::PlayUI("WeaponDemo_Outro"); }
void WeaponPurchaseAnimationController::MuteMusic() {
  if (MediaManager* media = MediaManager::Instance()) media->MuteSFX();
}
void WeaponPurchaseAnimationController::UnmuteMusic() {
  if (MediaManager* media = MediaManager::Instance()) media->UnMuteSFX();
}

void WeaponPurchaseAnimationController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(weaponRoot);
  map.Remap(lineGenerator);
  for (engine::Ref<engine::Text>& text : textList) map.Remap(text);
}

namespace weaponshop {
// Both templates are built at this call and stored under their paths, so it has to run before
// either window is loaded by path.
void RegisterTemplates() {
  engine::Resources::RegisterObject(WeaponShop::kTemplatePath, WeaponShop::CreateTemplate());
  engine::Resources::RegisterObject(WeaponPurchaseAnimationController::kTemplatePath,
                                    WeaponPurchaseAnimationController::CreateTemplate());
}
}  // namespace weaponshop
