// The first-person weapon's shots: the frame's decision by kind, the shots, pellets, strikes and
// throws, and the hits they deal through the damage receivers.

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "player/FirstPersonWeaponController.h"
#include "player/FirstPersonWeaponParts.h"
#include "player/Grenade.h"
#include "player/PlayerInputController.h"
#include "seams/Performance.h"
#include "units/DamageImpact.h"
#include "units/framework/UnitBloodColorSetter.h"

using fpweapon::ComponentOf;
using fpweapon::HitObject;
using fpweapon::kEnemyHeadTag;
using fpweapon::kPlankTag;
using fpweapon::PickClip;
using fpweapon::PlayOn;
using fpweapon::Raw;

// Shared by the one-shot kinds, the grenade launcher, the flamethrower and the automatic guns.
// MinigunFrame tests its own shorter list, so a flag added here does not hold the minigun back.
bool FirstPersonWeaponController::FireGateOpen() const {
  return !_isReloading && !_outOfAmmo && !_isShooting && !_isAimShooting && !_isRunning && !_isJumping;
}

// Not a plain query: a true result stamps _lastFired and marks the hold, so call it only after
// every other condition has passed, and fire when it returns true. The rate counts shots a minute:
// 600 gives a gap of 60 / 600 = 0.1 s.
bool FirstPersonWeaponController::RateCheck() {
  float rate = ShootSettings().fireRate;
  // The negated comparison also catches NaN, and isfinite catches infinity, whose gap of zero
  // would allow a shot on every frame.
  if (!(rate > 0.f) || !std::isfinite(rate)) {
    if (!_reportedNoRate) {
      _reportedNoRate = true;
      engine::Debug::LogError("Weapon " + WeaponSettings->ShopSettings.itemName + " has no fire rate: it does not fire",
                              this);
    }
    return false;
  }
  float now = engine::Time::time();
  if (!(now - _lastFired > 60.f / rate)) return false;
  // The clock restarts at this frame, not at the moment the gap ran out, so the real rate rounds
  // down to whole frames: at 800 a minute the gap is 0.075 s, and with frames of 0.02 s a shot
  // comes every 0.08 s.
  _lastFired = now;
  _isHolding = true;
  return true;
}

// The branches are separate tests, not a chain, and each asks the gate again, because an earlier
// shot of the same frame may have changed its flags. The rate-limited branches share _lastFired,
// so after one of them has fired, a second RateCheck at the same game time sees a gap of zero and
// refuses.
void FirstPersonWeaponController::ShootFrame() {
  PlayerInputController* input = _playerInput.get();
  // Asked once a frame: a shot of this frame may change what the aim ray sees.
  bool fireInput = input != nullptr && input->Shoot();
  bool requested = FireRequested();
  if (requested && !ShootSettings().automaticFire && FireGateOpen()) SingleFire();
  // Grenade launcher: the fire input only.
  if (fireInput && IsGrenadeLauncher() && FireGateOpen()) {
    GrenadeLauncherShoot();
    ++_atackIndex;
  }
  if (IsFlamethrower()) FlamethrowerFrame(fireInput);
  // Automatic guns.
  if (requested && ShootSettings().automaticFire && FireGateOpen() && RateCheck()) Shoot();
  if (IsMinigun()) MinigunFrame(requested);
}

// A weapon with several kind flags takes the first match: shotgun before projectile before
// hit-scan. Only the hit-scan branch asks RateCheck; shotguns and projectile weapons are paced by
// the gate alone. Launchers, flamethrowers and miniguns are excluded because ShootFrame serves
// them itself.
void FirstPersonWeaponController::SingleFire() {
  // Shotguns, launchers, hit-scan guns without automatic fire, melee.
  if (IsShotgun()) {
    ++_atackIndex;
    ShotgunShoot();
  } else if (IsProjectile()) {
    StartRoutine(ProjectileShoot());
    ++_atackIndex;
  } else if (!IsMelee() && !IsGrenade() && !IsFlamethrower() && !IsGrenadeLauncher() && !IsMinigun()) {
    if (RateCheck()) {
      ++_atackIndex;
      Shoot();
    }
  }
  if (IsMelee()) MeleeSwing();
}

