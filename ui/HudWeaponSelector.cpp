/*
 * Keeps one weapon button in step with two things: the definition its slot holds (_selectedWeapon)
 * and the rig model that carries it (_currentWeapon). Start gathers the rig's models first, then
 * subscribes to loadout and ammunition changes, because the refresh searches those models. A
 * loadout change runs through InventoryRefresh, which picks the definition, redraws the icon, may
 * put the weapon in hand and then rewrites the label. Update polls the count and sets _noAmmo, and
 * the routine started in OnEnable reads that flag to colour and pulse the label.
 */
#include "ui/HudWeaponSelector.h"

#include <algorithm>
#include <string>

#include "economy/Inventory.h"
#include "foundations/AppUtilities.h"
#include "foundations/OwnedListener.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Debug.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/tween/Easing.h"
#include "platform/tween/Tween.h"
#include "player/FirstPersonState.h"
#include "player/FirstPersonWeaponController.h"
#include "player/WeaponSettings.h"

namespace {

// The state is cast across to the component that implements it; with no player, or an instance
// that is not a component, the result is null and callers get no rig.
engine::GameObject* RigObject() {
  auto* rig = dynamic_cast<engine::Component*>(FirstPersonState::Instanse());
  return rig != nullptr ? rig->gameObject() : nullptr;
}

std::vector<FirstPersonWeaponController*> RigWeapons() {
  engine::GameObject* rig = RigObject();
  if (rig == nullptr) return {};
  return rig->GetComponentsInChildren<FirstPersonWeaponController>(true);
}

}  // namespace

// With a loadout, the list is as long as that loadout, so callers must check their index against
// its size. Without one it has ten places, and the first model to claim a place keeps it: models
// with SlotID 2, 2 and 12 fill place 2 with the first, ignore the second and drop the third.
std::vector<const WeaponSettings*> GUISelector::ActiveWeapons() {
  if (Inventory* loadout = Inventory::Instanse()) {
    std::vector<const WeaponSettings*> slots;
    for (const engine::Ref<WeaponSettings>& weapon : loadout->ActiveWeapons) slots.push_back(weapon.get());
    return slots;
  }
  std::vector<const WeaponSettings*> slots(10, nullptr);
  for (FirstPersonWeaponController* model : RigWeapons()) {
    const WeaponSettings* weapon = model->WeaponSettings.get();
    if (weapon == nullptr) continue;
    const int slot = weapon->ShopSettings.SlotID;
    if (slot >= 0 && slot < static_cast<int>(slots.size()) && slots[slot] == nullptr) slots[slot] = weapon;
  }
  return slots;
}

// Dropping _currentWeapon here is what makes the next RefreshCurrentWeapon bind again; otherwise
// the label would go on counting the former weapon. Setting the same weapon returns early and
// keeps the binding.
void GUISelector::SetSelectedWeapon(const WeaponSettings* weapon) {
  if (weapon == _selectedWeapon) return;
  _selectedWeapon = weapon;
  _currentWeapon = nullptr;
  RereshIcon();
}

// The -1 keeps "no model" apart from a weapon that is empty: Update raises the alert at exactly 0.
int GUISelector::currentWeaponAmmoCount() const {
  if (!_currentWeapon) return -1;
  return _currentWeapon->AmmoInMag() + _currentWeapon->AmmoInPack();
}

void GUISelector::RereshIcon() {
  if (_selectedWeapon == nullptr) {
    gameObject()->SetActive(false);
    return;
  }
  gameObject()->SetActive(true);
  if (Icon) Icon->SetSprite(_selectedWeapon->ShopSettings.imageSprite.get());
}

void GUISelector::InventoryRefresh() {
  const std::vector<const WeaponSettings*> loadout = ActiveWeapons();
  SetSelectedWeapon(SlotID >= 0 && SlotID < static_cast<int>(loadout.size()) ? loadout[SlotID] : nullptr);
  // SetSelectedWeapon returns early when the weapon is unchanged, so this call is needed for a
  // slot that was empty from the beginning: null equals null there, and the button is hidden here.
  RereshIcon();
  // The first active model counts as the weapon in hand. Once one selector has taken a weapon of
  // the loadout, selectors refreshed after it find that weapon here and leave it alone.
  FirstPersonWeaponController* inHand = nullptr;
  for (auto& model : _allWeapons) {
    if (model && model->gameObject()->activeSelf()) {
      inHand = model.get();
      break;
    }
  }
  // The weapon in hand left the loadout: this slot's weapon is taken instead.
  if (inHand == nullptr || std::find(loadout.begin(), loadout.end(), inHand->WeaponSettings.get()) == loadout.end()) {
    Click();
  }
  RefreshAmmo();
}

// _currentWeapon is set before InitAmmo runs, so a RefreshAmmo raised from inside that call finds
// the model bound and does not bind a second time.
void GUISelector::BindWeaponModel() {
  for (auto& model : _allWeapons) {
    if (model && model->WeaponSettings.get() == _selectedWeapon) {
      _currentWeapon = model;  // the last match wins; each gets its ammunition
      model->InitAmmo();
    }
  }
}

// Binds just when a weapon is chosen and has no model yet, so InitAmmo is not run again at each
// ammunition change.
void GUISelector::RefreshCurrentWeapon() {
  if (_selectedWeapon != nullptr && !_currentWeapon) BindWeaponModel();
}

