/*
 * Carries a unit's blood colour from its skin to the material of a hit effect. The static entry
 * finds the setter on the effect and the skin above the hit part, then hands the colour to the
 * setter, which writes it to the particle renderer's material.
 */
#include "units/framework/UnitBloodColorSetter.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "units/framework/UnitSkin.h"

namespace UniUnit {

void UnitBloodColorSetter::SetColor(const engine::Color& color) {
  engine::ParticleSystem* system = particle.get();
  // Each step gives null when the one before did, so a single check below covers all three.
  engine::ParticleSystemRenderer* renderer =
      system != nullptr ? system->GetComponent<engine::ParticleSystemRenderer>() : nullptr;
  engine::Material* material = renderer != nullptr ? renderer->material() : nullptr;
  if (material == nullptr) {
    engine::Debug::LogWarning("UnitBloodColorSetter: no particle system with a renderer and a material to tint", this);
    return;
  }
  material->SetColor(kColorProperty, color);
}

void UnitBloodColorSetter::SetBloodColor(const engine::Transform& hit, engine::GameObject& effect) {
  auto* setter = effect.GetComponent<UnitBloodColorSetter>();
  if (setter == nullptr) return;
  const UnitSkin* skin = hit.gameObject()->GetComponentInParent<UnitSkin>(true);
  if (skin != nullptr) setter->SetColor(skin->bloodColor);
}

void UnitBloodColorSetter::RemapReferences(const engine::ObjectRemap& map) { map.Remap(particle); }

}  // namespace UniUnit
