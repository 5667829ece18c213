/*
 * Acts out a weapon's shots and reloads on a third-person body: pose, pitch, sounds, muzzle flash,
 * tracers, impacts, casings and projectiles. Aim stores the target that automatic fire uses, while
 * SingleShoot picks one kind of shot from the settings; straight and shotgun shots end in DrawRay,
 * which casts the ray and starts the tracer. The flag for automatic fire lives in the
 * ThirdPersonAnimator above the weapon, and the fire loop runs until that flag falls. Sibling
 * weapons share that animator, so enabling one switches the others off first. Effects that need
 * time run as routines, and OnDisable cleans up after them.
 */
#include "player/ThirdPersonWeaponController.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/audio/AudioSource.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "player/ThirdPersonAnimator.h"
#include "seams/Performance.h"
#include "units/framework/UnitBloodColorSetter.h"

namespace {

constexpr const char* kEnemyHeadTag = "EnemyHead";
constexpr const char* kPlankTag = "Plank";
constexpr float kPi = 3.14159265f;
constexpr float kPitchLerpSpeed = 10.f;
constexpr float kTracerLingerSeconds = 0.01f;

// One shared set of default settings for weapons without any. Being static, it outlives the calls,
// so the getters may return references into it.
const WeaponSettings& Defaults() {
  static const WeaponSettings defaults;
  return defaults;
}

// The object of the rigid body the collider belongs to, else the collider's own.
engine::GameObject& HitObject(const engine::RaycastHit& hit) {
  if (engine::Rigidbody* body = hit.rigidbody()) return *body->gameObject();
  return *hit.collider->gameObject();
}

void PlayOn(engine::AudioSource* source, engine::AudioClip* clip) {
  if (source == nullptr || clip == nullptr) return;
  source->SetClip(clip);
  source->Play();
}

float MoveTowards(float current, float target, float maxDelta) {
  // Lands exactly on the target once it is within one step: from 9 towards 10 by 4 gives 10, from
  // 0 gives 4.
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

}  // namespace

// The animator, the sibling list, the fire loop's handle and the tracers are not carried over.
// They belong to the source weapon: with them a copy could stop its loop or destroy its tracers.
// Awake fills the first two for the copy.
ThirdPersonWeaponController::ThirdPersonWeaponController(const ThirdPersonWeaponController& other)
    : engine::Component(other),
      Type(other.Type),
      WeaponID(other.WeaponID),
      WeaponSettings(other.WeaponSettings),
      OwnedSettings(other.OwnedSettings),
      WeaponComponentsLoader(other.WeaponComponentsLoader),
      BulletTracer(other.BulletTracer),
      MinigunBarrel(other.MinigunBarrel),
      Spin(other.Spin) {}

// ---------------------------------------------------------------------------------------------
// Read-through

const WeaponSettings::MeleeSettingsData& ThirdPersonWeaponController::MeleeSettings() const {
  // The global-scope name is needed because the member WeaponSettings hides the type inside this
  // class.
  const ::WeaponSettings* settings = WeaponSettings.get();
  return (settings != nullptr ? *settings : Defaults()).MeleeSettings;
}
const WeaponSettings::ShootSettingsData& ThirdPersonWeaponController::ShootSettings() const {
  const ::WeaponSettings* settings = WeaponSettings.get();
  return (settings != nullptr ? *settings : Defaults()).ShootSettings;
}
const WeaponSettings::ReloadSettingsData& ThirdPersonWeaponController::ReloadSettings() const {
  const ::WeaponSettings* settings = WeaponSettings.get();
  return (settings != nullptr ? *settings : Defaults()).ReloadSettings;
}
const WeaponSettings::ImpactTagsData& ThirdPersonWeaponController::ImpactTags() const {
  const ::WeaponSettings* settings = WeaponSettings.get();
  return (settings != nullptr ? *settings : Defaults()).ImpactTags;
}
const WeaponSettings::PrefabsData& ThirdPersonWeaponController::Prefabs() const {
  const ::WeaponSettings* settings = WeaponSettings.get();
  return (settings != nullptr ? *settings : Defaults()).Prefabs;
}
const WeaponSettings::AudioClipsData& ThirdPersonWeaponController::AudioClips() const {
  const ::WeaponSettings* settings = WeaponSettings.get();
  return (settings != nullptr ? *settings : Defaults()).AudioClips;
}

::WeaponComponents* ThirdPersonWeaponController::Components() const {
  ::WeaponComponentsLoader* loader = WeaponComponentsLoader.get();
  return loader != nullptr ? loader->WeaponComponents() : nullptr;
}

ThirdPersonAnimator* ThirdPersonWeaponController::personAnimator() const { return _animator.get(); }

ThirdPersonAnimator* ThirdPersonWeaponController::FindAnimator() {
  // Looked up again while missing, because a view's call may arrive before Awake or before the
  // weapon hangs below the body.
  if (!_animator) _animator = GetComponentInParent<ThirdPersonAnimator>(true);
  return _animator.get();
}

bool ThirdPersonWeaponController::isFire() {
  ThirdPersonAnimator* animator = FindAnimator();
  return animator != nullptr && animator->AutoShoot();
}

// ---------------------------------------------------------------------------------------------
// Life

void ThirdPersonWeaponController::Awake() {
  _animator = GetComponentInParent<ThirdPersonAnimator>(true);
  _otherWeapons.clear();
  if (engine::Transform* parent = transform()->parent()) {
    for (ThirdPersonWeaponController* weapon :
         parent->gameObject()->GetComponentsInChildren<ThirdPersonWeaponController>(true)) {
      // The search from the parent finds this weapon too; kept in the list, it would switch itself
      // off in OnEnable.
      if (weapon != this) _otherWeapons.emplace_back(weapon);
    }
  }
  // Third-person weapons never flash a light.
  if (::WeaponComponents* components = Components()) {
    components->useLightFlash = false;
    if (engine::Light* light = components->lightFlash.get()) light->SetEnabled(false);
  }
}

void ThirdPersonWeaponController::OnEnable() {
  // One weapon in hand at a time: the others' whole objects go off, not just their components.
  for (const auto& other : _otherWeapons) {
    if (ThirdPersonWeaponController* weapon = other.get()) weapon->gameObject()->SetActive(false);
  }
  // Has to follow the loop: a sibling going off sets the NotWeapon pose on the same animator in
  // its OnDisable, and would overwrite a pose set earlier.
  if (ThirdPersonAnimator* animator = FindAnimator()) animator->SetWeaponType(static_cast<int>(Type));
}

void ThirdPersonWeaponController::OnDisable() {
  if (ThirdPersonAnimator* animator = _animator.get()) {
    animator->SetWeaponType(static_cast<int>(WeaponViewType::NotWeapon));
  }
  // Disabling the component alone leaves its routines running: the fire loop must not go on.
  if (_autoShoot) StopRoutine(_autoShoot);
  _autoShoot = {};
  // The routines that would have removed them stop with the weapon.
  for (const auto& tracer : _tracers) engine::Destroy(tracer);
  _tracers.clear();
}

void ThirdPersonWeaponController::Update() {
  float dt = engine::Time::deltaTime();
  ThirdPersonAnimator* animator = _animator.get();
  // Moves a share of the remaining pitch each frame: at 0.02 s the share is 0.2, so a step from 0
  // to 1 runs 0.2, 0.36, 0.488. The cap at 1 prevents overshoot on frames longer than 0.1 s.
  _bodyVertical = std::lerp(_bodyVertical, _targetBodyVertical, std::clamp(kPitchLerpSpeed * dt, 0.f, 1.f));
  if (animator != nullptr) animator->SetBodyVertical(_bodyVertical);

  if (!ShootSettings().minigun) return;
  // Releasing Spin lets the barrel run down at the same rate as it ran up, instead of stopping
  // dead.
  _speenVelocity = MoveTowards(_speenVelocity, Spin ? kMaxBarrelSpeed : 0.f, kBarrelAcceleration * dt);
  if (_speenVelocity > 0.01f) {
    _rotateBarrel += _speenVelocity;
    if (engine::Transform* barrel = MinigunBarrel.get()) {
      // A further turn by the accumulated angle each frame, about the barrel's own x axis.
      barrel->SetLocalRotation(barrel->localRotation() * engine::math::Euler(_rotateBarrel, 0.f, 0.f));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Calls of the views

void ThirdPersonWeaponController::Aim(const engine::Vector3& target) {
  ThirdPersonAnimator* animator = FindAnimator();
  // Both exits leave _aimTarget as it was, so a target that came without an animator is taken when
  // it is sent again.
  if (target == _aimTarget || animator == nullptr) return;
  _aimTarget = target;
  engine::Transform* parent = transform()->parent();
  engine::Vector3 from = parent != nullptr ? parent->position() : transform()->position();
  engine::Vector3 d = target - from;
  // Straight above or below: lean on the weapon's own facing rather than divide by zero.
  if (d.z == 0.f) d += transform()->forward();
  // Smoothing starts from the pitch the body shows now, which another weapon may have set; from
  // this weapon's own old value the body would jump.
  _bodyVertical = animator->BodyVertical();
  // A point 2 up and 4 along z gives 2 / 4 / 2.5 = 0.2. The absolute value leaves the sign to d.y,
  // so up stays up for targets at lower z. If d.z is still 0 the pitch is held.
  _targetBodyVertical = d.z != 0.f ? d.y / std::abs(d.z) / 2.5f : _bodyVertical;
}

void ThirdPersonWeaponController::SingleShoot(const engine::Vector3& target) {
  if (ThirdPersonAnimator* animator = FindAnimator()) animator->SingleShoot();
  PlayShootSound();
  const auto& shoot = ShootSettings();
  // The first flag that is set wins, so a weapon marked for both spread and projectiles fires
  // pellets. Only the last branch uses the target; the others follow the direction of the spawn
  // point or of the weapon itself.
  if (shoot.useShotgunSpread) {
    ShotgunBurst();
  } else if (shoot.projectileWeapon) {
    StartRoutine(ProjectileRoutine());
  } else if (shoot.grenade) {
    StartRoutine(GrenadeRoutine());
  } else {
    ShotEffect(target);
  }
}

void ThirdPersonWeaponController::Reload() {
  if (ThirdPersonAnimator* animator = FindAnimator()) animator->Reload();
  ::WeaponComponents* components = Components();
  PlayOn(components != nullptr ? components->reloadAudioSource.get() : nullptr, AudioClips().reloadSound.get());
}

void ThirdPersonWeaponController::StartAutoShoot() {
  ThirdPersonAnimator* animator = FindAnimator();
  // Raised before the loop starts, since AutoShootRoutine tests it before its first shot. An
  // inactive weapon still raises it but starts no loop.
  if (animator != nullptr) animator->SetAutoShoot(true);
  if (animator == nullptr || !isActiveAndEnabled()) return;
  // One fire loop at a time: a loop still waiting from before would double the rate.
  if (_autoShoot) StopRoutine(_autoShoot);
  _autoShoot = StartRoutine(AutoShootRoutine());
}

void ThirdPersonWeaponController::StopAutoShoot() {
  // The loop is not stopped here: it sees the lowered flag after its current wait and ends without
  // another shot.
  if (ThirdPersonAnimator* animator = FindAnimator()) animator->SetAutoShoot(false);
  if (ShootSettings().flamethrower) {
    ::WeaponComponents* components = Components();
    if (engine::ParticleSystem* smoke = components != nullptr ? components->smokeParticles.get() : nullptr) {
      smoke->Stop();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Shots

void ThirdPersonWeaponController::PlayShootSound() {
  ::WeaponComponents* components = Components();
  PlayOn(components != nullptr ? components->mainAudioSource.get() : nullptr, AudioClips().shootSound());
}

void ThirdPersonWeaponController::CasingAndFlash() {
  if (!ReloadSettings().casingOnReload && Performance::ThirdPersonWeaponCasing) StartRoutine(CasingRoutine());
  if (::WeaponComponents* components = Components()) components->MuzzleFlash();
}

void ThirdPersonWeaponController::ShotEffect(const engine::Vector3& target) {
  CasingAndFlash();
  ::WeaponComponents* components = Components();
  engine::Transform* spawn = components != nullptr ? components->bulletSpawnPoint.get() : nullptr;
  if (spawn != nullptr) DrawRay(target - spawn->position());
}

void ThirdPersonWeaponController::ShotgunBurst() {
  CasingAndFlash();
  ::WeaponComponents* components = Components();
  engine::Transform* spawn = components != nullptr ? components->bulletSpawnPoint.get() : nullptr;
  if (spawn == nullptr) return;
  const auto& shoot = ShootSettings();
  for (int pellet = 0; pellet < shoot.pellets; ++pellet) {
    // Each pellet picks a point on a disc 15 units ahead of the muzzle, at radius r and angle a.
    // With a spreadSize of 1.5 the widest pellet leaves at 1.5 / 15 = 0.1, about 5.7 degrees off
    // the axis.
    float r = engine::Random::Range(0.f, shoot.spreadSize);
    float a = engine::Random::Range(0.f, 2.f * kPi);
    engine::Vector3 local = engine::math::Normalized({r * std::cos(a), r * std::sin(a), 15.f});
    DrawRay(spawn->TransformDirection(local));
  }
}

void ThirdPersonWeaponController::DrawRay(const engine::Vector3& direction) {
  if (!Performance::ThirdPersonTracer && !Performance::ThirdPersonImpact) return;
  ::WeaponComponents* components = Components();
  engine::Transform* spawn = components != nullptr ? components->bulletSpawnPoint.get() : nullptr;
  if (spawn == nullptr) return;
  const float distance = ShootSettings().bulletDistance;
  engine::Vector3 origin = spawn->position();
  std::optional<engine::RaycastHit> hit;
  // A zero or non-finite direction is not cast and goes on as a miss; TracerRoutine turns away an
  // end point whose x is NaN.
  if (engine::math::Finite(direction) && direction != engine::Vector3(0.f)) {
    hit = engine::Physics::Raycast(origin, direction, distance, playerLayerMask);
  }
  if (!hit) {
    if (Performance::ThirdPersonTracer) StartRoutine(TracerRoutine(origin + direction * distance));
    return;
  }
  if (Performance::ThirdPersonTracer) StartRoutine(TracerRoutine(hit->point));
  if (!Performance::ThirdPersonImpact) return;

  const auto& tags = ImpactTags();
  const auto& prefabs = Prefabs();
  // Surface tags are read from the rigid body's object, while the enemy tags below are read from
  // the collider's own object, so a head collider can carry a tag of its own.
  engine::GameObject& hitObject = HitObject(*hit);
  const std::string& tag = hitObject.tag();
  // The tests are separate, not a chain: if two settings hold the same tag, both effects appear.
  if (tag == tags.metalImpactStaticTag)
    SpawnImpact(prefabs.metalImpactStaticPrefab.get(), hit->point, hit->normal, nullptr);
  if (tag == tags.metalImpactTag) SpawnImpact(prefabs.metalImpactPrefab.get(), hit->point, hit->normal, nullptr);
  if (tag == tags.woodImpactStaticTag)
    SpawnImpact(prefabs.woodImpactStaticPrefab.get(), hit->point, hit->normal, nullptr);
  if (tag == tags.woodImpactTag || tag == kPlankTag) {
    SpawnImpact(prefabs.woodImpactPrefab.get(), hit->point, hit->normal, nullptr);
  }
  if (tag == tags.concreteImpactStaticTag) {
    SpawnImpact(prefabs.concreteImpactStaticPrefab.get(), hit->point, hit->normal, nullptr);
  }
  if (tag == tags.concreteImpactTag) SpawnImpact(prefabs.concreteImpactPrefab.get(), hit->point, hit->normal, nullptr);
  if (tag == tags.dirtImpactStaticTag)
    SpawnImpact(prefabs.dirtImpactStaticPrefab.get(), hit->point, hit->normal, nullptr);
  if (tag == tags.dirtImpactTag) SpawnImpact(prefabs.dirtImpactPrefab.get(), hit->point, hit->normal, nullptr);
  engine::GameObject* colliderObject = hit->collider->gameObject();
  if (colliderObject->CompareTag(tags.enemyImpactTag) || colliderObject->CompareTag(kEnemyHeadTag)) {
    SpawnImpact(prefabs.enemyImpactPrefab.get(), hit->point, hit->normal, &hitObject);
  }
}

void ThirdPersonWeaponController::SpawnImpact(engine::GameObject* effectTemplate, const engine::Vector3& point,
                                              const engine::Vector3& normal, engine::GameObject* tintFrom) {
  if (effectTemplate == nullptr) return;
  // Turns the effect's forward axis onto the surface normal, so that it points out of the surface.
  engine::Quaternion turn = glm::rotation(engine::math::Forward(), normal);
  engine::GameObject* effect = engine::Instantiate(effectTemplate, point, turn);
  if (effect != nullptr && tintFrom != nullptr)
    UniUnit::UnitBloodColorSetter::SetBloodColor(*tintFrom->transform(), *effect);
}

// ---------------------------------------------------------------------------------------------
// Routines

engine::Routine ThirdPersonWeaponController::TracerRoutine(engine::Vector3 end) {
  // The parameter is a copy because the routine runs on over later frames, when the caller's point
  // no longer exists.
  if (std::isnan(end.x)) {
    engine::Debug::LogError("point ins NaN", this);
    co_return;
  }
  ::WeaponComponents* components = Components();
  engine::Transform* spawn = components != nullptr ? components->bulletSpawnPoint.get() : nullptr;
  if (spawn == nullptr) co_return;
  engine::GameObject* tracer = engine::GameObject::Create("tracer");
  tracer->transform()->SetPosition(spawn->position());
  auto* trail = tracer->AddComponent<engine::TrailRenderer>();
  if (BulletTracer) trail->SetSharedMaterial(BulletTracer);
  trail->SetStartWidth(kTracerWidth);
  trail->SetEndWidth(kTracerWidth);
  // The trail begins at the muzzle; the far end follows a frame later, which gives it a line to
  // draw.
  trail->AddPosition(spawn->position());
  engine::Ref<engine::GameObject> handle(tracer);
  // Registered so that OnDisable can destroy the tracer if this routine is cut off in a wait.
  _tracers.push_back(handle);
  co_await engine::NextFrame{};
  // The object may have been destroyed during the wait, so it is fetched through the handle and
  // not the raw pointer.
  if (engine::GameObject* live = handle.get()) {
    live->transform()->SetPosition(end);
    if (auto* liveTrail = live->GetComponent<engine::TrailRenderer>()) liveTrail->AddPosition(end);
  }
  co_await engine::NextFrame{};
  co_await engine::WaitForSeconds{kTracerLingerSeconds};
  std::erase_if(_tracers, [&](const engine::Ref<engine::GameObject>& t) { return t.get() == handle.get() || !t; });
  engine::Destroy(handle);
}

engine::Routine ThirdPersonWeaponController::CasingRoutine() {
  co_await engine::WaitForSeconds{ReloadSettings().casingDelay};
  engine::GameObject* casing = Prefabs().casingPrefab.get();
  ::WeaponComponents* components = Components();
  if (casing == nullptr || components == nullptr) co_return;
  for (const auto& point : components->casingSpawnPoints) {
    if (engine::Transform* at = point.get()) engine::Instantiate(casing, at->position(), at->rotation());
  }
}

engine::Routine ThirdPersonWeaponController::ProjectileRoutine() {
  PlayShootSound();
  ::WeaponComponents* components = Components();
  if (components != nullptr) components->MuzzleFlash();
  engine::Transform* spawn = components != nullptr ? components->bulletSpawnPoint.get() : nullptr;
  if (engine::GameObject* projectile = ShootSettings().projectile.get()) {
    engine::Transform* at = spawn != nullptr ? spawn : transform();
    engine::Instantiate(projectile, at->position(), at->rotation());
  }
  co_await engine::WaitForSeconds{ShootSettings().reloadTime};
  // A projectile shot is followed by a reload after reloadTime; melee weapons and grenades skip
  // it.
  if (!MeleeSettings().isMeleeWeapon && !ShootSettings().grenade) Reload();
}

engine::Routine ThirdPersonWeaponController::GrenadeRoutine() {
  PlayShootSound();
  co_await engine::WaitForSeconds{ShootSettings().throwDelay};
  ::WeaponComponents* components = Components();
  // Fetched after the delay, so the grenade leaves from where the muzzle is at the throw.
  engine::Transform* spawn = components != nullptr ? components->bulletSpawnPoint.get() : nullptr;
  if (engine::GameObject* projectile = ShootSettings().projectile.get()) {
    engine::Transform* at = spawn != nullptr ? spawn : transform();
    engine::Instantiate(projectile, at->position(), at->rotation());
  }
}

engine::Routine ThirdPersonWeaponController::AutoShootRoutine() {
  while (isFire()) {
    // Fires at once and then after each wait; _aimTarget is read anew per shot, so the fire
    // follows Aim.
    ShotEffect(_aimTarget);
    float rate = ShootSettings().fireRate;
    // Written as a negation so that NaN is caught as well.
    if (!(rate > 0.f)) {
      // Without a rate there is no next shot; waiting forever would hold the loop.
      engine::Debug::LogError("Third-person weapon has no fire rate: automatic fire stops after one shot", this);
      break;
    }
    // fireRate counts shots per minute: 600 gives a wait of 0.1 s.
    co_await engine::WaitForSeconds{60.f / rate};
  }
  // The finished routine's handle is dropped, so StartAutoShoot and OnDisable do not try to stop
  // it.
  _autoShoot = {};
}

void ThirdPersonWeaponController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(WeaponSettings);
  map.Remap(WeaponComponentsLoader);
  map.Remap(MinigunBarrel);
  map.Remap(_animator);
  for (auto& other : _otherWeapons) map.Remap(other);
}
