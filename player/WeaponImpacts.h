#pragma once
// The impact effects that the weapon definitions name ("Weapons/Impacts/<Surface>"): a short
// burst of particles where a shot hits, which removes itself once it has played, so that a
// match's thousands of hits leave nothing behind.
//
//   GameProgram, before weapons load:  WeaponImpacts::RegisterTemplates();

#include <span>
#include <string_view>

#include "platform/core/Component.h"

// On an effect object: removes it `lifeSeconds` after it starts.
class TimedEffect : public engine::Component {
 public:
  float lifeSeconds = 1.f;
  void Start() override;
};

class WeaponImpacts {
 public:
  WeaponImpacts() = delete;

  static constexpr float kLifeSeconds = 1.f;
  // The surfaces a weapon's impacts are named after.
  static std::span<const std::string_view> Surfaces();
  // Registers "Weapons/Impacts/<surface>" for each surface; registering again replaces them.
  static void RegisterTemplates();
};
