/*
 * Describes the local first-person player to others by asking the walker, the weapon in hand, the
 * hit points or the player data, with a neutral answer when the one asked is absent. Awake gathers
 * the parts of the rig once. Update then picks the weapon in hand each frame and the weapon
 * getters read that stored pick, so before the first Update they answer as if no weapon were held.
 * GetPersonObserver ties this same state to an observer made on demand.
 */
#include "player/FirstPersonState.h"

#include "platform/core/Debug.h"
#include "platform/core/Singleton.h"
#include "player/FirstPersonController.h"
#include "player/FirstPersonWeaponController.h"
#include "player/PersonObserver.h"
#include "player/WeaponSettings.h"
#include "seams/PlayerDataController.h"
#include "units/AbstractHitPoints.h"

// A null search result is stored too, so while no player is loaded each call searches again, and
// the first call after one appears finds it.
IPersonState* FirstPersonState::Instanse() {
  if (FirstPersonState* live = _instance.get()) return live;
  FirstPersonState* found = engine::FindObjectOfType<FirstPersonState>();
  _instance = engine::Ref<FirstPersonState>(found);
  return found;
}

int FirstPersonState::WeaponID() const {
  FirstPersonWeaponController* weapon = SelectedWeapon();
  if (weapon == nullptr) return 0;
  const WeaponSettings* settings = weapon->WeaponSettings.get();
  // Item 0 stands both for no weapon in hand and for a weapon without a definition.
  return settings != nullptr ? settings->ShopSettings.itemID : 0;
}

int FirstPersonState::AtackIndex() const {
  FirstPersonWeaponController* weapon = SelectedWeapon();
  return weapon != nullptr ? weapon->AtackIndex() : 0;
}

int FirstPersonState::ReloadIndex() const {
  FirstPersonWeaponController* weapon = SelectedWeapon();
  return weapon != nullptr ? weapon->ReloadIndex() : 0;
}

bool FirstPersonState::SpinUp() const {
  FirstPersonWeaponController* weapon = SelectedWeapon();
  return weapon != nullptr && weapon->SpinUp();
}

bool FirstPersonState::Shooting() const {
  FirstPersonWeaponController* weapon = SelectedWeapon();
  return weapon != nullptr && weapon->Shooting();
}

bool FirstPersonState::Crouching() const {
  FirstPersonController* walker = LocalPlayer.get();
  return walker != nullptr && walker->crouch;
}

engine::Vector3 FirstPersonState::Position() const { return transform()->position(); }

engine::Vector3 FirstPersonState::Target() const {
  if (FirstPersonWeaponController* weapon = SelectedWeapon()) {
    // Under automatic fire others aim where the shots land.
    return weapon->Shooting() ? weapon->LastTarget() : weapon->GetTarget();
  }
  // Without a head (a rig set up without one) the body looks ahead instead.
  const engine::Transform* head = PlayerHead ? PlayerHead.get() : transform();
  // One unit ahead of the head: this gives others a direction to face, not a place that was hit.
  return head->position() + head->forward();
}

engine::Vector3 FirstPersonState::LastTarget() const {
  FirstPersonWeaponController* weapon = SelectedWeapon();
  return weapon != nullptr ? weapon->LastTarget() : engine::Vector3(0.f);
}

int FirstPersonState::Armor() const {
  AbstractHitPoints* hitPoints = _hitPoints.get();
  return hitPoints != nullptr ? hitPoints->HP.Armor : 0;
}

int FirstPersonState::Health() const {
  AbstractHitPoints* hitPoints = _hitPoints.get();
  return hitPoints != nullptr ? hitPoints->HP.Health : 0;
}

std::optional<std::string> FirstPersonState::DisplayName() const {
  PlayerDataController* data = PlayerDataController::Instanse();
  return data != nullptr ? data->ActualDisplayName.Value() : std::nullopt;
}

// The observer gets this state before any caller receives it. Later calls return the stored one,
// and a new one is added only if that reference reads null.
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
  if (!LocalPlayer) LocalPlayer = engine::Ref<FirstPersonController>(GetComponent<FirstPersonController>());
  _weapons.clear();
  // Passing true takes in inactive weapons as well. The list is not rebuilt when the player
  // switches weapons, so one that is put away now must already be in it.
  for (auto* weapon : GetComponentsInChildren<FirstPersonWeaponController>(true)) _weapons.emplace_back(weapon);
  _hitPoints = engine::Ref<AbstractHitPoints>(GetComponent<AbstractHitPoints>());
  if (!_hitPoints) {
    engine::Debug::LogWarning(
        engine::Format("First-person state {0}: no hit points on the rig, health and armour read 0", name()), this);
  }
}

void FirstPersonState::Update() { _selectedWeapon = engine::Ref<FirstPersonWeaponController>(FindSelectedWeapon()); }

// List order decides when several weapons are active: the first one wins.
FirstPersonWeaponController* FirstPersonState::FindSelectedWeapon() const {
  for (const auto& weapon : _weapons) {
    FirstPersonWeaponController* live = weapon.get();
    if (live != nullptr && live->isActiveAndEnabled()) return live;
  }
  return nullptr;
}

// A reference field added to this class needs its own line here, or a copy would keep pointing at
// the original's objects. The static _instance belongs to no single copy and stays out.
void FirstPersonState::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(LocalPlayer);
  map.Remap(PlayerHead);
  for (auto& weapon : _weapons) map.Remap(weapon);
  map.Remap(_hitPoints);
  map.Remap(_selectedWeapon);
  map.Remap(_personObserver);
}
