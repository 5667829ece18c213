/*
 * Measures the distance to the local player in each update, and from that one result pushes and
 * slows the player and picks a ram or a swing. A swing is split in time: Update starts the
 * animation, and the damage is worked out later, when the animation event calls ZombieHit and
 * range and facing are tested afresh. Death and respawn switch the component off and on through
 * handlers that Start adds and OnDestroy removes. The slow is an entry in the player's effects
 * list, so whatever ends the contact has to take it out again.
 */
#include "zombies/LocalPlayerAtacker.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "player/LocalPlayer.h"
#include "units/Unit.h"
#include "units/UnitType.h"
#include "units/ZombieMetaType.h"
#include "zombies/UnitState.h"
#include "zombies/ZombieAnimator.h"

namespace {

constexpr float kTouchFactor = 1.1f;  // a body of scale 1 touches within 1.1 units
constexpr float kPushSpeed = 20.f;
constexpr float kIgnoredHeight = 5.f;  // a smaller height difference does not count in a swing
constexpr float kSwingReach = 3.f;
constexpr float kBigSwingReach = 7.f;
constexpr float kSwingDamage = 10.f;
constexpr float kBigSwingDamage = 49.f;

}  // namespace

// The component references, timers and handler ids start at their defaults, and Start looks up and
// subscribes again for the clone.
LocalPlayerAtacker::LocalPlayerAtacker(const LocalPlayerAtacker& other)
    : engine::Component(other),
      engine::AnimationEventReceiver(other),
      MaxCooldownAttack(other.MaxCooldownAttack),
      MinCooldownAttack(other.MinCooldownAttack) {}

const engine::AnimationEventTable& LocalPlayerAtacker::animationEvents() const {
  // Built on the first call and shared by all instances, so it holds member functions and no
  // object. The strings must equal the event names in the animation.
  static const auto table = engine::AnimationEventTable()
                                .Add("ZombieHit", &LocalPlayerAtacker::ZombieHit)
                                .Add("ChangeNextAtackTime", &LocalPlayerAtacker::ChangeNextAtackTime);
  return table;
}

void LocalPlayerAtacker::Start() {
  _unit = GetComponentInParent<Unit>();
  _hitpoints = GetComponentInParent<AbstractHitPoints>();
  _state = GetComponentInParent<UnitState>();
  _animator = GetComponent<ZombieAnimator>();
  if (AbstractHitPoints* hp = _hitpoints.get()) {
    // The handlers hold a Ref instead of a raw pointer, so a call that comes after this component
    // is gone does nothing.
    engine::Ref<LocalPlayerAtacker> self(this);
    _deadHandler = hp->OnDead.Add([self](const DamageImpact&) {
      if (LocalPlayerAtacker* a = self.get()) a->SetEnabled(false);
    });
    _respawnHandler = hp->OnRespawn.Add([self] {
      if (LocalPlayerAtacker* a = self.get()) a->SetEnabled(true);
    });
  }
}

void LocalPlayerAtacker::OnDestroy() {
  if (AbstractHitPoints* hp = _hitpoints.get()) {
    hp->OnDead.Remove(_deadHandler);
    hp->OnRespawn.Remove(_respawnHandler);
  }
}

bool LocalPlayerAtacker::HasOption(std::uint64_t option) {
  Unit* unit = _unit.get();
  if (unit == nullptr || unit->unitTypeName().empty()) return false;
  // A name the registry lacks is logged once, not every frame.
  if (unit->unitTypeName() == _missingTypeName) return false;
  // The remembered name blocks further lookups until the unit's type name changes; a new name is
  // looked up again.
  UnitType* type = unit->GetUnitType();
  if (type == nullptr) {
    _missingTypeName = unit->unitTypeName();
    return false;
  }
  return ZombieTypeHelper::IsInclude(type->MetaType(), option);
}

void LocalPlayerAtacker::Update() {
  LocalPlayer* player = LocalPlayer::Instanse();
  if (player == nullptr) return;

  const engine::Vector3 d = player->transform()->position() - transform()->position();
  const engine::Vector3 scale = transform()->localScale();
  // Compares squares to avoid a root. The x and z scales each stand for one factor: at scale 2 by
  // 2 the limit is 2.2 * 2.2 = 4.84, a distance of 2.2 units.
  const bool touching = glm::dot(d, d) < (kTouchFactor * scale.x) * (kTouchFactor * scale.z);

  if (touching) {
    if (engine::CharacterController* controller = player->CharacterController()) {
      // The offset is not normalised, so the push grows with distance: 20 at 1 unit apart, 10 at
      // half a unit. Height is dropped to keep the push level.
      controller->SimpleMove(engine::Vector3(d.x, 0.f, d.z) * kPushSpeed);
    }
  }
  // Must run before the return below, since the slow can run out only in updates without contact.
  UpdateSlow(*player, touching);
  if (!touching) return;

  UnitState* state = _state.get();
  // A fast rammer takes this branch even while its ram is cooling down, so it does not swing in
  // that update. Speed is tested first to spare the option lookup.
  if (state != nullptr && state->Velocity() > kRamVelocity &&
      HasOption(static_cast<std::uint64_t>(ZombieTypeOptions::RamAttack))) {
    TryRam(*player);
  } else {
    TrySwing(d);
  }
}

