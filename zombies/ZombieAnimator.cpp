/*
 * Each frame the pose in UnitState is chased in small steps, either together with the animator's
 * parameters or, with Performance::ZombieMoveAnimation off, as plain movement of the model. Awake
 * finds the components and subscribes to the hit points, whose death event switches driver and
 * animator off and whose respawn event switches them on again. Respawn also sets _teleport, which
 * the next animated step uses up to jump to the new place.
 */
#include "zombies/ZombieAnimator.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/anim/Animator.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "seams/Performance.h"
#include "units/AbstractHitPoints.h"
#include "units/Unit.h"
#include "units/UnitType.h"
#include "zombies/RagdollZombie.h"
#include "zombies/UnitState.h"

namespace {

constexpr float kTurnRate = 3.f;
constexpr float kCatchUpRate = 3.f;
constexpr float kCloseEnough = 0.0001f;  // squared: within 0.01 of the networked position
constexpr float kPlainMoveRate = 5.f;
constexpr float kPlainTurnRate = 12.f;

// The pose's rotation before the server first wrote it is all zero: nothing to turn to.
bool Written(const engine::Quaternion& q) { return q.w != 0.f || q.x != 0.f || q.y != 0.f || q.z != 0.f; }

// Covers the fraction t of the remaining turn, so callers passing rate * dt slow down near the
// goal; the clamp stops a long frame from overshooting. Callers check Written first, since an
// all-zero target has no direction.
engine::Quaternion TurnTowards(const engine::Quaternion& from, const engine::Quaternion& to, float t) {
  return glm::normalize(glm::slerp(from, glm::normalize(to), std::clamp(t, 0.f, 1.f)));
}

engine::Vector3 LerpTowards(const engine::Vector3& from, const engine::Vector3& to, float t) {
  return from + (to - from) * std::clamp(t, 0.f, 1.f);
}

engine::Vector3 MoveTowards(const engine::Vector3& from, const engine::Vector3& to, float maxStep) {
  const engine::Vector3 offset = to - from;
  const float distance = glm::length(offset);
  // A step that reaches the target lands exactly on it, and the zero test keeps the division below
  // from a zero length even when maxStep is negative.
  if (distance <= maxStep || distance == 0.f) return to;
  return from + offset / distance * std::max(maxStep, 0.f);
}

}  // namespace

ZombieAnimator::ZombieAnimator(const ZombieAnimator& other)
    : engine::Component(other),
      CanRandomMirrorAtack(other.CanRandomMirrorAtack),
      MinAnimationSpeed(other.MinAnimationSpeed),
      MaxAnimationSpeed(other.MaxAnimationSpeed) {}

void ZombieAnimator::Awake() {
  _anim = GetComponent<engine::Animator>();
  _state = GetComponentInParent<UnitState>();
  _unit = GetComponentInParent<Unit>();
  _hitpoints = GetComponentInParent<AbstractHitPoints>();
  if (!_state) engine::Debug::LogWarning("Enemy animator driver has no unit state above it: the body stays put", this);
  if (AbstractHitPoints* hp = _hitpoints.get()) {
    // The handlers hold a Ref, so an event after the driver is gone finds null. They stay
    // subscribed while the driver is disabled, because respawn has to reach it then.
    engine::Ref<ZombieAnimator> self(this);
    _deadHandler = hp->OnDead.Add([self](const DamageImpact&) {
      ZombieAnimator* driver = self.get();
      if (driver == nullptr) return;
      if (engine::Animator* anim = driver->_anim.get()) anim->SetEnabled(false);
      driver->SetEnabled(false);
    });
    _respawnHandler = hp->OnRespawn.Add([self] {
      ZombieAnimator* driver = self.get();
      if (driver == nullptr) return;
      driver->_teleport = true;
      if (engine::Animator* anim = driver->_anim.get()) anim->SetEnabled(true);
      driver->SetEnabled(true);
    });
  }
}

void ZombieAnimator::OnDestroy() {
  if (AbstractHitPoints* hp = _hitpoints.get()) {
    hp->OnDead.Remove(_deadHandler);
    hp->OnRespawn.Remove(_respawnHandler);
  }
}

