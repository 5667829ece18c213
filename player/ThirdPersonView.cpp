/*
 * Smooths a remote player's reported state into a visible body and relays its actions to the
 * weapon that PlayerView currently returns. The Cmd calls record the latest position, aim point
 * and health, and many of them restart the idle clock; Update glides and turns the transform
 * towards the recorded values. A health report that crosses zero also switches the ragdoll and the
 * hit points. The second class here keeps one subscription to the body's damage requests and moves
 * it from sink to sink.
 */
#include "player/ThirdPersonView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Transform.h"
#include "player/IImpactsPerPersone.h"
#include "player/NetworkPersonHitpoints.h"
#include "player/ThirdPersonRagdoll.h"
#include "units/Damageable.h"

// _view is left out: Awake looks up the copy's own PlayerView.
ThirdPersonView::ThirdPersonView(const ThirdPersonView& other)
    : engine::Component(other),
      Distance(other.Distance),
      HPBar(other.HPBar),
      ArmorBar(other.ArmorBar),
      DisplayNameText(other.DisplayNameText),
      AFKIndicator(other.AFKIndicator),
      _position(other._position),
      _target(other._target),
      _oldHealth(other._oldHealth),
      _afkStartedTime(other._afkStartedTime),
      _dead(other._dead) {}

ThirdPersonWeaponController* ThirdPersonView::Weapon() const {
  PlayerView* view = _view.get();
  return view != nullptr ? view->CurrentWeapon() : nullptr;
}

// The fraction is cut off: 20.9 s counts as 20, which is not above kAFKSeconds, so the marker
// appears from 21 s on.
int ThirdPersonView::AFKTimer() const { return static_cast<int>(engine::Time::time() - _afkStartedTime); }

void ThirdPersonView::ResetIdle() { _afkStartedTime = engine::Time::time(); }

// The look is taken at wake as well: the observer may report the weapon before the view starts.
void ThirdPersonView::Awake() { _view = GetComponent<PlayerView>(); }

void ThirdPersonView::Start() {
  ResetIdle();
  _view = GetComponent<PlayerView>();
  if (ThirdPersonRagdoll* ragdoll = GetComponentInChildren<ThirdPersonRagdoll>(true)) ragdoll->InitializeBones();
}

void ThirdPersonView::Update() {
  // 5 * 0.02 s closes a tenth of the gap per frame; the cap stops a long frame from shooting past
  // the goal.
  float t = std::clamp(kFollowSpeed * engine::Time::deltaTime(), 0.f, 1.f);
  engine::Transform* self = transform();
  engine::Vector3 position = self->position();
  self->SetPosition(position + (_position - position) * t);

  position = self->position();
  // Level with the body, so a high or low aim point turns it without tilting it.
  engine::Vector3 offset = engine::Vector3(_target.x, position.y, _target.z) - position;
  if (glm::dot(offset, offset) > kMinFacingSqr) {
    engine::Quaternion look = glm::quatLookAtLH(glm::normalize(offset), engine::math::Up());
    self->SetRotation(glm::slerp(self->rotation(), look, t));
  }

  if (engine::GameObject* marker = AFKIndicator.get()) {
    bool idle = !_dead && AFKTimer() > kAFKSeconds;
    if (marker->activeSelf() != idle) marker->SetActive(idle);
  }
}

void ThirdPersonView::CmdWeaponChanged(int weaponIndex) {
  ResetIdle();
  if (PlayerView* view = _view.get()) view->WeaponsIndex = weaponIndex;
}

void ThirdPersonView::CmdAutoShooting(bool state) {
  ResetIdle();
  ThirdPersonWeaponController* weapon = Weapon();
  if (weapon == nullptr) return;
  if (state) {
    weapon->StartAutoShoot();
  } else {
    weapon->StopAutoShoot();
  }
}

void ThirdPersonView::CmdSpin(bool state) {
  // Spin leaves the idle clock alone, as does CmdSetTarget.
  if (ThirdPersonWeaponController* weapon = Weapon()) weapon->Spin = state;
}

void ThirdPersonView::CmdAtack() {
  ResetIdle();
  if (ThirdPersonWeaponController* weapon = Weapon()) weapon->SingleShoot(_target);
}

void ThirdPersonView::CmdReload() {
  ResetIdle();
  if (ThirdPersonWeaponController* weapon = Weapon()) weapon->Reload();
}

void ThirdPersonView::CmdSetPosition(engine::Vector3 position) {
  ResetIdle();
  // The offset is stored with the position, so position() returns the shifted point.
  _position = position + Distance;
}

void ThirdPersonView::CmdSetTarget(engine::Vector3 target) {
  _target = target;
  if (ThirdPersonWeaponController* weapon = Weapon()) weapon->Aim(target);
}

void ThirdPersonView::CmdSetCrouching(bool) {}

void ThirdPersonView::CmdSetHealth(int state) {
  // Set ahead of the bar check, so the idle marker is held back on a dead body even when there is
  // no bar.
  _dead = state <= 0;
  ResetIdle();
  ThirdPersonProgressBar* bar = HPBar.get();
  if (bar == nullptr) return;
  bar->SetProgress(static_cast<float>(state));
  // _oldHealth starts at 0, so the first positive report counts as a revival. Of the reports 100,
  // 40, 0 the first and the last pass, and 40 changes the bar alone.
  bool died = state <= 0 && _oldHealth > 0;
  bool revived = state > 0 && _oldHealth <= 0;
  if (!died && !revived) return;
  // Only the alive/dead changes reach the hit points: that is all their readers ask of them.
  _oldHealth = state;
  if (ThirdPersonRagdoll* ragdoll = GetComponentInChildren<ThirdPersonRagdoll>(true)) {
    if (died) {
      ragdoll->RagdollEnable();
    } else {
      ragdoll->RagdollDisable();
    }
  }
  if (auto* hitPoints = GetComponent<NetworkPersonHitpoints>()) hitPoints->HP.Health = state;
}

void ThirdPersonView::CmdSetArmor(int state) {
  ResetIdle();
  if (ThirdPersonProgressBar* bar = ArmorBar.get()) bar->SetProgress(static_cast<float>(state));
}

void ThirdPersonView::CmdDisplayName(const std::optional<std::string>& name) {
  if (engine::Text* label = DisplayNameText.get()) label->text = name.value_or(std::string());
}

void ThirdPersonView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(HPBar);
  map.Remap(ArmorBar);
  map.Remap(DisplayNameText);
  map.Remap(AFKIndicator);
  map.Remap(_view);
}

// ---------------------------------------------------------------------------------------------

void ThirdPersonImpactsTranslator::SetImpactsPerPersone(IImpactsPerPersone* sink) {
  // The old subscription goes first, so a null sink simply disconnects the body.
  Unsubscribe();
  auto* damageable = GetComponent<Damageable>();
  if (damageable == nullptr || sink == nullptr) return;
  _damageable = damageable;
  // The handler holds the bare sink pointer: the sink has to outlive the subscription, or be
  // replaced through this method before it goes.
  _subscription = damageable->OnDamageRequest.Add([sink](const DamageImpact& impact) { sink->SetDamage(impact); });
  _subscribed = true;
}

void ThirdPersonImpactsTranslator::Unsubscribe() {
  if (Damageable* damageable = _damageable.get(); damageable != nullptr && _subscribed) {
    damageable->OnDamageRequest.Remove(_subscription);
  }
  _damageable = nullptr;
  _subscribed = false;
}

void ThirdPersonImpactsTranslator::OnDestroy() { Unsubscribe(); }
