// The first-person weapon's ammunition: the magazine and the reserve, the refills, and the
// reloads (whole magazines or shell by shell) with their animation and sound.

#include <algorithm>
#include <limits>

#include "analytics/PlayerStatistics.h"
#include "foundations/OwnedListener.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/audio/AudioSource.h"
#include "platform/render/MeshRenderer.h"
#include "player/FirstPersonWeaponController.h"
#include "player/FirstPersonWeaponParts.h"
#include "player/PlayerInputController.h"
#include "player/WeaponLoadout.h"
#include "seams/Performance.h"

using fpweapon::ComponentOf;
using fpweapon::PlayOn;
using fpweapon::Raw;

// The product is taken in long long because two large settings could overflow an int.
bool FirstPersonWeaponController::AmmoIsFull() const {
  long long capacity = static_cast<long long>(WeaponSettings->ShopSettings.maxUnit) * maxAmmoInMag();
  return static_cast<long long>(_currentAmmoInPack) + _currentAmmoInMag >= capacity;
}

void FirstPersonWeaponController::SetCurrentAmmo(int value) {
  _currentAmmoInMag = value;
  if (isActiveAndEnabled()) PlayerIndicatorsController::Instance()->AmmoInMag.SetValue(_currentAmmoInMag);
}

// The indicators show one weapon at a time, so a weapon that is put away must not write its counts
// there. OnEnable sends them when it is taken out.
void FirstPersonWeaponController::PublishAmmo() const {
  if (!isActiveAndEnabled()) return;
  PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
  hud->AmmoInPack.SetValue(_currentAmmoInPack);
  hud->AmmoInMag.SetValue(_currentAmmoInMag);
}

// Starts with a full magazine and the rest of the capacity in reserve: maxUnit 4 with magazines of
// 30 gives a capacity of 120, split into 30 and 90. The animator has to be found first, since
// RefillAmmo reads it.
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
  RefillAmmo();
  // Once per weapon: a new life sets the ammunition up again.
  WeaponLoadout* loadout = _listensToLoadout ? nullptr : WeaponLoadout::Find();
  if (loadout != nullptr) {
    _listensToLoadout = true;
    AddOwnedListener(loadout->OnRefreshWeaponAmmo, this, [this] { RefreshWeaponAmmo(); });
    AddOwnedListener(loadout->OnRefreshActiveWeaponAmmo, this, [this] {
      if (isActiveAndEnabled()) RefreshWeaponAmmo();
    });
  }
}

// Pools magazine and reserve, then fills the magazine from the pool, so no round is lost. With
// magazines of 30, 12 loaded and 50 in reserve become 30 and 32, while 12 and 10 become 22 and 0.
void FirstPersonWeaponController::RefillAmmo() {
  int inMag = std::max(0, _currentAmmoInMag);
  if (inMag > 0) _currentAmmoInMag = 0;
  int wanted = std::max(0, maxAmmoInMag());
  // Shells still due keep their places empty. If a reload of an 8-shell weapon is stopped with 3
  // left to insert, the target is 5 and the magazine is not filled for free.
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
  // Magazine and reserve together make up the full capacity again: of 120 with 12 loaded, the
  // reserve becomes 108. A weapon that is put away gets this too, but neither reports it nor
  // reloads.
  _currentAmmoInPack = std::max(0, _maxAmmoInPack - _currentAmmoInMag);
  if (!isActiveAndEnabled()) return;
  PublishAmmo();
  if (_currentAmmoInMag < maxAmmoInMag()) Reload();
}

// Adds one magazine without passing the capacity. With a capacity of 120, magazines of 30 and 30 +
// 80 rounds held, a whole one would make 140, so the reserve is set to 90 instead. The first
// refill tops up the magazine, which that cap counts as full.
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
  // Shells that do not fit go back to the reserve: 7 loaded plus 3 inserted in a magazine of 8
  // leaves 8 and returns 2.
  if (_currentAmmoInMag > magazine) {
    _currentAmmoInPack += _currentAmmoInMag - magazine;
    _currentAmmoInMag = magazine;
  }
  if (isActiveAndEnabled()) PlayerIndicatorsController::Instance()->AmmoInPack.SetValue(_currentAmmoInPack);
}

// Only starts the reload. The rounds move later, when ReloadTracking sees the animator's progress
// and calls InsertAmmo or ReloadFinish.
void FirstPersonWeaponController::Reload() {
  ++_reloadIndex;
  if (!IsMelee() && !IsGrenade() && _anim) {
    // The number of shells to insert is limited by both the free places and the reserve: 2 of 8
    // loaded with 4 in reserve asks for 4, not 6.
    _anim->SetInteger("NeedInsert", std::max(0, std::min(maxAmmoInMag() - _currentAmmoInMag, _currentAmmoInPack)));
    _anim->Play("Reload");
  }
  if (::WeaponComponents* components = Components()) {
    PlayOn(Raw(components->reloadAudioSource), Raw(AudioClips().reloadSound));
  }
  if (ReloadSettings().casingOnReload && Performance::ThirstPersonWeaponCasing) StartRoutine(CasingRoutine());
  // After firing the magazine empty its visible bullets are hidden, and BulletsRoutine shows them
  // again after the set delay.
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

// Called from the reload animation with the number of shells just inserted. The count is added up
// in the animator until ReloadTracking collects it, so several events between two frames are not
// lost.
void FirstPersonWeaponController::CompleteInsertEvent(const engine::AnimationEvent& event) {
  if (!_anim || event.intParameter <= 0) return;
  _anim->SetInteger("CompleteInsert", _anim->GetInteger("CompleteInsert") + event.intParameter);
  _anim->SetInteger("NeedInsert", std::max(0, _anim->GetInteger("NeedInsert") - event.intParameter));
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
    // Must be set before Reload, which reads it to decide whether to hide the bullets in the
    // magazine.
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
  // While the source is still playing, neither the click nor the blank shot is repeated, so with a
  // clip set a held trigger counts one blank shot per click rather than one per frame.
  if (source == nullptr || source->isPlaying()) return;
  if (FireRequested() && _outOfAmmo && _currentAmmoInPack == 0) {
    if (auto* clip = Raw(AudioClips().noBulletSound)) {
      source->SetClip(clip);
      source->Play();
    }
    PlayerStatistics::BlankShot();
  }
}

// Derives the reload's start and end from the animator's state. It uses _anim unchecked, so it may
// only run after AnimationCheck has found one.
void FirstPersonWeaponController::ReloadTracking() {
  if (_isReloading) {
    int complete = _anim->GetInteger("CompleteInsert");
    if (complete > 0) {
      // The counter is cleared as it is collected, or the same shells would be inserted again next
      // frame.
      _anim->SetInteger("CompleteInsert", 0);
      InsertAmmo(complete);
    }
  }
  // Pressing fire cuts a shell-by-shell reload short once at least one shell is loaded.
  if (_isReloading && UsesInsert() && _currentAmmoInMag >= 1 && FireRequested()) _anim->SetBool("StopReload", true);
  engine::AnimatorStateInfo state = _anim->GetCurrentAnimatorStateInfo(0);
  // A shell-by-shell reload ends only at Idle, so passing through other states on the way does not
  // finish it. Other weapons finish as soon as they leave Reload.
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

engine::Routine FirstPersonWeaponController::BulletsRoutine() {
  co_await engine::WaitForSeconds{ReloadSettings().enableBulletTimer};
  for (const auto& bullet : bulletInMag) {
    if (auto* renderer = ComponentOf<engine::MeshRenderer>(bullet.get())) renderer->SetEnabled(true);
  }
}