void GUISelector::RefreshAmmo() {
  RefreshCurrentWeapon();
  if (TextAmmo) TextAmmo->text = std::to_string(currentWeaponAmmoCount());
}

// A model already active is not activated again. The null test on _selectedWeapon keeps an empty
// slot from matching a model without a definition; with an empty slot, all models are put away.
void GUISelector::Click() {
  for (auto& model : _allWeapons) {
    if (!model) continue;
    if (model->WeaponSettings.get() == _selectedWeapon && _selectedWeapon != nullptr) {
      if (!model->gameObject()->activeSelf()) model->gameObject()->SetActive(true);
    } else {
      model->gameObject()->SetActive(false);
    }
  }
}

void GUISelector::OnValidate() {
  if (!Icon) engine::Debug::LogError("Icon is null", this);
  RereshIcon();
}

void GUISelector::TakeRigWeapons() {
  _allWeapons.clear();
  for (FirstPersonWeaponController* model : RigWeapons()) _allWeapons.emplace_back(model);
}

void GUISelector::Start() {
  TakeRigWeapons();
  _button = GetComponent<engine::Button>();
  if (_button) {
    // The button's event is given no owner, so the lambda holds a reference and tests it before
    // use.
    engine::Ref<GUISelector> self(this);
    _button->onClick.AddListener([self] {
      if (self) self->Click();
    });
  }
  AddOwnedListener(OnActiveWeaponsChanged, this, [this] {
    if (_allWeapons.empty()) TakeRigWeapons();  // the rig came after the HUD
    InventoryRefresh();
  });
  if (Inventory* loadout = Inventory::Instanse()) {
    AddOwnedListener(loadout->OnActiveWeaponsChanged, this, [this] { InventoryRefresh(); });
  }
  if (RigObject() != nullptr || Inventory::Instanse() != nullptr) {
    InventoryRefresh();
  } else {
    RereshIcon();  // no loadout yet: nothing to show
  }
  BindWeaponModel();
  PlayerIndicatorsController* model = PlayerIndicatorsController::Instance();
  model->AmmoInMag.AddListener(this, [this](int) { RefreshAmmo(); });
  model->AmmoInPack.AddListener(this, [this](int) { RefreshAmmo(); });
  // Without a bound model the label keeps its present text.
  if (_currentWeapon) RefreshAmmo();
}

void GUISelector::OnEnable() { _noAmmoCor = StartRoutine(IENoAmmoAlert()); }

void GUISelector::OnDisable() {
  if (_noAmmoCor) StopRoutine(_noAmmoCor);
  _noAmmoCor = {};
}

void GUISelector::Update() {
  const int count = currentWeaponAmmoCount();
  if (count != _prevAmmoCount) {
    _noAmmo = count == 0;
    _prevAmmoCount = count;
  }
  // The digit keys are taken as consecutive codes from Alpha0: slot 3 answers to Alpha3, slot 0 to
  // Alpha0. Slots above 9 would reach past the digits.
  if (engine::Input::GetKeyDown(static_cast<engine::KeyCode>(static_cast<int>(engine::KeyCode::Alpha0) + SlotID))) {
    Click();
  }
}

// Each pass picks one of three looks: pulsing while the empty weapon is in hand, steady alert
// colour while it is put away, and the default colour otherwise. Every branch must wait before it
// loops, or the loop would hold the main thread for good.
engine::Routine GUISelector::IENoAmmoAlert() {
  bool growing = true;
  while (true) {
    if (!TextAmmo) {
      co_await engine::NextFrame{};
      continue;
    }
    engine::GameObject* label = TextAmmo->gameObject();
    if (_noAmmo && _currentWeapon && _currentWeapon->gameObject()->activeSelf()) {
      TextAmmo->SetColor(ammoLabel.alertColor);
      // The earlier tween is cancelled so that two do not drive the same scale. With the defaults
      // one pass grows from 0.9 to 1.2 in half a second and the next shrinks back, so a full pulse
      // takes one second. A refill during the wait shows when the wait ends.
      engine::Tweens::Cancel(label);
      AppUtilities::AnimateScale(label, growing ? ammoLabel.minScale : ammoLabel.maxScale,
                                 growing ? ammoLabel.maxScale : ammoLabel.minScale, ammoLabel.animationCycleTime, 0.f,
                                 engine::EaseType::easeInOutSine, true);
      co_await engine::WaitForSecondsRealtime{ammoLabel.animationCycleTime};
      growing = !growing;
    } else if (_noAmmo) {
      TextAmmo->SetColor(ammoLabel.alertColor);
      // The weapon may have been put away in the middle of a pulse, so the tween is stopped before
      // the scale goes back to 1.
      engine::Tweens::Cancel(label);
      label->transform()->SetLocalScale(engine::Vector3(1.f));
      co_await engine::NextFrame{};
    } else {
      TextAmmo->SetColor(ammoLabel.defaultColor);
      label->transform()->SetLocalScale(engine::Vector3(1.f));
      co_await engine::NextFrame{};
    }
  }
}

void GUISelector::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(Icon);
  map.Remap(TextAmmo);
  map.Remap(ammoLabel.TextAmmo);
  for (auto& model : _allWeapons) map.Remap(model);
  map.Remap(_button);
  map.Remap(_currentWeapon);
}
