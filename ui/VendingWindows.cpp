/*
 * Runs two shop windows, one for ammunition and one for medkits, with shared helpers for purchases
 * and refusals. Each awaits authentication when it starts and then fills itself by a refresh. A
 * click compares price and balance: too little money leads to NotEnough, otherwise the purchase
 * goes to Book and is reported, the supply is refilled and the window refreshed. AmmoSlots uses
 * the name of a slot's object as the item key for price and purchase, so the two must stay in
 * step. Both windows are built in code as templates and registered by path.
 */
#include "ui/VendingWindows.h"

#include <memory>
#include <utility>

#include "analytics/PlayerStatistics.h"
#include "economy/CoinShop.h"
#include "economy/Inventory.h"
#include "foundations/Localization.h"
#include "foundations/MainSoundManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/ui/WindowParts.h"
#include "player/CharacterHitPoints.h"
#include "player/FirstPersonState.h"
#include "player/FirstPersonWeaponController.h"
#include "player/WeaponSettings.h"
#include "seams/PlayerDataController.h"
#include "ui/ShopWindowParts.h"

namespace {

using engine::Vector2;
using shopwindows::NewWindow;
using shopwindows::SetShown;

engine::GameObject* LocalRig() {
  // The cast yields null both when there is no player state and when it is of another type, so
  // callers have one case to check.
  auto* state = dynamic_cast<FirstPersonState*>(FirstPersonState::Instanse());
  return state != nullptr ? state->gameObject() : nullptr;
}

std::string FullCaption() { return Localization::ToUpper(Localization::Instanse()->Item("VendingMachines.Full")); }

void ShowImage(engine::Button* button, bool shown) {
  if (button == nullptr) return;
  // Switches off only the image on the button's own object, so the caption in the child text stays
  // readable.
  if (auto* image = button->GetComponent<engine::Image>()) image->SetEnabled(shown);
}

engine::Button* ImageButton(engine::GameObject& parent, const char* name, const char* label, Vector2 anchor) {
  engine::Button* button = windowparts::LabelledButton(parent, name, label, anchor, Vector2(0.f));
  if (button->GetComponent<engine::Image>() == nullptr) button->gameObject()->AddComponent<engine::Image>();
  return button;
}

// Awaits the store's booking; the error box and its sound on a refusal. Success plays `success`.
engine::Task<void> Book(std::string name, const char* success, const char* error) {
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr) co_return;
  engine::Task<bool> booked = player->BuyEquipment(std::move(name));
  const bool granted = co_await booked;
  if (granted) {
    MainSoundManager::PlayUI(success);
    co_return;
  }
  engine::Task<void> closed = coinshop::PurchaseError();
  co_await closed;
  MainSoundManager::PlayUI(error);
}

// The callers do not await this and return at once, so sound must point to text that outlives the
// call, such as the string literals they pass.
engine::Task<void> NotEnough(unsigned price, int money, const char* sound) {
  engine::Task<void> closed = coinshop::NotEnoughMoney(price, money);
  co_await closed;
  MainSoundManager::PlayUI(sound);
}

}  // namespace

// ---------------------------------------------------------------- one slot

void AmmoSlot::Init(WeaponSettings* weapon, unsigned price, std::function<void()> onClick) {
  Weapon = engine::Ref<WeaponSettings>(weapon);
  if (weapon != nullptr) {
    if (_ammoIcon) _ammoIcon->SetSprite(weapon->ShopSettings.ammoSprite.get());
    if (_weaponIcon) _weaponIcon->SetSprite(weapon->ShopSettings.imageSprite.get());
  }
  // Init may run again on the same slot; without this each run would add another handler, and one
  // click would buy several times.
  if (_priceButton) _priceButton->onClick.RemoveAllListeners();
  // A price of 0 stands for full ammunition, which is how Refresh passes it: the slot shows the
  // full caption and gets no click handler.
  if (price == 0) {
    if (_priceText) {
      _priceText->SetColor(_ammoFullTextColor);
      _priceText->text = FullCaption();
    }
    SetButtonState(false);
    return;
  }
  if (_priceButton && onClick) _priceButton->onClick.AddListener(std::move(onClick));
  if (_priceText) {
    _priceText->SetColor(_normalTextColor);
    _priceText->text = coinshop::PriceCaption(price);
  }
  SetButtonState(true);
}

void AmmoSlot::SetButtonState(bool enabled) {
  if (!_priceButton) return;
  _priceButton->SetInteractable(enabled);
  ShowImage(_priceButton.get(), enabled);
}

void AmmoSlot::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_ammoIcon);
  map.Remap(_weaponIcon);
  map.Remap(_priceText);
  map.Remap(_priceButton);
}

// ---------------------------------------------------------------- ammunition

