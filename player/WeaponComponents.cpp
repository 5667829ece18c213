/*
 * Switches a weapon's flash sprites, light and particle effects for one shot. A shot turns on the
 * enabled effects and starts a short wait that hides the sprites and the light again; the
 * particles are left to finish by themselves. Unset references are skipped, so a model needs only
 * some of the parts.
 */
#include "player/WeaponComponents.h"

#include "platform/core/Random.h"
#include "platform/core/Routine.h"
#include "platform/render/SpriteRenderer.h"

namespace {

void ShowSprite(const engine::Ref<engine::GameObject>& muzzle, bool shown) {
  if (engine::GameObject* object = muzzle.get()) {
    if (auto* renderer = object->GetComponent<engine::SpriteRenderer>()) renderer->SetEnabled(shown);
  }
}

void PickSprite(const engine::Ref<engine::GameObject>& muzzle,
                const std::vector<std::shared_ptr<engine::Sprite>>& sprites) {
  engine::GameObject* object = muzzle.get();
  if (object == nullptr || sprites.empty()) return;
  if (auto* renderer = object->GetComponent<engine::SpriteRenderer>()) {
    // Relies on Range leaving out its upper bound: three sprites give the indices 0 to 2.
    renderer->SetSprite(sprites[engine::Random::Range(0, static_cast<int>(sprites.size()))]);
  }
}

void PlayIf(bool play, const engine::Ref<engine::ParticleSystem>& particles) {
  if (play && particles) particles->Play();
}

engine::Routine FlashFor(WeaponComponents* components, float seconds) {
  co_await engine::WaitForSeconds{seconds};
  components->OffMuzzleFlash();
}

}  // namespace

// The side and top sprites are drawn separately from the same list, so they may differ within one
// shot. Sprites are picked before they are shown, so the previous shot's picture does not
// reappear.
void WeaponComponents::MuzzleFlash() {
  if (useMuzzleflash) {
    PickSprite(sideMuzzle, muzzleflashSideSprites);
    PickSprite(topMuzzle, muzzleflashSideSprites);
    ShowSprite(sideMuzzle, true);
    ShowSprite(topMuzzle, true);
    ShowSprite(frontMuzzle, true);
  }
  if (useLightFlash && lightFlash) lightFlash->SetEnabled(true);
  PlayIf(playSmoke, smokeParticles);
  PlayIf(playSparks, sparkParticles);
  PlayIf(playTracers, bulletTracerParticles);
  // An inactive object runs no routines; the flash then stays off.
  if (gameObject() != nullptr && gameObject()->activeInHierarchy()) {
    StartRoutine(FlashFor(this, 0.02f));
  } else {
    OffMuzzleFlash();
  }
}

void WeaponComponents::OffMuzzleFlash() {
  if (useMuzzleflash) {
    ShowSprite(sideMuzzle, false);
    ShowSprite(topMuzzle, false);
    ShowSprite(frontMuzzle, false);
  }
  if (useLightFlash && lightFlash) lightFlash->SetEnabled(false);
}

// Clears a flash left on when the object was disabled before the 0.02 second wait ended.
void WeaponComponents::OnEnable() { OffMuzzleFlash(); }

// Points a clone's references at its own children instead of the template's. A new reference to an
// object or component inside the model must be added here; the sprite lists are shared assets and
// need no entry.
void WeaponComponents::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(sideMuzzle);
  map.Remap(topMuzzle);
  map.Remap(frontMuzzle);
  map.Remap(lightFlash);
  map.Remap(smokeParticles);
  map.Remap(sparkParticles);
  map.Remap(bulletTracerParticles);
  map.Remap(weaponTrail);
  map.Remap(mainAudioSource);
  map.Remap(reloadAudioSource);
  for (auto& point : casingSpawnPoints) map.Remap(point);
  map.Remap(bulletSpawnPoint);
}