void FirstPersonWeaponController::MeleeSwing() {
  static constexpr const char* kAttacks[] = {"Attack 1", "Attack 2", "Attack 3"};
  const char* attack = kAttacks[engine::Random::Range(0, 3)];
  ::WeaponComponents* components = Components();
  engine::AudioSource* source = components != nullptr ? Raw(components->mainAudioSource) : nullptr;
  // The main audio source paces the blows: while it still plays, no new swing starts. A model
  // without that source counts as silent, which leaves only the two flags to hold a swing back.
  bool silent = source == nullptr || !source->isPlaying();
  if (silent && !_isMeleeAttacking && !_isDrawing) {
    if (_anim) _anim->SetTrigger(attack);
    PlayOn(source, AudioClips().shootSound());
    ++_atackIndex;
    // The blow is not dealt here but after kMeleeDelaySeconds, so the swing is already under way
    // when targets are looked for.
    StartRoutine(MeleeDamage());
  }
}

// Runs on every frame for a flamethrower, fired or not: the other branch is what puts out flame,
// light and sound once the input ends or the gate closes.
void FirstPersonWeaponController::FlamethrowerFrame(bool fireInput) {
  // The fire input only.
  ::WeaponComponents* components = Components();
  engine::AudioSource* source = components != nullptr ? Raw(components->mainAudioSource) : nullptr;
  if (fireInput && FireGateOpen()) {
    // The magazine is tested before RateCheck so that an empty one does not stamp the clock. Smoke
    // and light below do not depend on this test, which keeps the flame steady on the frames
    // between two rate-limited shots.
    if (_currentAmmoInMag >= 1 && RateCheck()) {
      Shoot();
      SetCurrentAmmo(_currentAmmoInMag - 1);
    }
    if (components != nullptr) {
      if (auto* smoke = Raw(components->smokeParticles)) smoke->Play();
      if (auto* light = Raw(components->lightFlash)) light->SetEnabled(true);
    }
    // PlayOn sets the clip and starts it from the beginning, so without the isPlaying test the
    // sound would restart on every frame.
    if (source != nullptr && !source->isPlaying()) PlayOn(source, AudioClips().shootSound());
  } else if (components != nullptr) {
    if (auto* smoke = Raw(components->smokeParticles)) smoke->Stop();
    if (source != nullptr) source->Stop();
    if (auto* light = Raw(components->lightFlash)) light->SetEnabled(false);
  }
}

void FirstPersonWeaponController::MinigunFrame(bool requested) {
  // Reloading and aimed fire do not stop it spinning.
  if (requested && !_outOfAmmo && !_isShooting && !_isRunning && !_isJumping) {
    // RateCheck comes first, so the clock and the hold already run while _enableMinigunShooting is
    // false and the barrels are only spinning up; no round leaves and no ammunition is taken then.
    if (RateCheck() && _enableMinigunShooting) Shoot();
    _spinUp = true;
    if (_anim) _anim->SetBool("Spin Up", true);
  } else if (_spinUp) {
    _spinUp = false;
    if (_anim) _anim->SetBool("Spin Up", false);
  }
}

void FirstPersonWeaponController::PlayShootAnimation() {
  if (!_anim) return;
  if (_anim->GetBool(ConstStrings::IsAiming)) {
    _anim->SetTrigger("Shoot");
  } else {
    // The start time of zero plays the state from its beginning, so a shot that comes before the
    // previous clip has ended is still seen.
    _anim->Play("Fire", -1, 0.f);
  }
}

void FirstPersonWeaponController::PlayShootSound() {
  ::WeaponComponents* components = Components();
  if (components == nullptr) return;
  PlayOn(Raw(components->mainAudioSource), AudioClips().shootSound());
}

// Goes through SetCurrentAmmo and not straight to the field, so each loss of a round takes the
// setter's path. There is no check for an empty magazine here; callers rely on their own gate.
void FirstPersonWeaponController::TakeOne() { SetCurrentAmmo(_currentAmmoInMag - 1); }

