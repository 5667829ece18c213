#pragma once
// Makes an enemy of the older kinds look alive on every peer that shows it: moves and turns the
// unit smoothly after the pose the server's AI writes into the networked UnitState, and feeds
// the animator's parameters ("big", "velocity", "crawl", "jump", trigger "attack", playback
// speed) from the same state, writing each only when it changed. Sits on the model object (the
// one with the animator) below the unit.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "units/ZombieMetaType.h"

namespace engine {
class Animator;
class Transform;
}  // namespace engine

class AbstractHitPoints;
class RagdollZombie;
class Unit;
class UnitState;

class ZombieAnimator : public engine::Component {
 public:
  static constexpr float kVelocityStep = 0.25f;  // smaller changes of "velocity" are not written

  ZombieAnimator() = default;
  // A clone keeps the settings, not what the original found or wrote.
  ZombieAnimator(const ZombieAnimator& other);

  bool CanRandomMirrorAtack = false;
  float MinAnimationSpeed = 0.8f;
  float MaxAnimationSpeed = 1.3f;

  // The attack animation (also shown for a scream).
  void Attack();
  void Scream();

  bool mirrorAttack() const { return _mirrorAttack; }
  engine::Transform* moveTransform() const { return _moveTransform.get(); }

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  ZombieMetaType CurrentMetaType();
  void FollowWithAnimation(UnitState& state, float dt);
  void FollowWithoutAnimation(UnitState& state, float dt);

  engine::Ref<engine::Animator> _anim;
  engine::Ref<RagdollZombie> _ragdollZombie;
  float tempAnimationSpeed = 0.f;
  bool _mirrorAttack = false;
  engine::Ref<engine::Transform> _moveTransform;
  engine::Ref<UnitState> _state;
  engine::Ref<Unit> _unit;
  engine::Ref<AbstractHitPoints> _hitpoints;
  float _velocity = 0.f;
  bool _teleport = false;
  ZombieMetaType _zombieType{};
  bool _crawl = false;
  bool _jump = false;
  float _animatorSpeed = 0.f;
  std::string _missingTypeName;  // a unit-type name the registry lacks, looked up once
  int _deadHandler = 0;
  int _respawnHandler = 0;
};
