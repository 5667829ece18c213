/*
 * Drives a strip of shop tabs and a weapon showcase. A tab's click action leads to UpdateViewList,
 * which restyles the strip, stores CurrentView and then raises onUpdateView; Awake does this
 * directly for the default tab, and Start then sends that tab a click. The showcase clones one
 * button per catalogue weapon, and a button's click only changes the loadout. The loadout's change
 * event then refreshes the selection frames, so the shared Inventory, not the buttons, holds the
 * selection.
 */
#include "ui/ShopTabs.h"

#include <algorithm>

#include "economy/Inventory.h"
#include "foundations/MainSoundManager.h"
#include "foundations/OwnedListener.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "player/WeaponSettings.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"

// ---------------------------------------------------------------- tabs

void WeaponShopTabView::Show(const std::string& icon, const engine::Color& color) {
  if (buttonImage) buttonImage->SetSpriteName(icon);
  if (buttonText) buttonText->SetColor(color);
}

void WeaponShopTabView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(buttonImage);
  map.Remap(buttonText);
}

AbstractTabView* ShopTabsViewController::TabAt(int index) const {
  if (index < 0 || index >= static_cast<int>(shopTabList.size())) return nullptr;
  return shopTabList[index].get();
}

int ShopTabsViewController::DefaultIndex() const {
  // std::clamp needs a lower bound no greater than the upper one, and an empty list would give it
  // 0 and -1. With three tabs, an id of 5 becomes 2 and an id of -1 becomes 0.
  if (shopTabList.empty()) return 0;
  return std::clamp(defaultActiveViewId, 0, static_cast<int>(shopTabList.size()) - 1);
}

void ShopTabsViewController::Awake() {
  engine::Ref<ShopTabsViewController> self(this);
  for (const engine::Ref<AbstractTabView>& tab : shopTabList) {
    // A tab that already has a click action keeps it and stays out of _ownClickActions, so
    // OnDestroy leaves that action alone.
    if (!tab || tab->onClick) continue;
    tab->onClick = [self](AbstractTabView* clicked) {
      if (self) self->UpdateViewList(clicked);
    };
    _ownClickActions.push_back(tab);
  }
  // A player who still holds the free status container starts on the status tab.
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player != nullptr && player->TutorialContainers.Value().Contains(TutorialAPI::kFreeStatusContainer)) {
    // The field is static, so the 2 also holds for strips created later, until other code sets it.
    defaultActiveViewId = 2;
  }
  UpdateViewList(TabAt(DefaultIndex()));
}

void ShopTabsViewController::Start() {
  // Goes through the tab's action, unlike Awake, so an action set elsewhere runs for the default
  // tab too.
  if (AbstractTabView* tab = TabAt(DefaultIndex())) tab->SendClick();
}

void ShopTabsViewController::OnDestroy() {
  for (const engine::Ref<AbstractTabView>& tab : _ownClickActions) {
    if (tab) tab->onClick = nullptr;
  }
  _ownClickActions.clear();
}

void ShopTabsViewController::SelectTab(int id) {
  MainSoundManager::PlayUI(kSelectSound);
  StartRoutine(ClickLater(id));
}

engine::Routine ShopTabsViewController::ClickLater(int id) {
  co_await engine::WaitForSeconds{kSelectDelaySeconds};
  // The tab is looked up after the wait, so the index is checked against the list as it is then.
  if (AbstractTabView* tab = TabAt(id)) tab->SendClick();
}

void ShopTabsViewController::UpdateViewList(AbstractTabView* clickedView) {
  for (const engine::Ref<AbstractTabView>& tab : shopTabList) {
    if (tab) tab->Activate(tab.get() == clickedView);
  }
  // Set before the event, so that listeners already read the new tab. A null clickedView dims
  // every tab and leaves this empty.
  CurrentView = engine::Ref<AbstractTabView>(clickedView);
  onUpdateView.Invoke();
}

void ShopTabsViewController::RemapReferences(const engine::ObjectRemap& map) {
  for (engine::Ref<AbstractTabView>& tab : shopTabList) map.Remap(tab);
  map.Remap(defaultActiveView);
  map.Remap(CurrentView);
}

// ---------------------------------------------------------------- the showcase

void SelectWeaponButton::SetSelectedWeapon(WeaponSettings* weapon) {
  if (_selectedWeapon.get() == weapon) return;
  _selectedWeapon = engine::Ref<WeaponSettings>(weapon);
  RefreshView();
}

void SelectWeaponButton::RefreshView() {
  WeaponSettings* weapon = _selectedWeapon.get();
  if (Icon) Icon->SetSprite(weapon != nullptr ? weapon->ShopSettings.imageSprite.get() : nullptr);
  if (WeaponName) WeaponName->text = weapon != nullptr ? weapon->ShopSettings.itemName : std::string();
}

void SelectWeaponButton::OnValidate() {
  if (!Icon) engine::Debug::LogError("Icon is null", this);
  RefreshView();
}

void SelectWeaponButton::Start() {
  engine::Ref<SelectWeaponButton> self(this);
  if (_button)
    _button->onClick.AddListener([self] {
      if (self) self->Click();
    });
  if (Inventory* loadout = Inventory::Instanse()) {
    // Each button listens to the loadout, so choosing one weapon also updates the frames of the
    // others.
    AddOwnedListener(loadout->OnActiveWeaponsChanged, this, [this] { RefreshFrame(); });
  }
  RefreshFrame();
}

void SelectWeaponButton::RefreshFrame() {
  Inventory* loadout = Inventory::Instanse();
  const bool selected = loadout != nullptr && loadout->IsActiveWeapon(_selectedWeapon.get());
  if (SelectedFrame) SelectedFrame->SetActive(selected);
}

void SelectWeaponButton::Click() {
  Inventory* loadout = Inventory::Instanse();
  if (loadout == nullptr) {
    engine::Debug::LogError("Inventory not found", this);
    return;
  }
  loadout->SetActiveWeapon(_selectedWeapon.get());
}

void SelectWeaponButton::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(Icon);
  map.Remap(_button);
  map.Remap(SelectedFrame);
  map.Remap(WeaponName);
}

void WeaponSelectorShowcase::Start() {
  Inventory* loadout = Inventory::Instanse();
  if (loadout == nullptr) {
    engine::Debug::LogError("Inventory not found", this);
    return;
  }
  if (!Template || !loadout->ShopData) return;
  // Without a Panel the buttons go under the showcase's own object.
  engine::Transform* parent = Panel ? Panel->transform() : transform();
  for (const engine::Ref<WeaponSettings>& weapon : loadout->ShopData->AllWeapons) {
    engine::GameObject* clone = engine::Instantiate(Template->gameObject(), parent);
    // Shows the clone even when the template itself is kept inactive.
    clone->SetActive(true);
    clone->GetComponent<SelectWeaponButton>()->SetSelectedWeapon(weapon.get());
  }
}

void WeaponSelectorShowcase::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(Panel);
  map.Remap(Template);
}
