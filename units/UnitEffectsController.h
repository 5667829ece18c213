#pragma once
// The slowing effects on a character (the local player): every enemy touching the player
// registers here, and the player may run only while none is registered.
//
//   effects->SlowEffectObjects.push_front(engine::Ref<engine::Object>(this));  // contact starts
//   std::erase(effects->SlowEffectObjects, engine::Ref<engine::Object>(this));  // contact ends
//   if (effects->CanRun()) Run();

#include <list>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

class UnitEffectsController : public engine::Component {
 public:
  UnitEffectsController() = default;
  // A clone starts without effects: they belong to the original's contacts.
  UnitEffectsController(const UnitEffectsController& other) : engine::Component(other) {}

  // True while no live effect is registered. An effect whose object was destroyed without
  // removing itself no longer slows the player.
  bool CanRun() const;

  // The effects slowing the character now, the latest first.
  std::list<engine::Ref<engine::Object>> SlowEffectObjects;
};
