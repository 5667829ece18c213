#pragma once
// Another player's third-person body, as that player's person observer feeds it: it glides and
// turns towards the reported position and aim point, drives the weapon in hand, shows health and
// armour bars, the name and an idle marker, and goes limp (ragdoll) on death.
//
// Arrangement on the body: ThirdPersonView, PlayerView, the network-driven hit points, the
// ThirdPersonImpactsTranslator and the Damageable on the view's own object; a ThirdPersonRagdoll
// and the character models among its children; the ThirdPersonAnimator with the animator on a
// parent of every weapon.
//
// A weapon id outside PlayerView's list, or one whose entry is empty, means no weapon: the
// weapon-dependent calls (automatic fire, spin, attack, reload, aim) are skipped.

#include <optional>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/ui/Text.h"
#include "player/IImpactsPerPersone.h"
#include "player/IImpactsPerPersoneTranslator.h"
#include "player/IPersonView.h"
#include "player/PlayerView.h"
#include "player/ThirdPersonProgressBar.h"
#include "player/ThirdPersonWeaponController.h"
#include "units/Damageable.h"

class ThirdPersonView : public engine::Component, public IPersonView {
 public:
  // Seconds without activity after which the idle marker shows.
  static constexpr int kAFKSeconds = 20;
  static constexpr float kFollowSpeed = 5.f;
  // Aim points nearer than this (squared, horizontally) leave the facing as it is.
  static constexpr float kMinFacingSqr = 0.5f;

  ThirdPersonView() = default;
  ThirdPersonView(const ThirdPersonView& other);

  engine::Vector3 Distance{0.f};
  engine::Ref<ThirdPersonProgressBar> HPBar;
  engine::Ref<ThirdPersonProgressBar> ArmorBar;
  engine::Ref<engine::Text> DisplayNameText;
  engine::Ref<engine::GameObject> AFKIndicator;

  // The weapon in hand; null for no weapon.
  ThirdPersonWeaponController* Weapon() const;
  // Whole seconds since the last activity.
  int AFKTimer() const;
  bool dead() const { return _dead; }
  engine::Vector3 position() const { return _position; }
  engine::Vector3 target() const { return _target; }

  void UpdateAFK() { ResetIdle(); }

  void CmdWeaponChanged(int weaponIndex) override;
  void CmdAutoShooting(bool state) override;
  void CmdSpin(bool state) override;
  void CmdAtack() override;
  void CmdReload() override;
  void CmdSetPosition(engine::Vector3 position) override;
  void CmdSetTarget(engine::Vector3 target) override;
  void CmdSetCrouching(bool state) override;
  void CmdSetHealth(int state) override;
  void CmdSetArmor(int state) override;
  void CmdDisplayName(const std::optional<std::string>& name) override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void ResetIdle();

  engine::Vector3 _position{0.f};
  engine::Vector3 _target{0.f};
  engine::Ref<PlayerView> _view;
  int _oldHealth = 0;
  float _afkStartedTime = 0.f;
  bool _dead = false;
};

// Hands the hits on a third-person body to the player's damage sink (the avatar): every damage
// request of the body's Damageable goes to the sink's SetDamage.
class ThirdPersonImpactsTranslator : public engine::Component, public IImpactsPerPersoneTranslator {
 public:
  ThirdPersonImpactsTranslator() = default;
  // A copy is not subscribed; its owner hands it a sink of its own.
  ThirdPersonImpactsTranslator(const ThirdPersonImpactsTranslator& other) : engine::Component(other) {}

  // Without a Damageable on the object nothing happens. A later sink replaces the earlier one, so
  // a hit never reaches a sink twice.
  void SetImpactsPerPersone(IImpactsPerPersone* sink) override;

  void OnDestroy() override;

 private:
  void Unsubscribe();

  engine::Ref<Damageable> _damageable;
  int _subscription = 0;
  bool _subscribed = false;
};
