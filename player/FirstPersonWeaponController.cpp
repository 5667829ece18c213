#include "player/FirstPersonWeaponController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include "analytics/PlayerStatistics.h"
#include "content/PlayerConfig.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Random.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "player/FirstPersonController.h"
#include "player/Grenade.h"
#include "player/PlayerInputController.h"
#include "rules/LevelOptions.h"
#include "seams/Performance.h"
#include "seams/PlayerDataController.h"
#include "units/Unit.h"
#include "units/framework/UnitBloodColorSetter.h"

namespace {

constexpr const char* kEnemyHeadTag = "EnemyHead";
constexpr const char* kPlankTag = "Plank";
constexpr const char* kAutoShootKeyPrefix = "AutoShootEnabled";

// The definition's references come as raw pointers, engine handles or shared pointers.
template <class P>
auto* Raw(const P& p) {
  if constexpr (std::is_pointer_v<P>) {
    return p;
  } else {
    return p.get();
  }
}

template <class T>
T* ComponentOf(engine::Transform* transform) {
  return transform != nullptr ? transform->gameObject()->GetComponent<T>() : nullptr;
}

// The object of the rigid body the collider belongs to, else the collider's own.
engine::GameObject& HitObject(const engine::RaycastHit& hit) {
  if (engine::Rigidbody* body = hit.rigidbody()) return *body->gameObject();
  return *hit.collider->gameObject();
}

template <class Clips>
engine::AudioClip* PickClip(const Clips& clips) {
  if (clips.empty()) return nullptr;
  int index = engine::Random::Range(0, static_cast<int>(clips.size()));
  return Raw(clips[static_cast<std::size_t>(index)]);
}

void PlayOn(engine::AudioSource* source, engine::AudioClip* clip) {
  if (source == nullptr || clip == nullptr) return;
  source->SetClip(clip);
  source->Play();
}

}  // namespace

FirstPersonWeaponController::FirstPersonWeaponController(const FirstPersonWeaponController& other)
    : engine::Component(other),
      engine::AnimationEventReceiver(other),
      currentProjectile(other.currentProjectile),
      WeaponSettings(other.WeaponSettings),
      WeaponComponentsLoader(other.WeaponComponentsLoader),
      bulletInMag(other.bulletInMag),
      localCasingSpawnPoints(other.localCasingSpawnPoints),
      LaserLine(other.LaserLine),
      aimTransform(other.aimTransform),
      LaserLineManualShoot(other.LaserLineManualShoot) {}

void FirstPersonWeaponController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(currentProjectile);
  map.Remap(WeaponComponentsLoader);
  for (auto& bullet : bulletInMag) map.Remap(bullet);
  for (auto& point : localCasingSpawnPoints) map.Remap(point);
  map.Remap(LaserLine);
  map.Remap(aimTransform);
  map.Remap(LaserLineManualShoot);
}

// ---------------------------------------------------------------------------------------------
// Derived values

int FirstPersonWeaponController::damage() const { return WeaponSettings->ShopSettings.Damage; }