void LocalPlayerAtacker::UpdateSlow(LocalPlayer& player, bool touching) {
  const float now = engine::Time::time();
  const bool slowed = touching || now < slowOffTime;
  // Acting only on a change keeps a single entry per enemy in the list, however many updates the
  // contact lasts.
  if (slowed == _oldSlowState) return;
  _oldSlowState = slowed;
  UnitEffectsController* effects = player.EffectsController();
  if (slowed) {
    // Set once, when the slow begins. Contact at 10.0 gives 10.5: leaving at 10.2 keeps the slow
    // until 10.5, while leaving at 12.0 ends it in that update.
    slowOffTime = now + kSlowAfterContact;
    if (effects != nullptr) effects->SlowEffectObjects.push_front(engine::Ref<engine::Object>(this));
  } else if (effects != nullptr) {
    std::erase(effects->SlowEffectObjects, engine::Ref<engine::Object>(this));
  }
}

void LocalPlayerAtacker::StopSlowing() {
  // A contact that ended with the enemy leaves no slow behind for its next life.
  slowOffTime = 0.f;
  if (!_oldSlowState) return;
  _oldSlowState = false;
  LocalPlayer* player = LocalPlayer::Instanse();
  if (player == nullptr) return;
  if (UnitEffectsController* effects = player->EffectsController()) {
    std::erase(effects->SlowEffectObjects, engine::Ref<engine::Object>(this));
  }
}

void LocalPlayerAtacker::OnDisable() { StopSlowing(); }

void LocalPlayerAtacker::TrySwing(const engine::Vector3& offset) {
  const float now = engine::Time::time();
  if (now <= _nextAtackTime) return;
  // Reserved at once so the next update does not start a second swing; the animation's events may
  // move the time again.
  _nextAtackTime = now + engine::Random::Range(MinCooldownAttack, MaxCooldownAttack);
  // Straight up or down has no heading to turn to.
  if (UnitState* state = _state.get();
      state != nullptr && glm::length(glm::cross(offset, engine::math::Up())) > 1e-4f) {
    // A zero offset also fails the cross product test above, so normalize gets a usable vector
    // here.
    state->SetAgentRotation(glm::quatLookAtLH(glm::normalize(offset), engine::math::Up()));
  }
  if (ZombieAnimator* animator = _animator.get()) animator->Attack();
}

void LocalPlayerAtacker::ChangeNextAtackTime() {
  // Replaces the pending time rather than adding to it: with the default settings the next swing
  // comes 0.5 to 2 seconds from now.
  _nextAtackTime = engine::Time::time() + engine::Random::Range(MinCooldownAttack, MaxCooldownAttack);
}

void LocalPlayerAtacker::ZombieHit() {
  ChangeNextAtackTime();
  LocalPlayer* player = LocalPlayer::Instanse();
  AbstractHitPoints* hp = player != nullptr ? player->HitPoints() : nullptr;
  if (hp == nullptr) return;

  const bool big = HasOption(static_cast<std::uint64_t>(ZombieTypeOptions::Big));
  const engine::Vector3 playerPosition = player->transform()->position();
  engine::Vector3 p = transform()->InverseTransformPoint(playerPosition);
  // With a local offset of (0, 4, 2) the height is dropped and the distance is 2, within reach 3.
  // At (0, 6, 2) the height counts: 40 is beyond 9 for a normal swing but within 49 for a big one.
  if (std::abs(p.y) < kIgnoredHeight) p.y = 0.f;
  const float reach = big ? kBigSwingReach : kSwingReach;
  if (glm::dot(p, p) >= reach * reach) return;
  // The swing covers the half space in front of the enemy.
  if (engine::math::Angle(engine::math::Forward(), p) >= 90.f) return;

  DamageImpact impact;
  impact.DamageValue = big ? kBigSwingDamage : kSwingDamage;
  impact.DamageForce = playerPosition - transform()->position();
  hp->SetDamage(impact);
}

bool LocalPlayerAtacker::TryRam(LocalPlayer& player) {
  const float now = engine::Time::time();
  // Despite its name, the field holds the time from which the next ram is allowed.
  if (now < _lastRammingTime) return false;
  const engine::Vector3 playerPosition = player.transform()->position();
  const engine::Vector3 p = transform()->InverseTransformPoint(playerPosition);
  // Height is ignored for the heading, which may be up to 45 degrees off to either side.
  if (engine::math::Angle(engine::math::Forward(), engine::Vector3(p.x, 0.f, p.z)) >= 45.f) return false;
  _lastRammingTime = now + kRamCooldown;

  AbstractHitPoints* hp = player.HitPoints();
  if (hp == nullptr) return true;
  DamageImpact impact;
  // The damage is the speed itself: 12 units of velocity take 12 points. Update lets a ram through
  // only above kRamVelocity.
  impact.DamageValue = _state ? _state->Velocity() : 0.f;
  impact.DamageForce = engine::math::Normalized(playerPosition - transform()->position()) + engine::math::Up();
  hp->SetDamage(impact);
  return true;
}
