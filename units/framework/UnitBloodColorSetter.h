#pragma once
// Tints a blood hit effect in the blood colour of the unit that was hit; the players' weapons,
// first and third person, call SetBloodColor when they place an impact effect on a unit.

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/render/ParticleSystem.h"

namespace UniUnit {

class UnitBloodColorSetter : public engine::Component {
 public:
  static constexpr const char* kColorProperty = "_EmisColor";

  engine::Ref<engine::ParticleSystem> particle;  // the blood particle system to tint

  // Sets the colour on the particle renderer's own material, so other effects sharing the
  // material keep theirs. Without a particle system, renderer or material it warns and tints nothing.
  void SetColor(const engine::Color& color);

  // A new hit effect on a unit's body takes that unit's blood colour: when `effect` has a
  // setter and a skin (UnitSkin) is among the parents of `hit`, the setter gets the skin's
  // bloodColor. Anything else is left untinted.
  static void SetBloodColor(const engine::Transform& hit, engine::GameObject& effect);

  void RemapReferences(const engine::ObjectRemap& map) override;
};

}  // namespace UniUnit
