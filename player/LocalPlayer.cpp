/*
 * Caches the scene's LocalPlayer and fills its component references when it finds it, so they stay
 * empty until Instanse() has run.
 */
#include "player/LocalPlayer.h"

#include "platform/core/GameObject.h"

LocalPlayer* LocalPlayer::Instanse() {
  if (!_instanse) {
    if (LocalPlayer* found = engine::FindObjectOfType<LocalPlayer>()) {
      _instanse = found;
      found->TakeComponents();
    }
  }
  return _instanse.get();
}

void LocalPlayer::TakeComponents() {
  _hitPoints = GetComponent<AbstractHitPoints>();
  _characterController = GetComponent<engine::CharacterController>();
  _effectsController = GetComponent<UnitEffectsController>();
}
