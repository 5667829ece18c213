/*
 * Binds a HUD button to the selected weapon: Start subscribes to the HUD's auto-shoot signal and
 * to the click, and WeaponChanged does all the drawing. OnClick changes only the weapon, so the
 * icon follows when WeaponChanged runs again.
 */
#include "player/AutoShootButton.h"

#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "player/FirstPersonWeaponController.h"

void AutoShootButton::Start() {
  _image = GetComponent<engine::Image>();
  PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
  hud->WeaponAutoShootChanged.AddListenerAndRun(
      this, [this](const engine::Ref<FirstPersonWeaponController>& weapon) { WeaponChanged(weapon.get()); });
  if (auto* button = GetComponent<engine::Button>()) {
    // The listener holds a handle rather than a bare pointer, so a click after this component is
    // gone does nothing.
    button->onClick.AddListener([self = engine::Ref<AutoShootButton>(this)] {
      if (AutoShootButton* alive = self.get()) alive->OnClick();
    });
  } else {
    engine::Debug::LogError("AutoShootButton: no button on the object; clicks do nothing", this);
  }
  // Reads the selected weapon itself, so the first display does not depend on what the signal last
  // carried.
  WeaponChanged(hud->SelectedWeapon.Value().get());
}

void AutoShootButton::WeaponChanged(FirstPersonWeaponController* weapon) {
  if (weapon == nullptr) {
    gameObject()->SetActive(false);
    return;
  }
  gameObject()->SetActive(true);
  if (engine::Image* image = _image.get()) image->SetSprite(weapon->AutoShootEnabled() ? EnabledIcon : DisabledIcon);
}

void AutoShootButton::OnClick() {
  FirstPersonWeaponController* weapon = PlayerIndicatorsController::Instance()->SelectedWeapon.Value().get();
  if (weapon == nullptr) return;
  weapon->SetAutoShootEnabled(!weapon->AutoShootEnabled());
}