// Fires one hit-scan round along _ray, bent by the current accuracy. The caller must have passed
// the gate and RateCheck, as neither is asked again here.
void FirstPersonWeaponController::Shoot() {
  PlayShootAnimation();
  TakeOne();
  // FlamethrowerFrame keeps the flamethrower's sound going itself; playing it here would restart
  // it with every shot.
  if (!IsFlamethrower()) PlayShootSound();
  if (!ReloadSettings().casingOnReload && Performance::ThirstPersonWeaponCasing) StartRoutine(CasingRoutine());
  if (::WeaponComponents* components = Components()) components->MuzzleFlash();
  engine::Ray ray = ReturnFireRayWithAccuracy(_ray, GetAccuracy());
  // FireRay stores the hit point in _lastTarget, so only a miss needs this substitute point, 100
  // metres ahead of the weapon.
  if (!FireRay(ray)) _lastTarget = AheadOfWeapon(kAimPointDistance);
}

// Anything beyond bulletDistance counts as a miss, and then _lastTarget is left untouched for the
// caller to set.
bool FirstPersonWeaponController::FireRay(const engine::Ray& ray) {
  std::optional<engine::RaycastHit> hit =
      engine::Physics::Raycast(ray, ShootSettings().bulletDistance, playerLayerMask);
  if (!hit) return false;
  _lastTarget = hit->point;
  ApplyHit(*hit, ray.direction);
  return true;
}

// Works with two objects: the owner of the rigid body, whose tag selects push and surface effect,
// and the collider's own object, whose tag tells head from body. For a head collider under a
// unit's rigid body they differ, and reading the headshot from the body would lose it.
void FirstPersonWeaponController::ApplyHit(const engine::RaycastHit& hit, const engine::Vector3& direction) {
  const auto& tags = ImpactTags();
  const auto& shoot = ShootSettings();
  engine::GameObject& hitObject = HitObject(hit);
  engine::GameObject& colliderObject = *hit.collider->gameObject();
  // Bodies with the enemy tag are not pushed here; the force for a damage receiver travels in the
  // DamageImpact instead.
  if (!hitObject.CompareTag(tags.enemyImpactTag)) {
    if (engine::Rigidbody* body = hit.rigidbody()) body->AddForce(direction * shoot.bulletForce);
  }
  // The performance switch governs effects only. The damage below is dealt whether it is on or
  // off.
  if (Performance::ThirstPersonImpact) SurfaceImpacts(hit, hitObject);
  bool headshot = colliderObject.CompareTag(kEnemyHeadTag);
  if (headshot || colliderObject.CompareTag(tags.enemyImpactTag)) {
    if (Performance::ThirstPersonImpact) SpawnBlood(hit, hitObject);
    // The receiver is searched for upwards from the collider, so one Damageable can serve many
    // body-part colliders. A tagged collider without one bleeds but takes no damage.
    if (auto* target = colliderObject.GetComponentInParent<Damageable>()) {
      DealDamage(*target, direction, hit.point, hit.point, headshot);
    }
  }
  if (hitObject.CompareTag(tags.enemyImpactStaticTag)) SpawnBlood(hit, hitObject);
}

// The common end of bullets, pellets and melee blows. Without an own Damageable there is no side
// to compare, so the damage goes through; otherwise a target that may not be hurt gets neither
// damage nor event.
void FirstPersonWeaponController::DealDamage(Damageable& target, const engine::Vector3& direction,
                                             const engine::Vector3& hitPoint, const engine::Vector3& shownAt,
                                             bool headshot) {
  int value = CurrentDamage();
  DamageImpact impact;
  impact.DamageValue = static_cast<float>(value);
  // Whether the target is alive is read before the damage lands, so the killing shot still pushes
  // with the larger factor: a bulletForce of 10 gives 200 on a living target and 10 on a dead one.
  impact.DamageForce = direction * ShootSettings().bulletForce * (target.IsAlive() ? 20.f : 1.f);
  impact.HitPointPosition = hitPoint;
  impact.DamageArmorK = DamageArmorK();
  impact.Headshot = headshot;
  Damageable* own = _characterDamageable.get();
  if (own != nullptr && !DamageMayBeDealt(own->Side, target)) return;
  impact.AttackerID = AttackerID();
  // Copied before ApplyDamage, so the event below needs nothing from a target that the damage may
  // have changed.
  float multiplier = target.headshotMultiplier;
  target.ApplyDamage(std::move(impact));
  onWeaponDamage.Invoke(shownAt, value, headshot, multiplier);
}

