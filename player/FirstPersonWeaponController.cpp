/*
 * Runs the weapon in the player's hands: its setup, its frame and the switching of auto-shoot and
 * lasers. Awake loads the ammunition and darkens the flash parts, and OnEnable announces the
 * weapon to the indicators each time it is taken out. Update then works in a fixed order: aim,
 * animator state, shots, grenade throw, reloads. The steps pass their results on through members
 * such as _ray, _target, _isReloading and _outOfAmmo, so moving a step changes what the later ones
 * see.
 */
#include "player/FirstPersonWeaponController.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "content/PlayerConfig.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/input/Input.h"
#include "platform/render/Light.h"
#include "platform/render/SpriteRenderer.h"
#include "player/FirstPersonController.h"
#include "player/FirstPersonWeaponParts.h"
#include "player/PlayerInputController.h"
#include "rules/LevelOptions.h"
#include "seams/Performance.h"
#include "seams/PlayerDataController.h"
#include "units/Unit.h"

// The controller's lifecycle, its frame, its derived values and auto-shoot. The ammunition, the
// aim and the shots have sources of their own beside this one.

using fpweapon::Raw;

namespace {

// The item name is appended to this, which gives each weapon a preference of its own.
constexpr const char* kAutoShootKeyPrefix = "AutoShootEnabled";

}  // namespace

// Copies only the setup. Ammunition, reload flags, cached parts and the loadout subscription mark
// start fresh, so a clone sets itself up in Awake; with a copied _listensToLoadout it would never
// subscribe. A new setup field has to be added here, and in RemapReferences if it points into the
// rig.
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

int FirstPersonWeaponController::damage() const { return WeaponSettings->ShopSettings.Damage; }

