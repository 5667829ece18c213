#pragma once
// How enemies, collisions and the death screen find the local player's hit points, character
// controller and slow effects.

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/physics/CharacterController.h"
#include "units/AbstractHitPoints.h"
#include "units/UnitEffectsController.h"

class LocalPlayer : public engine::Component {
 public:
  // The one in the scene, found and cached (null while there is none); the first find takes
  // the components below from its object.
  static LocalPlayer* Instanse();

  AbstractHitPoints* HitPoints() const { return _hitPoints.get(); }
  engine::CharacterController* CharacterController() const { return _characterController.get(); }
  UnitEffectsController* EffectsController() const { return _effectsController.get(); }

 private:
  void TakeComponents();

  engine::Ref<AbstractHitPoints> _hitPoints;
  engine::Ref<engine::CharacterController> _characterController;
  engine::Ref<UnitEffectsController> _effectsController;
  static inline engine::Ref<LocalPlayer> _instanse;
};