// Each tag is tested on its own, so a definition that gives two surfaces the same tag spawns both
// effects. An unlisted tag or an empty template spawns nothing.
void FirstPersonWeaponController::SurfaceImpacts(const engine::RaycastHit& hit, engine::GameObject& hitObject) {
  const auto& tags = ImpactTags();
  const auto& prefabs = Prefabs();
  const std::string& tag = hitObject.tag();
  if (tag == tags.metalImpactStaticTag) SpawnImpact(Raw(prefabs.metalImpactStaticPrefab), hit);
  if (tag == tags.metalImpactTag) SpawnImpact(Raw(prefabs.metalImpactPrefab), hit);
  if (tag == tags.woodImpactStaticTag) SpawnImpact(Raw(prefabs.woodImpactStaticPrefab), hit);
  if (tag == tags.woodImpactTag || tag == kPlankTag) SpawnImpact(Raw(prefabs.woodImpactPrefab), hit);
  if (tag == tags.concreteImpactStaticTag) SpawnImpact(Raw(prefabs.concreteImpactStaticPrefab), hit);
  if (tag == tags.concreteImpactTag) SpawnImpact(Raw(prefabs.concreteImpactPrefab), hit);
  if (tag == tags.dirtImpactStaticTag) SpawnImpact(Raw(prefabs.dirtImpactStaticPrefab), hit);
  if (tag == tags.dirtImpactTag) SpawnImpact(Raw(prefabs.dirtImpactPrefab), hit);
}

engine::GameObject* FirstPersonWeaponController::SpawnImpact(const engine::GameObject* prefab,
                                                             const engine::RaycastHit& hit) const {
  if (prefab == nullptr) return nullptr;
  // The shortest turn from forward to the normal: on a level floor with normal (0, 1, 0) it is 90
  // degrees, and the effect's forward axis points straight up. Both vectors must have unit length.
  engine::Quaternion turn = glm::rotation(engine::math::Forward(), hit.normal);
  return engine::Instantiate(prefab, hit.point, turn);
}

void FirstPersonWeaponController::SpawnBlood(const engine::RaycastHit& hit, const engine::GameObject& hitObject) const {
  if (engine::GameObject* effect = SpawnImpact(Raw(Prefabs().enemyImpactPrefab), hit))
    UniUnit::UnitBloodColorSetter::SetBloodColor(*hitObject.transform(), *effect);
}

// A volley costs one round however many pellets it casts. The pellets start at the muzzle, or at
// the aim ray's origin when the model has none, and spread around the weapon's own forward axis;
// GetAccuracy plays no part.
void FirstPersonWeaponController::ShotgunShoot() {
  PlayShootAnimation();
  TakeOne();
  PlayShootSound();
  if (!ReloadSettings().casingOnReload && Performance::ThirstPersonWeaponCasing) StartRoutine(CasingRoutine());
  ::WeaponComponents* components = Components();
  if (components != nullptr) components->MuzzleFlash();
  const auto& shoot = ShootSettings();
  engine::Transform* spawn = components != nullptr ? Raw(components->bulletSpawnPoint) : nullptr;
  engine::Vector3 origin = spawn != nullptr ? spawn->position() : _ray.origin;
  int pellets = shoot.pellets;
  if (pellets > kMaxPellets) {
    if (!_reportedPellets) {
      _reportedPellets = true;
      engine::Debug::LogWarning("Weapon " + WeaponSettings->ShopSettings.itemName + " fires " +
                                    std::to_string(pellets) + " pellets a volley; only " + std::to_string(kMaxPellets) +
                                    " are cast",
                                this);
    }
    pellets = kMaxPellets;
  }
  // A pellet count of zero or less casts nothing, though the round is already spent.
  for (int pellet = 0; pellet < pellets; ++pellet) {
    // The radius is drawn evenly, not the area, so pellets crowd towards the centre of the circle.
    float r = engine::Random::Range(0.f, shoot.spreadSize);
    float theta = engine::Random::Range(0.f, 2.f * 3.14159265f);
    onWeaponSpread.Invoke(r * theta);
    // The spread is an offset on a plane 15 units ahead: with spreadSize 1.5 the widest pellet
    // leaves at atan(1.5 / 15), about 5.7 degrees from the axis.
    engine::Vector3 local = engine::math::Normalized({r * std::cos(theta), r * std::sin(theta), 15.f});
    engine::Ray ray(origin, transform()->TransformDirection(local));
    std::optional<engine::RaycastHit> hit = engine::Physics::Raycast(ray, shoot.bulletDistance, playerLayerMask);
    // Each pellet is a full hit of its own: eight pellets on one target at a CurrentDamage of 10
    // make eight calls of ApplyDamage, 80 before the receiver's scaling.
    if (hit) ApplyHit(*hit, ray.direction);
    _lastTarget = AheadOfWeapon(5.f);
  }
}