int FirstPersonWeaponController::CurrentDamage() const {
  if (!Performance::PlayerDamageX10) return damage();
  long long boosted = static_cast<long long>(damage()) * 10;
  return static_cast<int>(
      std::clamp<long long>(boosted, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

float FirstPersonWeaponController::DamageArmorK() const { return WeaponSettings->ShopSettings.DamageArmorK; }

int FirstPersonWeaponController::maxAmmoInMag() const { return WeaponSettings->ShopSettings.MaxAmmoInMag; }

bool FirstPersonWeaponController::AmmoIsFull() const {
  long long capacity = static_cast<long long>(WeaponSettings->ShopSettings.maxUnit) * maxAmmoInMag();
  return static_cast<long long>(_currentAmmoInPack) + _currentAmmoInMag >= capacity;
}

::WeaponComponents* FirstPersonWeaponController::Components() const {
  if (::WeaponComponents* components = _components.get()) return components;
  if (_componentsMissing) return nullptr;
  ::WeaponComponentsLoader* loader = WeaponComponentsLoader.get();
  ::WeaponComponents* components = loader != nullptr ? loader->WeaponComponents() : nullptr;
  if (components == nullptr) {
    // Without its parts the weapon still aims and hits, silently and without a flash.
    _componentsMissing = true;
    engine::Debug::LogError("Weapon model " + gameObject()->name() + " has no visual parts", this);
    return nullptr;
  }
  _components = components;
  return components;
}

bool FirstPersonWeaponController::DamageMayBeDealt(Damageable::UnitSide ownSide, const Damageable& target) {
  return LevelOptions::Instance()->FriendlyFireDamage || target.Side != ownSide;
}

// ---------------------------------------------------------------------------------------------
// Ammunition

void FirstPersonWeaponController::SetCurrentAmmo(int value) {
  _currentAmmoInMag = value;
  if (isActiveAndEnabled()) PlayerIndicatorsController::Instance()->AmmoInMag.SetValue(_currentAmmoInMag);
}

void FirstPersonWeaponController::PublishAmmo() const {
  if (!isActiveAndEnabled()) return;
  PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
  hud->AmmoInPack.SetValue(_currentAmmoInPack);
  hud->AmmoInMag.SetValue(_currentAmmoInMag);
}

void FirstPersonWeaponController::InitAmmo() {
  _anim = GetComponent<engine::Animator>();
  if (!_anim) _anim = GetComponentInChildren<engine::Animator>(true);
  int magazine = std::max(0, maxAmmoInMag());
  if (IsMelee()) {
    _maxAmmoInPack = 1;
  } else {
    long long capacity = static_cast<long long>(std::max(0, WeaponSettings->ShopSettings.maxUnit)) * magazine;
    _maxAmmoInPack = static_cast<int>(std::min<long long>(capacity, std::numeric_limits<int>::max()));
  }
  // The reserve may start below zero (a melee weapon's capacity is 1): the refill evens it out.
  _currentAmmoInPack = _maxAmmoInPack - magazine;
  _currentAmmoInMag = magazine;
  // The loadout's refill events are not wired: the loadout lives above this layer and offers
  // no seam yet.
  RefillAmmo();
}

void FirstPersonWeaponController::RefillAmmo() {
  int inMag = std::max(0, _currentAmmoInMag);
  if (inMag > 0) _currentAmmoInMag = 0;
  int wanted = std::max(0, maxAmmoInMag());
  if (UsesInsert() && _anim) wanted -= std::max(0, _anim->GetInteger("NeedInsert"));
  wanted = std::max(0, wanted);
  int pack = _currentAmmoInPack;
  if (pack >= wanted || inMag + pack > wanted) {
    _currentAmmoInMag = wanted;
    _currentAmmoInPack = inMag + pack - wanted;
  } else {
    _currentAmmoInMag = std::max(0, inMag + pack);
    _currentAmmoInPack = 0;
  }
  if (IsGrenade() && _currentAmmoInMag >= 1) SetProjectileVisible(true);
  PublishAmmo();
}

void FirstPersonWeaponController::RefreshWeaponAmmo() {
  _currentAmmoInPack = std::max(0, _maxAmmoInPack - _currentAmmoInMag);
  if (!isActiveAndEnabled()) return;
  PublishAmmo();
  if (_currentAmmoInMag < maxAmmoInMag()) Reload();
}

void FirstPersonWeaponController::AddMag() {
  RefillAmmo();
  int magazine = std::max(0, maxAmmoInMag());
  if (_currentAmmoInPack + _currentAmmoInMag < _maxAmmoInPack) {
    if (_currentAmmoInPack + _currentAmmoInMag + magazine > _maxAmmoInPack) {
      _currentAmmoInPack = std::max(0, _maxAmmoInPack - magazine);
    } else {
      _currentAmmoInPack += magazine;
    }
  }
  RefillAmmo();
}

void FirstPersonWeaponController::InsertAmmo(int count) {
  if (count <= 0 || count >= _currentAmmoInPack) return;
  _currentAmmoInMag += count;
  _currentAmmoInPack -= count;
  int magazine = std::max(0, maxAmmoInMag());
  if (_currentAmmoInMag > magazine) {
    _currentAmmoInPack += _currentAmmoInMag - magazine;
    _currentAmmoInMag = magazine;
  }
  if (isActiveAndEnabled()) PlayerIndicatorsController::Instance()->AmmoInPack.SetValue(_currentAmmoInPack);
}

void FirstPersonWeaponController::Reload() {
  ++_reloadIndex;
  if (!IsMelee() && !IsGrenade() && _anim) {
    _anim->SetInteger("NeedInsert", std::max(0, std::min(maxAmmoInMag() - _currentAmmoInMag, _currentAmmoInPack)));
    _anim->Play("Reload");
  }
  if (::WeaponComponents* components = Components()) {
    PlayOn(Raw(components->reloadAudioSource), Raw(AudioClips().reloadSound));
  }
  if (ReloadSettings().casingOnReload && Performance::ThirstPersonWeaponCasing) StartRoutine(CasingRoutine());
  if (_outOfAmmo && ReloadSettings().hasBulletInMag) {
    for (const auto& bullet : bulletInMag) {
      if (auto* renderer = ComponentOf<engine::MeshRenderer>(bullet.get())) renderer->SetEnabled(false);
    }
    StartRoutine(BulletsRoutine());
  }
}

void FirstPersonWeaponController::ReloadFinish() {
  if (_anim) _anim->SetBool("StopReload", false);
  RefillAmmo();
}

const engine::AnimationEventTable& FirstPersonWeaponController::animationEvents() const {
  static const auto table =
      engine::AnimationEventTable().Add("CompleteInsert", &FirstPersonWeaponController::CompleteInsertEvent);
  return table;
}

void FirstPersonWeaponController::CompleteInsertEvent(const engine::AnimationEvent& event) {
  if (!_anim || event.intParameter <= 0) return;
  _anim->SetInteger("CompleteInsert", _anim->GetInteger("CompleteInsert") + event.intParameter);
  _anim->SetInteger("NeedInsert", std::max(0, _anim->GetInteger("NeedInsert") - event.intParameter));
}

// ---------------------------------------------------------------------------------------------
// Auto-shoot

bool FirstPersonWeaponController::AutoShootEnabled() const { return PlayerConfig::IsAutoshootEnabled(); }

void FirstPersonWeaponController::SetAutoShootEnabled(bool enabled) {
  // The global preference is what every weapon reads; the per-weapon key keeps the choice made
  // with this weapon in hand.
  if (enabled) {
    PlayerConfig::EnableAutoshoot();
  } else {
    PlayerConfig::DisableAutoshoot();
  }
  engine::PlayerPrefs::SetInt(std::string(kAutoShootKeyPrefix) + WeaponSettings->ShopSettings.itemName,
                              AutoShootEnabled() ? 1 : 0);
  PlayerIndicatorsController::Instance()->WeaponAutoShootChanged.SetValue(
      engine::Ref<FirstPersonWeaponController>(this));
  if (isActiveAndEnabled()) ShowLasers();  // a weapon put away keeps its lasers dark
}

void FirstPersonWeaponController::ShowLasers() {
  bool on = AutoShootEnabled();
  if (auto* line = LaserLine.get()) line->SetEnabled(on);
  if (auto* line = LaserLineManualShoot.get()) line->SetEnabled(!on);
}

void FirstPersonWeaponController::HideLasers() {
  if (auto* line = LaserLine.get()) line->SetEnabled(false);
  if (auto* line = LaserLineManualShoot.get()) line->SetEnabled(false);
}

bool FirstPersonWeaponController::AutoShoot() const {
  if (!AutoShootEnabled()) return false;
  std::optional<engine::RaycastHit> hit =
      engine::Physics::Raycast(_ray, ShootSettings().bulletDistance, playerLayerMask);
  if (!hit) return false;
  engine::GameObject* object = hit->collider->gameObject();
  if (!object->CompareTag(ImpactTags().enemyImpactTag) && !object->CompareTag(kEnemyHeadTag)) return false;
  auto* target = object->GetComponentInParent<Damageable>();
  Damageable* own = _characterDamageable.get();
  if (target == nullptr) return false;
  // Without a body of its own the player has no side: every body's side differs.
  return own == nullptr || target->Side != own->Side;
}

bool FirstPersonWeaponController::Shooting() const {
  if (!FireRequested() || _outOfAmmo || _currentAmmoInMag < 1 || _isReloading) return false;
  if (ShootSettings().automaticFire) return true;
  if (IsMinigun()) return _enableMinigunShooting;
  return IsFlamethrower();
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void FirstPersonWeaponController::Awake() {
  if (!WeaponSettings) {
    engine::Debug::LogError("FirstPersonWeaponController " + gameObject()->name() + " has no weapon definition", this);
    SetEnabled(false);
    return;
  }
  InitAmmo();
  _playerInput = PlayerInputController::Instance();
  _playerController = GetComponentInParent<FirstPersonController>(true);
  ::WeaponComponents* components = Components();
  if (components != nullptr) {
    bool plainGun = !IsProjectile() && !IsMelee() && !IsGrenade() && !IsGrenadeLauncher() && !IsFlamethrower();
    if (plainGun) {
      for (const auto& muzzle : {components->sideMuzzle, components->topMuzzle, components->frontMuzzle}) {
        if (auto* object = Raw(muzzle)) {
          if (auto* sprite = object->template GetComponent<engine::SpriteRenderer>()) sprite->SetEnabled(false);
        }
      }
    }
    if (!IsMelee() && !IsGrenade()) {
      if (auto* light = Raw(components->lightFlash)) light->SetEnabled(false);
    }
    if (IsMelee()) {
      if (auto* source = Raw(components->mainAudioSource)) {
        if (auto* clip = AudioClips().shootSound()) source->SetClip(clip);
      }
      if (auto* trail = Raw(components->weaponTrail)) {
        if (auto* renderer = trail->template GetComponent<engine::TrailRenderer>()) renderer->SetEnabled(false);
      }
    }
  }
  if (IsGrenade()) _isGrenadeReloading = true;
}

void FirstPersonWeaponController::OnEnable() {
  if (!WeaponSettings) return;
  onWeaponChanged.Invoke(WeaponSettings.get());
  _isReloading = false;
  _isAimShooting = false;
  PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
  hud->AmmoInPack.SetValue(_currentAmmoInPack);
  hud->AmmoInMag.SetValue(_currentAmmoInMag);
  hud->SelectedWeapon.SetValue(engine::Ref<FirstPersonWeaponController>(this));
  hud->WeaponAutoShootChanged.SetValue(engine::Ref<FirstPersonWeaponController>(this));
  StartRoutine(LaserRoutine());
  _characterDamageable = GetComponentInParent<Damageable>(true);
}

void FirstPersonWeaponController::OnDisable() { HideLasers(); }

engine::Routine FirstPersonWeaponController::LaserRoutine() {
  co_await engine::NextFrame{};
  // Put away again meanwhile (the component alone disabled keeps its routines): stay dark.
  if (isActiveAndEnabled()) ShowLasers();
}

// ---------------------------------------------------------------------------------------------
// The frame

bool FirstPersonWeaponController::FireRequested() const {
  PlayerInputController* input = _playerInput.get();
  return (input != nullptr && input->Shoot()) || AutoShoot();
}

bool FirstPersonWeaponController::FireGateOpen() const {
  return !_isReloading && !_outOfAmmo && !_isShooting && !_isAimShooting && !_isRunning && !_isJumping;
}

bool FirstPersonWeaponController::RateCheck() {
  float rate = ShootSettings().fireRate;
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
  _lastFired = now;
  _isHolding = true;
  return true;
}

void FirstPersonWeaponController::Update() {
  if (!WeaponSettings) return;
  PlayerInputController* input = _playerInput.get();
  if (input == nullptr) {
    _playerInput = PlayerInputController::Instance();
    input = _playerInput.get();
    if (input == nullptr) return;
  }
  if (!input->CanControl()) return;
  DeveloperKeys();
  _ray = GetRay();
  CalcTarget();
  AnimationCheck();
  ShootFrame();
  HoldTime();
  if (!IsMelee() && !IsGrenade() && _anim) _anim->SetBool(ConstStrings::IsAiming, input->Zoom());
  // Hand grenade.
  if (IsGrenade() && FireRequested() && !_isGrenadeReloading && !_isRunning && !_isJumping && _currentAmmoInMag >= 1) {
    _isGrenadeReloading = true;
    if (_anim) _anim->SetTrigger("Throw");
    ++_atackIndex;
    StartRoutine(GrenadeThrow());
    StartRoutine(HideGrenadeTimer());
  }
  ManualReload();
  if (_anim) {
    FirstPersonController* walker = _playerController.get();
    _anim->SetFloat("Run", walker != nullptr && walker->run ? 0.2f : 0.f);
    if (input->Jump() && !_isReloading && !_isGrenadeReloading) _anim->Play("Jump");
  }
  AutomaticReload();
}

void FirstPersonWeaponController::DeveloperKeys() {
  if (!Performance::DeveloperGUI) return;
  if (!engine::Input::GetKey(engine::KeyCode::F12)) return;
  if (engine::Input::GetKey(engine::KeyCode::F11)) Performance::PlayerDamageX10 = true;
  if (engine::Input::GetKey(engine::KeyCode::F1)) {
    std::string attacker = AttackerID();
    std::vector<Unit*> units = Unit::All();  // a death may change the registry
    for (Unit* unit : units) {
      if (!unit->Alive()) continue;
      if (auto* body = unit->GetComponent<Damageable>()) body->ApplyDamage(kDeveloperKillDamage, false, attacker);
    }
  }
}

void FirstPersonWeaponController::ShootFrame() {
  PlayerInputController* input = _playerInput.get();
  bool fireInput = input != nullptr && input->Shoot();
  bool requested = FireRequested();
  // Single fire: shotguns, launchers, hit-scan guns without automatic fire, melee.
  if (requested && !ShootSettings().automaticFire && FireGateOpen()) {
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
    if (IsMelee()) {
      static constexpr const char* kAttacks[] = {"Attack 1", "Attack 2", "Attack 3"};
      const char* attack = kAttacks[engine::Random::Range(0, 3)];
      ::WeaponComponents* components = Components();
      engine::AudioSource* source = components != nullptr ? Raw(components->mainAudioSource) : nullptr;
      bool silent = source == nullptr || !source->isPlaying();
      if (silent && !_isMeleeAttacking && !_isDrawing) {
        if (_anim) _anim->SetTrigger(attack);
        PlayOn(source, AudioClips().shootSound());
        ++_atackIndex;
        StartRoutine(MeleeDamage());
      }
    }
  }
  // Grenade launcher: the fire input only.
  if (fireInput && IsGrenadeLauncher() && FireGateOpen()) {
    GrenadeLauncherShoot();
    ++_atackIndex;
  }
  // Flamethrower: the fire input only.
  if (IsFlamethrower()) {
    ::WeaponComponents* components = Components();
    engine::AudioSource* source = components != nullptr ? Raw(components->mainAudioSource) : nullptr;
    if (fireInput && FireGateOpen()) {
      if (_currentAmmoInMag >= 1 && RateCheck()) {
        Shoot();
        SetCurrentAmmo(_currentAmmoInMag - 1);
      }
      if (components != nullptr) {
        if (auto* smoke = Raw(components->smokeParticles)) smoke->Play();
        if (auto* light = Raw(components->lightFlash)) light->SetEnabled(true);
      }
      if (source != nullptr && !source->isPlaying()) PlayOn(source, AudioClips().shootSound());
    } else if (components != nullptr) {
      if (auto* smoke = Raw(components->smokeParticles)) smoke->Stop();
      if (source != nullptr) source->Stop();
      if (auto* light = Raw(components->lightFlash)) light->SetEnabled(false);
    }
  }
  // Automatic guns.
  if (requested && ShootSettings().automaticFire && FireGateOpen() && RateCheck()) Shoot();
  // Minigun: reloading and aimed fire do not stop it spinning.
  if (IsMinigun()) {
    if (requested && !_outOfAmmo && !_isShooting && !_isRunning && !_isJumping) {
      if (RateCheck() && _enableMinigunShooting) Shoot();
      _spinUp = true;
      if (_anim) _anim->SetBool("Spin Up", true);
    } else if (_spinUp) {
      _spinUp = false;
      if (_anim) _anim->SetBool("Spin Up", false);
    }
  }
}

void FirstPersonWeaponController::HoldTime() {
  if (engine::Time::time() - _lastFired > kHoldResetSeconds) {
    _isHolding = false;
    _holdTime = 0.f;
  } else if (_isHolding) {
    _holdTime += engine::Time::deltaTime();
  } else {
    _holdTime = 0.f;
  }
}

void FirstPersonWeaponController::ManualReload() {
  PlayerInputController* input = _playerInput.get();
  if (input == nullptr || !input->Reload()) return;
  if (_isReloading || IsProjectile() || _currentAmmoInPack < 1 || _currentAmmoInMag >= maxAmmoInMag()) return;
  if (IsMelee() || IsGrenade() || IsMinigun()) return;
  Reload();
}

void FirstPersonWeaponController::AutomaticReload() {
  bool mayReload =
      !IsMelee() && !IsGrenade() && !_isReloading && _currentAmmoInPack >= 1 && _currentAmmoInMag < maxAmmoInMag();
  if (_currentAmmoInMag == 0) {
    _outOfAmmo = true;
    if (mayReload) Reload();
  } else if (_currentAmmoInMag > 0) {
    _outOfAmmo = false;
  } else if (_outOfAmmo && mayReload) {
    Reload();
  }
  if (IsMelee() || IsGrenade()) return;
  ::WeaponComponents* components = Components();
  engine::AudioSource* source = components != nullptr ? Raw(components->reloadAudioSource) : nullptr;
  if (source == nullptr || source->isPlaying()) return;
  if (FireRequested() && _outOfAmmo && _currentAmmoInPack == 0) {
    if (auto* clip = Raw(AudioClips().noBulletSound)) {
      source->SetClip(clip);
      source->Play();
    }
    PlayerStatistics::BlankShot();
  }
}

void FirstPersonWeaponController::AnimationCheck() {
  if (!_anim) return;
  engine::AnimatorStateInfo state = _anim->GetCurrentAnimatorStateInfo(0);
  _isShooting = state.IsName("Fire");
  _enableMinigunShooting = state.IsName("Spin");
  _isAimShooting = state.IsName("Aim Fire");
  _isRunning = state.IsName("Run");
  _isJumping = state.IsName("Jump");
  _isDrawing = state.IsName("Draw");
  ReloadTracking();
  if (IsMelee()) {
    engine::AnimatorStateInfo now = _anim->GetCurrentAnimatorStateInfo(0);
    _isMeleeAttacking = now.IsName("Attack 1") || now.IsName("Attack 2") || now.IsName("Attack 3");
    if (::WeaponComponents* components = Components()) {
      if (auto* trail = Raw(components->weaponTrail)) {
        if (auto* renderer = trail->template GetComponent<engine::TrailRenderer>()) {
          renderer->SetEnabled(_isMeleeAttacking);
        }
      }
    }
  }
}

void FirstPersonWeaponController::ReloadTracking() {
  if (_isReloading) {
    int complete = _anim->GetInteger("CompleteInsert");
    if (complete > 0) {
      _anim->SetInteger("CompleteInsert", 0);
      InsertAmmo(complete);
    }
  }
  if (_isReloading && UsesInsert() && _currentAmmoInMag >= 1 && FireRequested()) _anim->SetBool("StopReload", true);
  engine::AnimatorStateInfo state = _anim->GetCurrentAnimatorStateInfo(0);
  if (UsesInsert() && state.IsName("Idle") && _isReloading) {
    _isReloading = false;
    ReloadFinish();
  }
  if (IsGrenade() && state.IsName("Idle")) _isGrenadeReloading = false;
  if (state.IsName("Reload")) {
    _isReloading = true;
    if (PlayerInputController* input = _playerInput.get()) input->ZoomSwitch(false);
  } else if (!UsesInsert() && _isReloading) {
    _isReloading = false;
    ReloadFinish();
  }
}

// ---------------------------------------------------------------------------------------------
// Aim

engine::Ray FirstPersonWeaponController::GetRay() const {
  engine::Transform* spawn = nullptr;
  if (::WeaponComponents* components = Components()) spawn = Raw(components->bulletSpawnPoint);
  if (spawn == nullptr) spawn = transform()->parent() != nullptr ? transform()->parent() : transform();
  engine::Vector3 forward = spawn->forward();
  return engine::Ray(spawn->position() - forward * 0.25f, forward);
}

engine::Vector3 FirstPersonWeaponController::AheadOfWeapon(float distance) const {
  return transform()->position() + transform()->forward() * distance;
}

void FirstPersonWeaponController::CalcTarget() {
  bulletDistanceValid = true;
  std::optional<engine::RaycastHit> hit = engine::Physics::Raycast(_ray, kTargetSearchDistance, playerLayerMask);
  bool enemy = false;
  if (hit) {
    engine::GameObject* object = hit->collider->gameObject();
    enemy = object->CompareTag(ImpactTags().enemyImpactTag) || object->CompareTag(kEnemyHeadTag);
  }
  if (hit && hit->distance <= ShootSettings().bulletDistance) {
    _target = hit->point;
  } else {
    _target = AheadOfWeapon(kAimPointDistance);
    if (hit && enemy) bulletDistanceValid = false;
  }
  bool autoShoot = AutoShootEnabled();
  if (auto* line = LaserLine.get(); line != nullptr && autoShoot) {
    engine::Transform* aim = aimTransform.get();
    engine::Vector3 direction = aim != nullptr ? aim->forward() : _ray.direction;
    line->SetPositions({_ray.origin, _ray.origin + direction * kAimPointDistance});
  }
  if (auto* line = LaserLineManualShoot.get(); line != nullptr && !autoShoot)
    line->SetPositions({_ray.origin, _target});
}

float FirstPersonWeaponController::GetAccuracy() const {
  const auto& shoot = ShootSettings();
  float base = shoot.accuracyNorm;
  float floor = shoot.accuracyMin;
  if (!IsMelee() && _anim && _anim->GetBool(ConstStrings::IsAiming)) {
    base = shoot.accuracyAimed;
    floor = shoot.accuracyMin + 0.1f;
  }
  return std::max(base - _holdTime / 10.f, floor);
}

engine::Ray FirstPersonWeaponController::ReturnFireRayWithAccuracy(const engine::Ray& ray, float accuracy) const {
  float spread = (1.f - std::clamp(accuracy, 0.f, 1.f)) * ShootSettings().maxAngle;
  onWeaponSpread.Invoke(spread);
  float x = engine::Random::Range(-spread, spread);
  float y = engine::Random::Range(-spread, spread);
  engine::Ray result;
  result.origin = ray.origin;
  result.direction = RotateByAngles(ray.direction, {x, y});
  return result;
}

engine::Vector3 FirstPersonWeaponController::RotateByAngles(const engine::Vector3& direction,
                                                            const engine::Vector2& angles) {
  engine::Vector3 axis1 = glm::cross(direction, -engine::math::Up());
  engine::Vector3 axis2 = glm::cross(direction, engine::math::Right());
  // A direction along an axis gives no cross product: that turn is left out.
  auto turn = [](float degrees, const engine::Vector3& axis) {
    engine::Vector3 unit = engine::math::Normalized(axis);
    if (unit == engine::Vector3(0.f)) return engine::math::Identity();
    return glm::angleAxis(degrees * engine::math::Deg2Rad, unit);
  };
  engine::Quaternion q = turn(angles.x, axis1) * turn(angles.y, axis2);
  engine::Vector3 turned = engine::math::Normalized(q * direction);
  return turned == engine::Vector3(0.f) ? direction : turned;
}

// ---------------------------------------------------------------------------------------------
// Shots

void FirstPersonWeaponController::PlayShootAnimation() {
  if (!_anim) return;
  if (_anim->GetBool(ConstStrings::IsAiming)) {
    _anim->SetTrigger("Shoot");
  } else {
    _anim->Play("Fire", -1, 0.f);
  }
}

void FirstPersonWeaponController::PlayShootSound() {
  ::WeaponComponents* components = Components();
  if (components == nullptr) return;
  PlayOn(Raw(components->mainAudioSource), AudioClips().shootSound());
}

void FirstPersonWeaponController::TakeOne() { SetCurrentAmmo(_currentAmmoInMag - 1); }

void FirstPersonWeaponController::Shoot() {
  PlayShootAnimation();
  TakeOne();
  if (!IsFlamethrower()) PlayShootSound();
  if (!ReloadSettings().casingOnReload && Performance::ThirstPersonWeaponCasing) StartRoutine(CasingRoutine());
  if (::WeaponComponents* components = Components()) components->MuzzleFlash();
  engine::Ray ray = ReturnFireRayWithAccuracy(_ray, GetAccuracy());
  if (!FireRay(ray)) _lastTarget = AheadOfWeapon(kAimPointDistance);
}

bool FirstPersonWeaponController::FireRay(const engine::Ray& ray) {
  std::optional<engine::RaycastHit> hit =
      engine::Physics::Raycast(ray, ShootSettings().bulletDistance, playerLayerMask);
  if (!hit) return false;
  _lastTarget = hit->point;
  ApplyHit(*hit, ray.direction);
  return true;
}

void FirstPersonWeaponController::ApplyHit(const engine::RaycastHit& hit, const engine::Vector3& direction) {
  const auto& tags = ImpactTags();
  const auto& shoot = ShootSettings();
  engine::GameObject& hitObject = HitObject(hit);
  engine::GameObject& colliderObject = *hit.collider->gameObject();
  if (!hitObject.CompareTag(tags.enemyImpactTag)) {
    if (engine::Rigidbody* body = hit.rigidbody()) body->AddForce(direction * shoot.bulletForce);
  }
  if (Performance::ThirstPersonImpact) SurfaceImpacts(hit, hitObject);
  bool headshot = colliderObject.CompareTag(kEnemyHeadTag);
  if (headshot || colliderObject.CompareTag(tags.enemyImpactTag)) {
    if (Performance::ThirstPersonImpact) SpawnBlood(hit, hitObject);
    if (auto* target = colliderObject.GetComponentInParent<Damageable>()) {
      int value = CurrentDamage();
      engine::Vector3 force = direction * shoot.bulletForce * (target->IsAlive() ? 20.f : 1.f);
      Damageable* own = _characterDamageable.get();
      bool mayDamage = own == nullptr || DamageMayBeDealt(own->Side, *target);
      if (mayDamage) {
        float multiplier = target->headshotMultiplier;
        target->ApplyDamage(static_cast<float>(value), force, hit.point, false, DamageArmorK(), headshot, AttackerID());
        onWeaponDamage.Invoke(hit.point, value, headshot, multiplier);
      }
    }
  }
  if (hitObject.CompareTag(tags.enemyImpactStaticTag)) SpawnBlood(hit, hitObject);
}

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
  engine::Quaternion turn = glm::rotation(engine::math::Forward(), hit.normal);
  return engine::Instantiate(prefab, hit.point, turn);
}

void FirstPersonWeaponController::SpawnBlood(const engine::RaycastHit& hit, const engine::GameObject& hitObject) const {
  if (engine::GameObject* effect = SpawnImpact(Raw(Prefabs().enemyImpactPrefab), hit))
    UniUnit::UnitBloodColorSetter::SetBloodColor(*hitObject.transform(), *effect);
}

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
  for (int pellet = 0; pellet < pellets; ++pellet) {
    float r = engine::Random::Range(0.f, shoot.spreadSize);
    float theta = engine::Random::Range(0.f, 2.f * 3.14159265f);
    onWeaponSpread.Invoke(r * theta);
    engine::Vector3 local = engine::math::Normalized({r * std::cos(theta), r * std::sin(theta), 15.f});
    engine::Ray ray(origin, transform()->TransformDirection(local));
    std::optional<engine::RaycastHit> hit = engine::Physics::Raycast(ray, shoot.bulletDistance, playerLayerMask);
    if (hit) ApplyHit(*hit, ray.direction);
    _lastTarget = AheadOfWeapon(5.f);
  }
}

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

std::string FirstPersonWeaponController::AttackerID() const {
  PlayerDataController* data = PlayerDataController::Instanse();
  return data != nullptr ? data->ID() : std::string();
}

// ---------------------------------------------------------------------------------------------
// Routines

engine::Routine FirstPersonWeaponController::CasingRoutine() {
  co_await engine::WaitForSeconds{ReloadSettings().casingDelay};
  auto* casing = Raw(Prefabs().casingPrefab);
  if (casing == nullptr) co_return;
  if (::WeaponComponents* components = Components()) {
    for (const auto& point : components->casingSpawnPoints) {
      if (auto* at = Raw(point)) engine::Instantiate(casing, at->position(), at->rotation());
    }
  }
  for (const auto& point : localCasingSpawnPoints) {
    if (auto* at = point.get()) engine::Instantiate(casing, at->position(), at->rotation());
  }
}

engine::Routine FirstPersonWeaponController::BulletsRoutine() {
  co_await engine::WaitForSeconds{ReloadSettings().enableBulletTimer};
  for (const auto& bullet : bulletInMag) {
    if (auto* renderer = ComponentOf<engine::MeshRenderer>(bullet.get())) renderer->SetEnabled(true);
  }
}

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
  co_await engine::WaitForSeconds{ShootSettings().showGrenadeTimer};
  if (_currentAmmoInMag >= 1) SetProjectileVisible(true);
}

engine::Routine FirstPersonWeaponController::MeleeDamage() {
  co_await engine::WaitForSeconds{kMeleeDelaySeconds};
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
  if (nearest != nullptr) {
    int value = CurrentDamage();
    engine::Vector3 force = forward * ShootSettings().bulletForce * (nearest->IsAlive() ? 20.f : 1.f);
    Damageable* own = _characterDamageable.get();
    if (own == nullptr || DamageMayBeDealt(own->Side, *nearest)) {
      float multiplier = nearest->headshotMultiplier;
      engine::Vector3 at = nearest->transform()->position();
      nearest->ApplyDamage(static_cast<float>(value), force, false, DamageArmorK(), headshot, AttackerID());
      onWeaponDamage.Invoke(at, value, headshot, multiplier);
    }
    clip = PickClip(clips.enemyImpact);
  } else {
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
    if (auto* source = Raw(components->mainAudioSource)) source->PlayOneShot(clip);
  }
}
