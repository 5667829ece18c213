/*
 * Builds one effect template per surface name and registers it with Resources under the path that
 * weapon definitions use. A TimedEffect on each template destroys the effect object after its time
 * is up.
 */
#include "player/WeaponImpacts.h"

#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/render/ParticleSystem.h"

void TimedEffect::Start() { engine::Destroy(gameObject(), lifeSeconds); }

std::span<const std::string_view> WeaponImpacts::Surfaces() {
  static constexpr std::string_view kSurfaces[] = {
      "Blood", "Metal", "MetalStatic", "Wood", "WoodStatic", "Concrete", "ConcreteStatic", "Dirt", "DirtStatic"};
  return kSurfaces;
}

void WeaponImpacts::RegisterTemplates() {
  for (std::string_view surface : Surfaces()) {
    engine::GameObject* effect = engine::GameObject::CreateTemplate(std::string(surface) + "Impact");
    auto* particles = effect->AddComponent<engine::ParticleSystem>();
    particles->SetLoop(false);
    particles->SetDuration(0.1f);
    particles->SetStartLifetime(0.5f);
    particles->SetStartSpeed(2.f);
    particles->SetStartSize(0.05f);
    particles->SetMaxParticles(20);
    // 200 particles a second for 0.1 s make about 20, which matches the particle cap.
    particles->SetEmissionRate(200.f);
    // The last particles start at about 0.1 s and live 0.5 s, so they are gone before the removal
    // at 1 s.
    effect->AddComponent<TimedEffect>()->lifeSeconds = kLifeSeconds;
    engine::Resources::RegisterObject("Weapons/Impacts/" + std::string(surface), effect);
  }
}