// Callers take the round first, so a definition without a projectile still loses it. The
// projectile starts at the muzzle, or at the weapon's own transform if there is none.
void FirstPersonWeaponController::LaunchProjectile() {
  auto* prefab = Raw(ShootSettings().projectile);
  if (prefab == nullptr) {
    engine::Debug::LogError("Weapon " + WeaponSettings->ShopSettings.itemName + " has no projectile", this);
    return;
  }
  ::WeaponComponents* components = Components();
  engine::Transform* spawn = components != nullptr ? Raw(components->bulletSpawnPoint) : nullptr;
  if (spawn == nullptr) spawn = transform();
  engine::GameObject* projectile = engine::Instantiate(prefab, spawn->position(), spawn->rotation());
  if (projectile == nullptr) return;
  if (auto* grenade = projectile->GetComponent<Grenade>()) {
    Damageable* own = _characterDamageable.get();
    // Damage and armour factor are set before Launch, so they are in place when the grenade
    // starts. A projectile without a Grenade component is spawned but receives none of these
    // values.
    grenade->damage = static_cast<float>(CurrentDamage());
    grenade->damageArmorK = DamageArmorK();
    grenade->Launch(own != nullptr ? own->Side : Damageable::UnitSide::Peoples, AttackerID());
  }
}

void FirstPersonWeaponController::GrenadeLauncherShoot() {
  PlayShootAnimation();
  TakeOne();
  PlayShootSound();
  LaunchProjectile();
  if (::WeaponComponents* components = Components()) components->MuzzleFlash();
}

void FirstPersonWeaponController::SetProjectileVisible(bool visible) const {
  if (auto* renderer = ComponentOf<engine::SkinnedMeshRenderer>(currentProjectile.get())) renderer->SetEnabled(visible);
}

engine::Routine FirstPersonWeaponController::CasingRoutine() {
  co_await engine::WaitForSeconds{ReloadSettings().casingDelay};
  auto* casing = Raw(Prefabs().casingPrefab);
  if (casing == nullptr) co_return;
  if (::WeaponComponents* components = Components()) {
    // Every spawn point drops a casing, the shared ones here and the weapon's own below: two
    // shared and one local point give three casings a shot.
    for (const auto& point : components->casingSpawnPoints) {
      if (auto* at = Raw(point)) engine::Instantiate(casing, at->position(), at->rotation());
    }
  }
  for (const auto& point : localCasingSpawnPoints) {
    if (auto* at = point.get()) engine::Instantiate(casing, at->position(), at->rotation());
  }
}

// The model on the weapon disappears at launch and returns after reloadTime only if the reserve
// still holds a round, so a launcher with nothing left stays visibly empty. This routine shows the
// reload but moves no ammunition itself.
engine::Routine FirstPersonWeaponController::ProjectileShoot() {
  PlayShootAnimation();
  TakeOne();
  PlayShootSound();
  if (::WeaponComponents* components = Components()) components->MuzzleFlash();
  LaunchProjectile();
  SetProjectileVisible(false);
  co_await engine::WaitForSeconds{ShootSettings().reloadTime};
  if (IsMelee() || IsGrenade() || _currentAmmoInPack < 1) co_return;
  if (_anim) _anim->Play("Reload");
  if (::WeaponComponents* components = Components()) {
    PlayOn(Raw(components->reloadAudioSource), Raw(AudioClips().reloadSound));
  }
  SetProjectileVisible(true);
}

