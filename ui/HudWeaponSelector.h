#pragma once
// One weapon button of the HUD per loadout slot: it shows the icon of the slot's weapon and
// that weapon's whole ammunition, pulses the label in the alert colour while that weapon is
// empty and in hand, and takes the weapon in hand on a click or on the digit key of its slot.
// Taking a weapon activates its model under the local player's rig and puts every other away;
// the models report ammunition and the weapon change to the HUD model themselves.
//
// The slot's weapon comes from the scene's loadout (Inventory), whose changes every selector
// hears. In a scene without one it comes from the rig's weapon models whose definitions name
// that slot (the first in hierarchy order), as the player's rig carries them.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

class FirstPersonWeaponController;
class WeaponSettings;

class GUISelector : public engine::Component {
 public:
  struct AmmoLabel {
    engine::Ref<engine::Text> TextAmmo;  // the selector's own TextAmmo is the one used
    float animationCycleTime = 0.5f;
    engine::Color defaultColor{1.f, 1.f, 1.f, 1.f};
    engine::Color alertColor{1.f, 0.f, 0.f, 1.f};
    float minScale = 0.9f;
    float maxScale = 1.2f;
  };

  engine::Ref<engine::Image> Icon;
  int SlotID = 0;
  AmmoLabel ammoLabel;
  engine::Ref<engine::Text> TextAmmo;

  // The loadout's weapon of each slot (none for an empty slot); from the rig without a loadout.
  static std::vector<const WeaponSettings*> ActiveWeapons();
  // Raised when the local player's rig arrives (and when a rig's loadout changes); every
  // selector refreshes.
  static inline engine::Event<> OnActiveWeaponsChanged;

  const WeaponSettings* SelectedWeapon() const { return _selectedWeapon; }
  void SetSelectedWeapon(const WeaponSettings* weapon);
  // -1 without a model of the slot's weapon, else its magazine plus pack.
  int currentWeaponAmmoCount() const;
  bool noAmmo() const { return _noAmmo; }

  void RereshIcon();
  void InventoryRefresh();
  void RefreshAmmo();
  void RefreshCurrentWeapon();
  void Click();
  // The editor's check of the wiring.
  void OnValidate();

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Routine IENoAmmoAlert();
  void BindWeaponModel();
  void TakeRigWeapons();

  std::vector<engine::Ref<FirstPersonWeaponController>> _allWeapons;
  engine::Ref<engine::Button> _button;
  const WeaponSettings* _selectedWeapon = nullptr;
  engine::Ref<FirstPersonWeaponController> _currentWeapon;
  int _prevAmmoCount = 0;
  bool _noAmmo = false;
  engine::RoutineHandle _noAmmoCor;
};
