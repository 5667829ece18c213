#include "player/FirstPersonState.h"

#include "platform/core/Singleton.h"
#include "player/FirstPersonWeaponController.h"
#include "player/PersonObserver.h"
#include "units/AbstractHitPoints.h"

IPersonState* FirstPersonState::Instanse() {
  if (FirstPersonState* live = _instance.get()) return live;
  FirstPersonState* found = engine::FindObjectOfType<FirstPersonState>();
  _instance = engine::Ref<FirstPersonState>(found);
  return found;
}

int FirstPersonState::WeaponID() const { return 0; }
int FirstPersonState::AtackIndex() const { return 0; }
int FirstPersonState::ReloadIndex() const { return 0; }
bool FirstPersonState::SpinUp() const { return false; }
bool FirstPersonState::Shooting() const { return false; }
bool FirstPersonState::Crouching() const { return false; }
engine::Vector3 FirstPersonState::Position() const { return transform()->position(); }
engine::Vector3 FirstPersonState::Target() const { return {}; }
engine::Vector3 FirstPersonState::LastTarget() const { return {}; }
int FirstPersonState::Armor() const { return _hitPoints ? _hitPoints->HP.Armor : 0; }
int FirstPersonState::Health() const { return _hitPoints ? _hitPoints->HP.Health : 0; }
std::optional<std::string> FirstPersonState::DisplayName() const { return std::nullopt; }

IPersonObserver* FirstPersonState::GetPersonObserver() {
  if (PersonObserver* observer = _personObserver.get()) return observer;
  auto* observer = gameObject()->AddComponent<PersonObserver>();
  observer->SetPersonState(this);
  _personObserver = engine::Ref<PersonObserver>(observer);
  return observer;
}

AbstractHitPoints* FirstPersonState::GetHitpoints() { return _hitPoints.get(); }

FirstPersonWeaponController* FirstPersonState::SelectedWeapon() const { return _selectedWeapon.get(); }

void FirstPersonState::Awake() {
  _weapons.clear();
  for (auto* weapon : GetComponentsInChildren<FirstPersonWeaponController>(true)) _weapons.emplace_back(weapon);
  _hitPoints = engine::Ref<AbstractHitPoints>(GetComponent<AbstractHitPoints>());
}

void FirstPersonState::Update() { _selectedWeapon = engine::Ref<FirstPersonWeaponController>(FindSelectedWeapon()); }

FirstPersonWeaponController* FirstPersonState::FindSelectedWeapon() const {
  for (const auto& weapon : _weapons) {
    FirstPersonWeaponController* live = weapon.get();
    if (live != nullptr && live->isActiveAndEnabled()) return live;
  }
  return nullptr;
}

void FirstPersonState::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(PlayerHead);
  for (auto& weapon : _weapons) map.Remap(weapon);
  map.Remap(_hitPoints);
  map.Remap(_selectedWeapon);
  map.Remap(_personObserver);
}