// The sound and the loss of the round come at once, the grenade only after throwDelay. Its damage
// and start position are read at that later moment.
engine::Routine FirstPersonWeaponController::GrenadeThrow() {
  PlayShootSound();
  TakeOne();
  co_await engine::WaitForSeconds{ShootSettings().throwDelay};
  RefillAmmo();
  LaunchProjectile();
}

engine::Routine FirstPersonWeaponController::HideGrenadeTimer() {
  co_await engine::WaitForSeconds{ShootSettings().hideGrenadeTimer};
  SetProjectileVisible(false);
  // This wait begins when the first one ends: with 0.5 s to hide and 1 s to show, the grenade
  // returns 1.5 s after the start, and only if the magazine holds one by then.
  co_await engine::WaitForSeconds{ShootSettings().showGrenadeTimer};
  if (_currentAmmoInMag >= 1) SetProjectileVisible(true);
}

engine::Routine FirstPersonWeaponController::MeleeDamage() {
  co_await engine::WaitForSeconds{kMeleeDelaySeconds};
  // Read after the delay, so the blow lands where the player stands and looks at that moment, not
  // where the swing began.
  engine::Vector3 position = transform()->position();
  engine::Vector3 forward = transform()->forward();
  std::vector<engine::Collider*> colliders =
      engine::Physics::OverlapSphere(position + forward * kMeleeReach, kMeleeRadius, engine::LayerMasks::kMeleeTargets);
  Damageable* nearest = nullptr;
  bool headshot = false;
  float best = 0.f;
  for (engine::Collider* collider : colliders) {
    auto* target = collider->GetComponentInParent<Damageable>();
    if (target == nullptr) continue;
    engine::Vector3 offset = target->transform()->position() - position;
    // The squared length orders targets the same way as the length and saves the root: 1.5 and 2
    // metres compare as 2.25 and 4.
    float distance = glm::dot(offset, offset);
    if (nearest == nullptr || distance < best) {
      nearest = target;
      best = distance;
      headshot = collider->CompareTag(kEnemyHeadTag);
    }
  }
  const auto& clips = AudioClips();
  const auto& tags = ImpactTags();
  engine::AudioClip* clip = nullptr;
  // Only the nearest receiver is struck. If DealDamage turns it down because of its side, the next
  // one is not tried.
  if (nearest != nullptr) {
    // A blow carries no hit point; its listeners hear of it at the body's aim point.
    DealDamage(*nearest, forward, engine::Vector3(0.f), nearest->transform()->position(), headshot);
    clip = PickClip(clips.enemyImpact);
  } else {
    // With nobody in reach the blow may still sound on a wall along the aim ray. This branch deals
    // no damage and spawns no effect; a miss or an unlisted surface stays silent.
    std::optional<engine::RaycastHit> hit =
        engine::Physics::Raycast(_ray, kMeleeSurfaceDistance, engine::LayerMasks::kLevelGeometry);
    if (!hit) co_return;
    const std::string& tag = HitObject(*hit).tag();
    if (tag == tags.concreteImpactStaticTag || tag == tags.concreteImpactTag) {
      clip = PickClip(clips.concreteImpact);
    } else if (tag == tags.dirtImpactStaticTag || tag == tags.dirtImpactTag) {
      clip = PickClip(clips.dirtImpact);
    } else if (tag == tags.metalImpactStaticTag || tag == tags.metalImpactTag) {
      clip = PickClip(clips.metalImpact);
    } else if (tag == tags.woodImpactStaticTag || tag == tags.woodImpactTag) {
      clip = PickClip(clips.woodImpact);
    } else {
      co_return;
    }
  }
  if (clip == nullptr) co_return;
  if (::WeaponComponents* components = Components()) {
    // PlayOneShot adds the impact to the source without replacing its clip, so the swing's own
    // sound is not cut off.
    if (auto* source = Raw(components->mainAudioSource)) source->PlayOneShot(clip);
  }
}
