/*
 * Adds the soldier's client-side presentation to the standard race. The unit state feeds the
 * person observer, the observer is given the soldier view, and the view holds an animator and a
 * copy of the type's weapon. The standard set-up runs first, and without a UnitState the rest is
 * skipped. Listeners on the hit points put the body back in place at respawn and hide or show the
 * weapon.
 */
#include "zombies/SoldiersRace.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "player/PersonObserver.h"
#include "player/SoldierView.h"
#include "player/ThirdPersonAnimator.h"
#include "player/ThirdPersonWeaponManager.h"
#include "units/UnitHitpoints.h"
#include "zombies/UnitState.h"
#include "zombies/UnitTypeV1.h"
#include "zombies/UnitV1.h"

namespace {

// The first active object under `root` (depth first, `root` included) with that name.
engine::GameObject* FindActiveByName(engine::GameObject& root, std::string_view name) {
  for (engine::Transform* t : root.GetComponentsInChildren<engine::Transform>()) {
    if (t->gameObject()->name() == name) return t->gameObject();
  }
  return nullptr;
}

}  // namespace

void SoldiersRace::InitServerUnit(UnitV1& unit, UnitTypeV1& type) { StandardRace::InitServerUnit(unit, type); }

void SoldiersRace::InitClientUnit(UnitV1& unit, UnitTypeV1& type) {
  StandardRace::InitClientUnit(unit, type);

  auto* hp = unit.GetOrAddComponent<UnitHitpoints>();
  engine::Ref<UnitState> state = unit.GetComponent<UnitState>();
  if (state == nullptr) {
    engine::Debug::LogError("UnitState not found", unit.gameObject());
    return;
  }
  engine::Ref<engine::Transform> body = unit.transform();
  // The listener stays on the hit points and may run after the state or the body is destroyed, so
  // both are checked at each call.
  hp->OnRespawn.Add([state, body] {
    if (state != nullptr && body != nullptr) body->SetPosition(state->AgentPosition());
  });

  auto* view = unit.GetOrAddComponent<SoldierView>();
  auto* observer = unit.GetOrAddComponent<PersonObserver>();
  observer->SetPersonState(state.get());
  observer->AddPersonView(view);
  view->PersonAnimator = unit.GetOrAddComponent<ThirdPersonAnimator>();

  ThirdPersonWeaponController* weapon = TakeWeapon(unit, type.WeaponName);
  // Null is stored too: an unarmed soldier keeps the weapon id it had and gets no weapon
  // listeners.
  view->Weapon = weapon;
  if (weapon == nullptr) return;
  state->SetWeaponID(weapon->WeaponID);

  engine::Ref<engine::GameObject> shown = weapon->gameObject();
  hp->OnDead.Add([shown](const DamageImpact&) {
    if (shown != nullptr) shown->SetActive(false);
  });
  hp->OnRespawn.Add([shown] {
    if (shown != nullptr) shown->SetActive(true);
  });
  // Switched on explicitly, so the copy shows even if its template is inactive.
  weapon->gameObject()->SetActive(true);
}

// The template is looked up before the hand, so an unknown weapon name ends here without a bone
// search. The hand must be active to be found.
ThirdPersonWeaponController* SoldiersRace::TakeWeapon(UnitV1& unit, std::string_view weaponName) const {
  ThirdPersonWeaponController* model = ThirdPersonWeaponManager::Instanse()->Find(weaponName);
  if (model == nullptr) return nullptr;
  engine::GameObject* hand = FindActiveByName(*unit.gameObject(), RightHandName);
  if (hand == nullptr) {
    engine::Debug::LogError(RightHandName + " not found", unit.gameObject());
    return nullptr;
  }
  return engine::Instantiate(model, hand->transform());
}