void ZombieAnimator::OnEnable() {
  _mirrorAttack = CanRandomMirrorAtack && engine::Random::Range(0, 2) == 1;
  // The parent is moved so that the unit carries the model along; a model without a parent moves
  // itself.
  engine::Transform* parent = transform()->parent();
  _moveTransform = parent != nullptr ? parent : transform();
}

void ZombieAnimator::Attack() {
  if (engine::Animator* anim = _anim.get()) anim->SetTrigger("attack");
}

void ZombieAnimator::Scream() { Attack(); }

ZombieMetaType ZombieAnimator::CurrentMetaType() {
  Unit* unit = _unit.get();
  if (unit == nullptr || unit->unitTypeName().empty()) return ZombieMetaType{};
  // A name the registry lacks is logged once, not every frame.
  if (unit->unitTypeName() == _missingTypeName) return ZombieMetaType{};
  UnitType* type = unit->GetUnitType();
  if (type == nullptr) {
    // Only the last failed name is kept, so a unit given another name is looked up again.
    _missingTypeName = unit->unitTypeName();
    return ZombieMetaType{};
  }
  return type->MetaType();
}

void ZombieAnimator::Update() {
  // A dead body is left where it is, even if the driver is enabled.
  if (AbstractHitPoints* hp = _hitpoints.get(); hp != nullptr && !hp->IsAlive()) return;
  UnitState* state = _state.get();
  if (state == nullptr) return;
  const float dt = engine::Time::deltaTime();
  if (Performance::ZombieMoveAnimation) {
    FollowWithAnimation(*state, dt);
  } else {
    FollowWithoutAnimation(*state, dt);
  }
}

void ZombieAnimator::FollowWithAnimation(UnitState& state, float dt) {
  engine::Animator* anim = _anim.get();
  const ZombieMetaType type = CurrentMetaType();
  if (type != _zombieType) {
    _zombieType = type;
    if (anim != nullptr) anim->SetBool("big", ZombieTypeHelper::IsInclude(type, ZombieTypeOptions::Big));
  }

  engine::Transform* mover = _moveTransform.get();
  if (mover == nullptr) mover = transform();
  if (Written(state.AgentRotation())) {
    mover->SetRotation(TurnTowards(mover->rotation(), state.AgentRotation(), kTurnRate * dt));
  }
  const engine::Vector3 target = state.AgentPosition();
  // First a step at the server's speed, then a share of what is left. With velocity 2, dt 0.1 and
  // the target 1 away: 0.2 is walked, 0.8 remains, 0.3 of that adds 0.24, so the body ends 0.44
  // along. After a respawn the gap is zero at once.
  engine::Vector3 position = _teleport ? target : MoveTowards(mover->position(), target, state.Velocity() * dt);
  _teleport = false;
  const engine::Vector3 gap = target - position;
  if (glm::dot(gap, gap) > kCloseEnough) position = LerpTowards(position, target, kCatchUpRate * dt);
  mover->SetPosition(position);

  const bool big = ZombieTypeHelper::IsInclude(_zombieType, ZombieTypeOptions::Big);
  if (std::abs(state.Velocity() - _velocity) > kVelocityStep) {
    _velocity = big ? state.Velocity() * 0.5f : state.Velocity();
    if (anim != nullptr) anim->SetFloat("velocity", _velocity);
  }
  if (state.Crawl() != _crawl) {
    _crawl = state.Crawl();
    if (anim != nullptr) anim->SetBool("crawl", _crawl);
  }
  if (state.Jump() != _jump) {
    _jump = state.Jump();
    if (anim != nullptr) anim->SetBool("jump", _jump);
  }
  if (state.AnimatorSpeed() != _animatorSpeed) {
    _animatorSpeed = state.AnimatorSpeed();
    if (anim != nullptr) anim->SetSpeed(_animatorSpeed);
  }
}

void ZombieAnimator::FollowWithoutAnimation(UnitState& state, float dt) {
  engine::Transform* model = transform();
  // Closes a share of the distance each frame: at dt 0.02 a tenth, and from dt 0.2 on all of it,
  // by the clamp.
  model->SetPosition(LerpTowards(model->position(), state.AgentPosition(), kPlainMoveRate * dt));
  if (Written(state.AgentRotation())) {
    model->SetRotation(TurnTowards(model->rotation(), state.AgentRotation(), kPlainTurnRate * dt));
  }
}
