#pragma once
// Tints a blood hit effect in the blood colour of the unit that was hit; the players' weapon
// views call it when they place an impact effect on a unit.

#include "platform/core/Component.h"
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

  void RemapReferences(const engine::ObjectRemap& map) override;
};

}  // namespace UniUnit