engine::GameObject* AmmoSlots::CreateTemplate() {
  auto* window = NewWindow<AmmoSlots>("AmmoSlots");
  engine::GameObject* root = window->gameObject();
  window->_backButton = windowparts::LabelledButton(*root, "Back", "BACK", Vector2(0.1f, 0.9f), Vector2(0.f));
  engine::GameObject* slot = windowparts::Child(*root, "AmmoSlot");
  windowparts::Place(*slot, Vector2(0.5f, 0.6f), Vector2(0.f), Vector2(600.f, 100.f));
  auto* ammoSlot = slot->AddComponent<AmmoSlot>();
  ammoSlot->_ammoIcon = windowparts::Child(*slot, "AmmoIcon")->AddComponent<engine::Image>();
  ammoSlot->_weaponIcon = windowparts::Child(*slot, "WeaponIcon")->AddComponent<engine::Image>();
  engine::Button* price = ImageButton(*slot, "Price", "", Vector2(0.8f, 0.5f));
  ammoSlot->_priceButton = price;
  ammoSlot->_priceText = price->GetComponentInChildren<engine::Text>(true);
  // This slot is only a pattern: Refresh hides it and clones it for each weapon it lists.
  window->_ammoSlotTemplate = ammoSlot;
  window->_allButton = ImageButton(*root, "BuyAll", "", Vector2(0.5f, 0.15f));
  window->_allPriceText = window->_allButton->GetComponentInChildren<engine::Text>(true);
  return root;
}

void AmmoSlots::Start() {
  engine::Ref<AmmoSlots> self(this);
  shopwindows::BackOnClick(_backButton, this);
  if (_allButton)
    _allButton->onClick.AddListener([self] {
      if (self) self->BuyAll();
    });
  // self is a parameter, not a capture: parameters are copied into the coroutine's frame, while
  // captures would be gone with this temporary lambda after the first suspension.
  [](engine::Ref<AmmoSlots> self) -> engine::Task<void> {
    PlayerDataController* player = PlayerDataController::Instanse();
    if (player != nullptr) {
      engine::Task<void> ready = player->AuthenticatedTask();
      co_await ready;
    }
    // The window may have been closed and destroyed while the await was pending.
    if (!self) co_return;
    self->Refresh();
    MainSoundManager::PlayUI("AmmoSlots_Show");
  }(self);
}

void AmmoSlots::OnEnable() {
  if (Inventory* loadout = Inventory::Instanse()) {
    engine::Ref<AmmoSlots> self(this);
    _loadoutListener = loadout->OnActiveWeaponsChanged.Add([self] {
      if (self) self->Refresh();
    });
    // Set only when a listener was really added, so that OnDisable does not try to remove one when
    // there was no inventory.
    _listening = true;
  }
}

void AmmoSlots::OnDisable() {
  if (!_listening) return;
  _listening = false;
  if (Inventory* loadout = Inventory::Instanse()) loadout->OnActiveWeaponsChanged.Remove(_loadoutListener);
}

void AmmoSlots::Update() {
  AbstractDialog::Update();
  UpdateSlotButtonsView();
  UpdateBuyAllButtonView();
}

void AmmoSlots::BuildWeaponMap() {
  if (_allWeaponsBuilt) return;
  _allWeaponsBuilt = true;
  engine::GameObject* rig = LocalRig();
  if (rig == nullptr) return;
  for (FirstPersonWeaponController* weapon : rig->GetComponentsInChildren<FirstPersonWeaponController>(true)) {
    // The settings are the key that leads from an inventory entry to the controller holding its
    // ammunition. emplace keeps the first controller if two share the same settings.
    if (weapon->WeaponSettings) _allWeapons.emplace(weapon->WeaponSettings.get(), weapon);
  }
}

