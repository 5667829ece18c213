#pragma once
// The local first-person player's person state: the weapon in hand with its counters and aim,
// crouch, position, health, armour and name. Its person observer is what the avatar forwards
// to the server, so that the other players see the local player.
//
//   if (IPersonState* me = FirstPersonState::Instanse()) me->GetPersonObserver()->AddPersonView(view);

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "player/IPersonObserver.h"
#include "player/IPersonState.h"

class AbstractHitPoints;
class FirstPersonController;
class FirstPersonWeaponController;
class PersonObserver;

class FirstPersonState : public engine::Component, public IPersonState {
 public:
  // The one in the loaded scenes, cached; null while there is none.
  static IPersonState* Instanse();

  engine::Ref<FirstPersonController> LocalPlayer;  // the walker on the same object
  engine::Ref<engine::Transform> PlayerHead;       // set in the rig; the aim without a weapon

  int WeaponID() const override;
  int AtackIndex() const override;
  int ReloadIndex() const override;
  bool SpinUp() const override;
  bool Shooting() const override;
  bool Crouching() const override;
  engine::Vector3 Position() const override;
  engine::Vector3 Target() const override;
  engine::Vector3 LastTarget() const override;
  int Armor() const override;
  int Health() const override;
  std::optional<std::string> DisplayName() const override;
  // Adds a person observer of this state to the same object on the first call.
  IPersonObserver* GetPersonObserver() override;
  AbstractHitPoints* GetHitpoints() override;

  // The weapon in hand: the first active and enabled weapon of the rig; null for none.
  FirstPersonWeaponController* SelectedWeapon() const;

  void Awake() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  FirstPersonWeaponController* FindSelectedWeapon() const;

  static inline engine::Ref<FirstPersonState> _instance;
  std::vector<engine::Ref<FirstPersonWeaponController>> _weapons;
  engine::Ref<AbstractHitPoints> _hitPoints;
  engine::Ref<FirstPersonWeaponController> _selectedWeapon;
  engine::Ref<PersonObserver> _personObserver;
};
