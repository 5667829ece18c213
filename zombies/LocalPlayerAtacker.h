#pragma once
// Melee of an enemy on the local player, dealt on the player's own client. While the enemy
// touches the player it pushes and slows the player and swings (the attack animation lands
// through the "ZombieHit" event) or, when it rams and moves fast, rams. The damage goes straight
// into the local player's hit points; the server's AI only moves the enemies.

#include <cstdint>
#include <string>

#include "platform/anim/AnimationEvents.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

class AbstractHitPoints;
class LocalPlayer;
class Unit;
class UnitState;
class ZombieAnimator;

class LocalPlayerAtacker : public engine::Component, public engine::AnimationEventReceiver {
 public:
  static constexpr float kSlowAfterContact = 0.5f;  // from the start of a contact
  static constexpr float kRamVelocity = 8.f;        // faster than this a ramming enemy rams
  static constexpr float kRamCooldown = 3.f;

  LocalPlayerAtacker() = default;
  // A clone keeps the settings, not the state of the original's contact.
  LocalPlayerAtacker(const LocalPlayerAtacker& other);

  float MaxCooldownAttack = 2.f;
  float MinCooldownAttack = 0.5f;

  // The swing lands (an event of the attack animation).
  void ZombieHit();
  // Restarts the pause before the next swing (an event of the attack animation).
  void ChangeNextAtackTime();

  bool slowing() const { return _oldSlowState; }

  const engine::AnimationEventTable& animationEvents() const override;

  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void UpdateSlow(LocalPlayer& player, bool touching);
  void TrySwing(const engine::Vector3& offset);
  bool TryRam(LocalPlayer& player);
  bool HasOption(std::uint64_t option);
  void StopSlowing();

  bool _oldSlowState = false;
  float slowOffTime = 0.f;
  engine::Ref<UnitState> _state;
  engine::Ref<ZombieAnimator> _animator;
  float _lastRammingTime = 0.f;
  float _nextAtackTime = 0.f;
  engine::Ref<Unit> _unit;

  engine::Ref<AbstractHitPoints> _hitpoints;
  std::string _missingTypeName;  // a unit-type name the registry lacks, looked up once
  int _deadHandler = 0;
  int _respawnHandler = 0;
};