// Rebuilds the slots from the loadout and recomputes _allPrice. The inventory event can trigger it
// as well as a purchase, so an AmmoSlot pointer must not be kept across it.
void AmmoSlots::Refresh() {
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr || player->WeaponsPrices.empty()) return;
  for (engine::Ref<AmmoSlot>& slot : _ammoSlots) {
    if (slot) engine::Destroy(slot->gameObject());
  }
  _ammoSlots.clear();
  BuildWeaponMap();
  _allPrice = 0;
  if (!_ammoSlotTemplate) return;
  engine::GameObject* slotTemplate = _ammoSlotTemplate->gameObject();
  slotTemplate->SetActive(false);
  Inventory* loadout = Inventory::Instanse();
  if (loadout == nullptr) return;
  engine::Ref<AmmoSlots> self(this);
  for (const engine::Ref<WeaponSettings>& weapon : loadout->ActiveWeapons) {
    if (!weapon) continue;
    auto found = _allWeapons.find(weapon.get());
    // A weapon without a controller on the rig has no ammunition to refill here, so it gets no
    // slot.
    if (found == _allWeapons.end() || !found->second) continue;
    engine::Transform* parent = slotTemplate->transform()->parent();
    engine::GameObject* clone = engine::Instantiate(slotTemplate, parent);
    clone->transform()->SetLocalPosition(slotTemplate->transform()->localPosition());
    clone->transform()->SetLocalRotation(slotTemplate->transform()->localRotation());
    clone->SetActive(true);
    // Must come before the price lookup: this name is the item key read below, in Buy and BuyAll,
    // and in the per-frame button update.
    clone->SetName(coinshop::AmmoItem(*weapon));
    auto* slot = clone->GetComponent<AmmoSlot>();
    _ammoSlots.emplace_back(slot);
    const bool full = found->second->AmmoIsFull();
    unsigned price = 0;
    std::function<void()> action;
    if (!full) {
      price = coinshop::Price(clone->name());
      engine::Ref<AmmoSlot> target(slot);
      action = [self, target] {
        if (self && target) self->Buy(target.get());
      };
      // Full weapons add nothing: with one full weapon and two priced 20 and 45, the total is 65.
      _allPrice += price;
    }
    slot->AmmoIsFull = full;
    slot->Init(weapon.get(), price, std::move(action));
  }
  if (_allPriceText) {
    _allPriceText->text =
        Localization::Instanse()->Item("VendingMachines.BuyAll", "{price}", std::to_string(_allPrice));
  }
  // A total of 0 means there is nothing to charge for, so the button disappears instead of
  // offering an empty purchase.
  if (_allButton) _allButton->gameObject()->SetActive(_allPrice != 0);
}

void AmmoSlots::RefreshAmmo(const WeaponSettings* weapon) {
  auto found = _allWeapons.find(weapon);
  if (found != _allWeapons.end() && found->second) found->second->RefreshWeaponAmmo();
}

void AmmoSlots::UpdateSlotButtonsView() {
  const int money = coinshop::Balance();
  for (const engine::Ref<AmmoSlot>& slot : _ammoSlots) {
    if (!slot || !slot->_priceButton) continue;
    slot->_priceButton->SetInteractable(coinshop::CanAfford(money, coinshop::Price(slot->gameObject()->name())));
  }
}

void AmmoSlots::UpdateBuyAllButtonView() {
  if (_allButton) _allButton->SetInteractable(coinshop::CanAfford(coinshop::Balance(), _allPrice));
}

void AmmoSlots::Buy(AmmoSlot* slot) {
  if (slot == nullptr) return;
  MainSoundManager::PlayUI("ButtonClick_Big");
  // Copied out, like the weapon below, because AfterPurchase leads to Refresh, which destroys this
  // slot.
  const std::string name = slot->gameObject()->name();
  const unsigned price = coinshop::Price(name);
  // Taken before the purchase starts, so the report carries the balance from before it.
  const int money = coinshop::Balance();
  if (!coinshop::CanAfford(money, price)) {
    NotEnough(price, money, "AmmoSlots_NotEnoughMoney");
    return;
  }
  const engine::Ref<WeaponSettings> weapon = slot->Weapon;
  BuyEquipment(name);
  coinshop::ReportPurchase("AmmoShop.Purchase", price, money, name);
  PlayerStatistics::AmmoShopPurchase(name);
  RefreshAmmo(weapon.get());
  AfterPurchase();
}

void AmmoSlots::BuyAll() {
  const unsigned price = _allPrice;
  const int money = coinshop::Balance();
  // Checked once against the whole total, so the loop does not start when the money would cover
  // only some of the slots.
  if (!coinshop::CanAfford(money, price)) {
    NotEnough(price, money, "AmmoSlots_NotEnoughMoney");
    return;
  }
  // Refresh rebuilds the list: buy from a copy.
  const std::vector<engine::Ref<AmmoSlot>> slots = _ammoSlots;
  for (const engine::Ref<AmmoSlot>& slot : slots) {
    if (!slot || slot->AmmoIsFull) continue;
    const std::string name = slot->gameObject()->name();
    BuyEquipment(name);
    coinshop::ReportPurchase("AmmoShop.Purchase", price, money, name);
    PlayerStatistics::AmmoShopPurchase(name);
    RefreshAmmo(slot->Weapon.get());
  }
  AfterPurchase();
}

void AmmoSlots::AfterPurchase() {
  Refresh();
  // This window listens to the same event while enabled, so Refresh runs once more here. Refresh
  // itself must therefore not raise the event, or the two would call each other without end.
  if (Inventory* loadout = Inventory::Instanse()) loadout->OnActiveWeaponsChanged.Invoke();
}

void AmmoSlots::BuyEquipment(std::string name) {
  Book(std::move(name), "AmmoSlots_PurchaseSuccess", "AmmoSlots_PurchaseError");
}

