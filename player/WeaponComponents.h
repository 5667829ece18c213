#pragma once
// The visual parts of one weapon model (muzzle flash, light, particles, trail, audio sources,
// spawn points), kept on a template of their own that the model's WeaponComponentsLoader clones.

#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/render/Light.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Sprite.h"

class WeaponComponents : public engine::Component {
 public:
  bool useMuzzleflash = false;
  // Objects with sprite renderers.
  engine::Ref<engine::GameObject> sideMuzzle;
  engine::Ref<engine::GameObject> topMuzzle;
  engine::Ref<engine::GameObject> frontMuzzle;
  std::vector<std::shared_ptr<engine::Sprite>> muzzleflashSideSprites;

  bool useLightFlash = false;
  engine::Ref<engine::Light> lightFlash;

  bool playSmoke = false;
  engine::Ref<engine::ParticleSystem> smokeParticles;
  bool playSparks = false;
  engine::Ref<engine::ParticleSystem> sparkParticles;
  bool playTracers = false;
  engine::Ref<engine::ParticleSystem> bulletTracerParticles;

  // Object with a trail renderer, shown during melee strikes.
  engine::Ref<engine::GameObject> weaponTrail;

  engine::Ref<engine::AudioSource> mainAudioSource;
  engine::Ref<engine::AudioSource> reloadAudioSource;

  std::vector<engine::Ref<engine::Transform>> casingSpawnPoints;
  engine::Ref<engine::Transform> bulletSpawnPoint;

  // Shows the flash (sprites, light, particles) for 0.02 s of game time.
  void MuzzleFlash();
  // Hides the muzzle sprites and the light.
  void OffMuzzleFlash();

  void OnEnable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};
