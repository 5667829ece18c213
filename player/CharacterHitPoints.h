#pragma once
// The local player's hit points: a hit lowers health only (in points up to 100) and pushes the
// player back; a death is counted and, when the match rules allow it, a countdown respawns the
// player. Also the medkits in hand, as many as the premium status allows.

#include "foundations/PremiumStatus.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "platform/physics/CharacterController.h"
#include "units/AbstractHitPoints.h"
#include "units/DamageImpact.h"
#include "units/Damageable.h"

class CharacterHitPoints : public AbstractHitPoints {
 public:
  CharacterHitPoints() = default;
  // A clone keeps the medkits, not the pending push or the deaths of the original.
  CharacterHitPoints(const CharacterHitPoints& other) : AbstractHitPoints(other), Medkits(other.Medkits) {}

  // The player's premium status, as the player data store has it; no status without a store.
  static PremiumStatus PlayerStatus();

  // One hit (ignored while dead).
  void SetDamage(const DamageImpact& impact) override;
  // Health 100 (armour and medkits unchanged), then OnRespawn; nothing on a destroyed component.
  void Respawn() override;

  // Heals to 100 with one medkit; refused (with its sound) without one or at full health.
  void TryUseMedkits();
  // As many medkits as the status allows, published to the HUD.
  void RestoreMedkits();
  // 3 for Gold, 2 for Silver, else 1.
  static int MaxMedkits(PremiumStatus status);
  int MaxMedkits() const { return MaxMedkits(PlayerStatus()); }
  bool FullMedkits() const { return Medkits >= MaxMedkits(); }

  // The push still to be applied (halves every frame).
  engine::Vector3 force() const { return _force; }
  int deathIndex() const { return _deathIndex; }

  int Medkits = 1;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  // Static with a handle, so that a countdown outliving its component stops instead of
  // touching it.
  static engine::Task<void> RestoreMedkitsAfterLogin(engine::Ref<CharacterHitPoints> self);
  static engine::Task<void> DeathCountdown(engine::Ref<CharacterHitPoints> self);

  engine::Ref<Damageable> _damageable;
  engine::Ref<engine::CharacterController> _characterController;
  engine::Vector3 _force{0.f};
  int _deathIndex = 0;
  int _damageSubscription = 0;
  int _deadSubscription = 0;
};