void AmmoSlots::RemapReferences(const engine::ObjectRemap& map) {
  AbstractDialog::RemapReferences(map);
  map.Remap(_backButton);
  map.Remap(_ammoSlotTemplate);
  map.Remap(_allPriceText);
  map.Remap(_allButton);
}

// ---------------------------------------------------------------- medkits

engine::GameObject* MedicSlots::CreateTemplate() {
  auto* window = NewWindow<MedicSlots>("MedicSlots");
  engine::GameObject* root = window->gameObject();
  window->_backButton = windowparts::LabelledButton(*root, "Back", "BACK", Vector2(0.1f, 0.9f), Vector2(0.f));
  engine::Button* buy = ImageButton(*root, "Buy", "", Vector2(0.5f, 0.4f));
  window->_buyButton = buy;
  window->_priceText = buy->GetComponentInChildren<engine::Text>(true);
  // SetButtonState toggles this together with the button, so the effect goes away once the medkits
  // are full.
  window->_buyButtonFX = windowparts::Child(*root, "BuyFX");
  return root;
}

void MedicSlots::Start() {
  engine::Ref<MedicSlots> self(this);
  shopwindows::BackOnClick(_backButton, this);
  if (engine::GameObject* rig = LocalRig()) _hitpoints = rig->GetComponent<CharacterHitPoints>();
  [](engine::Ref<MedicSlots> self) -> engine::Task<void> {
    PlayerDataController* player = PlayerDataController::Instanse();
    if (player != nullptr) {
      engine::Task<void> ready = player->AuthenticatedTask();
      co_await ready;
    }
    if (!self) co_return;
    // Hooked up only after authentication, so an earlier click buys nothing. The handler captures
    // its own Ref, since it lives on after this coroutine has ended.
    if (self->_buyButton)
      self->_buyButton->onClick.AddListener([self] {
        if (self) self->Buy();
      });
    self->Refresh();
    MainSoundManager::PlayUI("MedicSlots_Show");
  }(self);
}

// Missing hit points count as not full, so the window then shows the price.
bool MedicSlots::MedkitsFull() const { return _hitpoints && _hitpoints->FullMedkits(); }

// Shows one of two states: the full caption with a dead button, or the price with a live one.
// Affordability plays no part in it; Buy checks that at the click.
void MedicSlots::Refresh() {
  const unsigned price = coinshop::Price(coinshop::kMedkitItem);
  if (MedkitsFull()) {
    if (_priceText) {
      _priceText->SetColor(_medkitFullTextColor);
      _priceText->text = FullCaption();
    }
    SetButtonState(false);
    return;
  }
  if (_priceText) {
    _priceText->SetColor(_normalTextColor);
    _priceText->text = coinshop::PriceCaption(price);
  }
  SetButtonState(true);
}

void MedicSlots::Buy() {
  // The medkits may have filled up since the last Refresh; the click then only updates the view
  // and no purchase starts.
  if (MedkitsFull()) {
    Refresh();
    return;
  }
  MainSoundManager::PlayUI("ButtonClick_Big");
  const unsigned price = coinshop::Price(coinshop::kMedkitItem);
  const int money = coinshop::Balance();
  if (!coinshop::CanAfford(money, price)) {
    NotEnough(price, money, "MedicSlots_NotEnoughMoney");
    return;
  }
  EquipmentShopPurchase(coinshop::kMedkitItem);
  coinshop::ReportPurchase("MedicShop.Purchase", price, money, coinshop::kMedkitItem);
  PlayerStatistics::EquipmentShopPurchase(coinshop::kMedkitItem);
  // The refill comes before Refresh, so that the window shows the new supply.
  if (_hitpoints) _hitpoints->RestoreMedkits();
  Refresh();
}

void MedicSlots::EquipmentShopPurchase(std::string name) {
  Book(std::move(name), "MedicSlots_PurchaseSuccess", "MedicSlots_PurchaseError");
}

void MedicSlots::SetButtonState(bool enabled) {
  if (_buyButton) {
    _buyButton->SetInteractable(enabled);
    ShowImage(_buyButton.get(), enabled);
  }
  if (_buyButtonFX) _buyButtonFX->SetActive(enabled);
}

void MedicSlots::RemapReferences(const engine::ObjectRemap& map) {
  AbstractDialog::RemapReferences(map);
  map.Remap(_backButton);
  map.Remap(_priceText);
  map.Remap(_buyButton);
  map.Remap(_buyButtonFX);
  map.Remap(_hitpoints);
}

namespace vendingwindows {
// Builds both windows and stores them under their template paths, so this has to run before either
// is loaded by its path.
void RegisterTemplates() {
  engine::Resources::RegisterObject(AmmoSlots::kTemplatePath, AmmoSlots::CreateTemplate());
  engine::Resources::RegisterObject(MedicSlots::kTemplatePath, MedicSlots::CreateTemplate());
}
}  // namespace vendingwindows