int FirstPersonWeaponController::CurrentDamage() const {
  if (!Performance::PlayerDamageX10) return damage();
  // Widened before multiplying: a damage of 300,000,000 times ten does not fit an int and is cut
  // to the largest one.
  long long boosted = static_cast<long long>(damage()) * 10;
  return static_cast<int>(
      std::clamp<long long>(boosted, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

float FirstPersonWeaponController::DamageArmorK() const { return WeaponSettings->ShopSettings.DamageArmorK; }

int FirstPersonWeaponController::maxAmmoInMag() const { return WeaponSettings->ShopSettings.MaxAmmoInMag; }

::WeaponComponents* FirstPersonWeaponController::Components() const {
  // The parts are asked for on first use and kept. A failed attempt is remembered too, so the
  // error is logged once and not on every call in every frame.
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

// Bodies of the same side are spared unless the level allows friendly fire.
bool FirstPersonWeaponController::DamageMayBeDealt(Damageable::UnitSide ownSide, const Damageable& target) {
  return LevelOptions::Instance()->FriendlyFireDamage || target.Side != ownSide;
}

bool FirstPersonWeaponController::AutoShootEnabled() const { return PlayerConfig::IsAutoshootEnabled(); }

void FirstPersonWeaponController::SetAutoShootEnabled(bool enabled) {
  // The global preference is what every weapon reads; the per-weapon key keeps the choice made
  // with this weapon in hand.
  if (enabled) {
    PlayerConfig::EnableAutoshoot();
  } else {
    PlayerConfig::DisableAutoshoot();
  }
  // Stores the setting as read back from the configuration, not the requested value, so the two
  // agree.
  engine::PlayerPrefs::SetInt(std::string(kAutoShootKeyPrefix) + WeaponSettings->ShopSettings.itemName,
                              AutoShootEnabled() ? 1 : 0);
  PlayerIndicatorsController::Instance()->WeaponAutoShootChanged.SetValue(
      engine::Ref<FirstPersonWeaponController>(this));
  if (isActiveAndEnabled()) ShowLasers();  // a weapon put away keeps its lasers dark
}

// Lights one of the two lasers and darkens the other, so the two modes never show together.
void FirstPersonWeaponController::ShowLasers() {
  bool on = AutoShootEnabled();
  if (auto* line = LaserLine.get()) line->SetEnabled(on);
  if (auto* line = LaserLineManualShoot.get()) line->SetEnabled(!on);
}

void FirstPersonWeaponController::HideLasers() {
  if (auto* line = LaserLine.get()) line->SetEnabled(false);
  if (auto* line = LaserLineManualShoot.get()) line->SetEnabled(false);
}

// Reports continuous fire only: automatic weapons, a minigun once its barrels are in the Spin
// state, and flamethrowers. A weapon that fires single shots reads false even while the trigger is
// held.
bool FirstPersonWeaponController::Shooting() const {
  if (!FireRequested() || _outOfAmmo || _currentAmmoInMag < 1 || _isReloading) return false;
  if (ShootSettings().automaticFire) return true;
  if (IsMinigun()) return _enableMinigunShooting;
  return IsFlamethrower();
}

void FirstPersonWeaponController::Awake() {
  if (!WeaponSettings) {
    engine::Debug::LogError("FirstPersonWeaponController " + gameObject()->name() + " has no weapon definition", this);
    SetEnabled(false);
    return;
  }
  // Comes before the rest because it also finds the animator, and because OnEnable publishes the
  // counts it sets.
  InitAmmo();
  _playerInput = PlayerInputController::Instance();
  _playerController = GetComponentInParent<FirstPersonController>(true);
  ::WeaponComponents* components = Components();
  if (components != nullptr) {
    bool plainGun = !IsProjectile() && !IsMelee() && !IsGrenade() && !IsGrenadeLauncher() && !IsFlamethrower();
    if (plainGun) {
      // The muzzle sprites stay hidden until something turns them on; otherwise the flash would
      // show from the start.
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
  // A grenade counts as not ready until ReloadTracking sees the Idle state, so it cannot be thrown
  // while it is still being drawn.
  if (IsGrenade()) _isGrenadeReloading = true;
}

void FirstPersonWeaponController::OnEnable() {
  if (!WeaponSettings) return;
  onWeaponChanged.Invoke(WeaponSettings.get());
  // Drops a reload that was cut off by putting the weapon away. With the flag still set,
  // ReloadTracking could find the animator out of Reload and complete it at once.
  _isReloading = false;
  _isAimShooting = false;
  PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
  hud->AmmoInPack.SetValue(_currentAmmoInPack);
  hud->AmmoInMag.SetValue(_currentAmmoInMag);
  hud->SelectedWeapon.SetValue(engine::Ref<FirstPersonWeaponController>(this));
  hud->WeaponAutoShootChanged.SetValue(engine::Ref<FirstPersonWeaponController>(this));
  StartRoutine(LaserRoutine());
  // Looked up at each enable, so the side AutoShoot compares with is that of the body now holding
  // the weapon.
  _characterDamageable = GetComponentInParent<Damageable>(true);
}

void FirstPersonWeaponController::OnDisable() { HideLasers(); }

engine::Routine FirstPersonWeaponController::LaserRoutine() {
  // The one-frame wait gives Update a chance to place the ends of the lines before they become
  // visible.
  co_await engine::NextFrame{};
  // Put away again meanwhile (the component alone disabled keeps its routines): stay dark.
  if (isActiveAndEnabled()) ShowLasers();
}

// The trigger is asked first, so the ray cast in AutoShoot is skipped while it is held.
bool FirstPersonWeaponController::FireRequested() const {
  PlayerInputController* input = _playerInput.get();
  return (input != nullptr && input->Shoot()) || AutoShoot();
}

void FirstPersonWeaponController::Update() {
  if (!WeaponSettings) return;
  PlayerInputController* input = _playerInput.get();
  // The input controller may not have existed yet in Awake, so it is looked for again until it
  // turns up.
  if (input == nullptr) {
    _playerInput = PlayerInputController::Instance();
    input = _playerInput.get();
    if (input == nullptr) return;
  }
  // Without control the whole frame is skipped, so reload tracking, hold time and aim stand still
  // until control returns.
  if (!input->CanControl()) return;
  DeveloperKeys();
  // Must come before CalcTarget and every FireRequested below, because both work from the stored
  // ray.
  _ray = GetRay();
  CalcTarget();
  AnimationCheck();
  ShootFrame();
  HoldTime();
  if (!IsMelee() && !IsGrenade() && _anim) _anim->SetBool(ConstStrings::IsAiming, input->Zoom());
  // Hand grenade.
  if (IsGrenade() && FireRequested() && !_isGrenadeReloading && !_isRunning && !_isJumping && _currentAmmoInMag >= 1) {
    // Set at the throw to block another one. ReloadTracking clears it when the animator is back at
    // Idle.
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
  // Comes after ShootFrame, so a magazine found empty then can start reloading in the same frame.
  AutomaticReload();
}

void FirstPersonWeaponController::DeveloperKeys() {
  if (!Performance::DeveloperGUI) return;
  // F12 has to be held together with one of the other keys. Held keys act again in every frame.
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

// Measures how long fire has been held, which GetAccuracy turns into lost accuracy. A pause longer
// than kHoldResetSeconds since the last shot ends the hold and restores full accuracy.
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

// Turns the state of the animator's base layer into flags for the rest of the frame. The names
// must match the states in the weapon's animator, since a renamed state would leave its flag
// false.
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
    // Read again after ReloadTracking, which may have changed the animator's parameters. The trail
    // is then lit only during the three attack states.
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

// Without player data the attacker is an empty string, so damage can still be applied but names
// nobody.
std::string FirstPersonWeaponController::AttackerID() const {
  PlayerDataController* data = PlayerDataController::Instanse();
  return data != nullptr ? data->ID() : std::string();
}
