#pragma once
// The blood a shot leaves on a unit, for the weapon tests of both views: a hit effect whose
// particles are drawn with a shared material and tinted by the effect's colour setter, a unit
// skin of a known blood colour to put a body under, and the tint an effect's clone shows.

#include <memory>
#include <optional>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleSystem.h"
#include "units/framework/UnitBloodColorSetter.h"
#include "units/framework/UnitSkin.h"

namespace bloodtest {

inline const engine::Color kUnitBlood{0.2f, 0.9f, 0.1f, 1.f};

// The effect's template: the caller destroys it.
inline engine::GameObject* MakeBloodTemplate(const std::string& name) {
  engine::GameObject* effect = engine::GameObject::CreateTemplate(name);
  auto* system = effect->AddComponent<engine::ParticleSystem>();
  effect->AddComponent<engine::ParticleSystemRenderer>()->SetSharedMaterial(
      std::make_shared<engine::Material>("Particles/Blood", "Blood"));
  effect->AddComponent<UniUnit::UnitBloodColorSetter>()->particle = system;
  return effect;
}

// Makes `body` part of a unit whose skin bleeds kUnitBlood; the unit's object is the body's new
// parent.
inline UniUnit::UnitSkin* PutUnderSkin(engine::GameObject& body) {
  engine::GameObject* unit = engine::GameObject::Create("Unit of " + body.name());
  unit->transform()->SetPosition(body.transform()->position());
  auto* skin = unit->AddComponent<UniUnit::UnitSkin>();
  skin->bloodColor = kUnitBlood;
  body.transform()->SetParent(unit->transform(), true);
  return skin;
}

// The colour the effect's particles are tinted in; none while untinted.
inline std::optional<engine::Color> Tint(const engine::GameObject& effect) {
  auto* renderer = effect.GetComponent<engine::ParticleSystemRenderer>();
  engine::Material* material = renderer != nullptr ? renderer->sharedMaterial() : nullptr;
  if (material == nullptr || !material->HasProperty(UniUnit::UnitBloodColorSetter::kColorProperty)) return std::nullopt;
  return material->GetColor(UniUnit::UnitBloodColorSetter::kColorProperty);
}

}  // namespace bloodtest
