/*
 * Carries a unit's state from the server to its clients through one block of synchronised fields,
 * _sync. On the server the setters and the per-frame pass write into it and mark dirty bits; on a
 * remote client OnDeserialize fills it and the same pass pushes the values into the hit points,
 * the AI, the movement skills and the animation. Init has to run first: it fixes the role, routes
 * damage requests for that role, and until then Update does nothing. One-off events travel beside
 * the fields as remote calls that raise local events.
 */
#include "units/framework/UnitState.h"

#include "platform/anim/Animator.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkIdentity.h"
#include "units/Damageable.h"
#include "units/IImpactSender.h"
#include "units/framework/Move.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAnimationController.h"

namespace UniUnit {

namespace {

// Seconds until the next move or jump variety value.
float NextVarietyTime() { return engine::Random::Range(2.f, 5.f); }
// 1 to 3 inclusive.
int NextVariety() { return engine::Random::Range(1, 4); }

// A result that is not null also proves that the animation controller is not null; the sync
// methods below rely on this when they use the controller after testing only the animator.
engine::Animator* EnabledAnimator(UnitAnimationController* animation) {
  engine::Animator* animator = animation != nullptr ? animation->mainAnimator.get() : nullptr;
  return animator != nullptr && animator->enabled() ? animator : nullptr;
}

}  // namespace

UnitState::UnitState() = default;

// A clone keeps the values, not the listeners or the cached parts.
UnitState::UnitState(const UnitState& other)
    : engine::NetworkBehaviour(other),
      _sync(other._sync),
      _active(other._sync.active),
      _moveTypeTime(other._moveTypeTime),
      _jumpTypeTime(other._jumpTypeTime) {}

// SetSynced is given its bits by hand, so they must match the positions in this table: health is
// the sixteenth entry, hence 1 << 15 = 0x8000. A field inserted earlier in the table shifts every
// bit after it.
void UnitState::DescribeSyncVars(engine::SyncVars& vars) { vars.Add(_sync, kSyncTable); }

void UnitState::OnDeserialize(engine::NetworkReader& reader, bool initialState) {
  ReadSyncVars(reader, initialState, true);
  // Update tests _active, not the synchronised flag, so a state read has to refresh the copy or a
  // parked unit would keep running.
  _active = _sync.active;
}

void UnitState::SetActive(bool value) {
  SetSyncVar(_sync.active, value);
  _active = _sync.active;
}
void UnitState::SetActivatePosition(engine::Vector3 value) { SetSyncVar(_sync.activatePosition, value); }
void UnitState::SetActivateRotation(engine::Quaternion value) { SetSyncVar(_sync.activateRotation, value); }
void UnitState::SetAwakened(bool value) { SetSyncVar(_sync.awakened, value); }
// An empty name is no name: it travels as none, so every peer agrees that it is missing.
void UnitState::SetUnitName(std::string value) {
  // synchronized() tests whether a name is present, so storing an empty one as none keeps
  // IESyncCheck waiting.
  SetSyncVar(_sync.unitName, value.empty() ? std::nullopt : std::optional<std::string>(std::move(value)));
}
void UnitState::SetUnitIcon(std::string value) {
  SetSyncVar(_sync.unitIcon, value.empty() ? std::nullopt : std::optional<std::string>(std::move(value)));
}
void UnitState::SetAIState(AIState value) { SetSyncVar(_sync.aiState, value); }
void UnitState::SetActiveMoveSkill(std::string value) { SetSyncVar(_sync.activeMoveSkill, std::move(value)); }
void UnitState::SetAgentPosition(engine::Vector3 value) { SetSyncVar(_sync.agentPosition, value); }
void UnitState::SetTargetPosition(engine::Vector3 value) { SetSyncVar(_sync.targetPosition, value); }
void UnitState::SetMoveOffsetDirection(engine::Vector3 value) { SetSyncVar(_sync.moveOffsetDirection, value); }
void UnitState::SetAim(bool value) { SetSyncVar(_sync.aim, value); }
void UnitState::SetJump(bool value) { SetSyncVar(_sync.jump, value); }

void UnitState::SendAttack(const std::string& skillName) { SendRpc(kRpcAttack, skillName); }
void UnitState::SendDefend(const std::string& skillName) { SendRpc(kRpcDefend, skillName); }
// The layer sends remote calls only from the server (and logs the attempt elsewhere).
void UnitState::SendDie(const DamageImpact& impact) { SendRpc(kRpcDie, impact); }

void UnitState::RpcAttack(std::string skillName) { onAttack.Invoke(skillName); }
void UnitState::RpcDefend(std::string skillName) { onDefend.Invoke(skillName); }
void UnitState::RpcDie(DamageImpact impact) { onDie.Invoke(impact); }

// A lookup that finds nothing is not remembered, so it is tried again at the next call.
Unit* UnitState::unit() {
  if (!_unit) _unit = GetComponent<Unit>();
  return _unit.get();
}

bool UnitState::ServerSide() const { return isServer() || !isClient(); }

void UnitState::Start() { StartRoutine(IESyncCheck()); }

// Looks once a frame for the unit name; a name already present when the routine first runs passes
// without a wait.
engine::Routine UnitState::IESyncCheck() {
  while (!synchronized()) co_await engine::NextFrame{};
  onSynchronized.Invoke();
  co_await engine::NextFrame{};
}

void UnitState::Init() {
  // A second pass would add the damage handlers again, and one hit would then be dealt twice.
  if (_initialized) {
    engine::Debug::LogWarning("UnitState of " + gameObject()->name() + " is already initialised", this);
    return;
  }
  _hp = GetComponent<AbstractHitPoints>();
  auto* damageable = GetComponent<Damageable>();
  AbstractHitPoints* hp = _hp.get();
  if (hp == nullptr) {
    engine::Debug::LogWarning("UnitState: no hit points on " + gameObject()->name() + ", damage goes nowhere", this);
  }
  // The handlers are kept by other components, so they hold this handle and test it at each call
  // instead of relying on a bare this.
  engine::Ref<UnitState> self(this);

  if (ServerSide()) {
    if (hp != nullptr) {
      // Publishes the values held now; the OnHPChanged handler added below reports only later
      // changes.
      MirrorHitPoints(hp->HP);
      if (damageable != nullptr) {
        if (isClient()) {
          // A host: through its own player's damage step, so the hit is credited.
          damageable->OnDamageRequest.Add([self](const DamageImpact& impact) {
            UnitState* state = self.get();
            if (state == nullptr) return;
            if (IImpactSender* sender = IImpactSender::Local())
              sender->CalcDamageInServer(state->netIdentity(), impact);
          });
        } else {
          // A dedicated server applies its own hits without crediting anyone.
          engine::Ref<AbstractHitPoints> hpRef(hp);
          damageable->OnDamageRequest.Add([hpRef](const DamageImpact& impact) {
            if (AbstractHitPoints* target = hpRef.get()) target->SetDamage(impact);
          });
        }
      }
      hp->OnHPChanged.Add([self](AbstractHitPoints::HitPoints values) {
        if (UnitState* state = self.get()) state->MirrorHitPoints(values);
      });
    }
  } else {
    // A client never changes the hit points itself: the hit goes to the server.
    if (damageable != nullptr) {
      damageable->OnDamageRequest.Add([self](const DamageImpact& impact) {
        UnitState* state = self.get();
        if (state == nullptr) return;
        if (IImpactSender* sender = IImpactSender::Local())
          sender->SendImpactMessageFromClientToServer(state->netIdentity(), impact);
      });
    }
    // Joined dead: the initial state says so, and no death message will come.
    if (_sync.health <= 0 && hp != nullptr) {
      DamageImpact empty;
      empty.DamageArmorK = 0.f;  // all fields zero, no attacker
      hp->Kill(empty);
    }
  }
  // Update uses this stored role, while the handlers above were chosen by the same test; a role
  // that changes after Init is not followed.
  _server = ServerSide();
  _initialized = true;
}

void UnitState::MirrorHitPoints(AbstractHitPoints::HitPoints hp) {
  // An unchanged value marks no bit, so calling this both from the event and in every frame sends
  // nothing extra.
  SetSynced(_sync.health, hp.Health, kHealthBit);
  SetSynced(_sync.armor, hp.Armor, kArmorBit);
}

void UnitState::Update() {
  // Before Init neither the role nor the hit points are known, and a client would pass for a
  // server or the reverse.
  if (!_initialized) return;
  const bool server = _server;
  if (AbstractHitPoints* hp = _hp.get()) {
    if (server) {
      // The server's hit points are the truth: a change they did not announce is published,
      // never overwritten with the older percentages.
      MirrorHitPoints(hp->HP);
    } else if (hp->HP.Health != _sync.health || hp->HP.Armor != _sync.armor) {
      // Both values are set before listeners hear of them, so none sees new health with old
      // armour. With 70 received and 100 held, listeners are told once; in the next frame the
      // values match and nothing is raised.
      hp->HP.Health = _sync.health;
      hp->HP.Armor = _sync.armor;
      hp->OnHPChanged.Invoke(hp->HP);
    }
  }
  Unit* owner = unit();
  UnitAI* ai = owner != nullptr ? owner->unitAI() : nullptr;
  // A parked unit has nothing to show: it costs no synchronisation and, since its variety
  // values stay put, nothing on the wire.
  if (_active && ai != nullptr && ai->isInitialized()) Synchronize(*owner, *ai, server);
}

void UnitState::Synchronize(Unit& owner, UnitAI& ai, bool server) {
  const std::vector<engine::Ref<Move>>& moves = ai.moveSkills();

  SyncAgent(owner, moves, server);
  SyncTarget(ai, server);
  if (!server) {
    ai.SetAim(_sync.aim);
    for (const engine::Ref<Move>& move : moves) {
      // Each skill is told whether it is the named one, so a change of name switches the old skill
      // off and the new one on in one pass.
      if (Move* m = move.get()) m->SetActive(m->skillName == _sync.activeMoveSkill);
    }
  }
  UnitAnimationController* animation = owner.animationController();
  engine::Animator* animator = EnabledAnimator(animation);
  SyncMoveType(animation, animator, server);
  SyncJumpType(animation, animator, server);
  SyncJump(moves, animator);
}

void UnitState::SyncJump(const std::vector<engine::Ref<Move>>& moves, engine::Animator* animator) {
  // A disabled or missing animator drops the skills' write: it is made again every frame then.
  const std::uint64_t epoch = animator != nullptr ? animator->parameterEpoch() : 0;
  // All four conditions must hold to skip the work. If the list grows from 2 skills to 3, the
  // count differs and the current flag is handed to all three, the new one included.
  if (epoch != 0 && epoch == _jumpEpoch && _sync.jump == _jumpHanded && moves.size() == _jumpMoveCount) return;
  for (const engine::Ref<Move>& move : moves) {
    if (Move* m = move.get()) m->SetJump(_sync.jump);
  }
  _jumpHanded = _sync.jump;
  // Without an enabled animator this stores 0, so the flag is handed on again in the first frame
  // that has one.
  _jumpEpoch = epoch;
  _jumpMoveCount = static_cast<std::uint32_t>(moves.size());
}

void UnitState::SyncAgent(Unit& owner, const std::vector<engine::Ref<Move>>& moves, bool server) {
  if (server) {
    engine::NavMeshAgent* agent = owner.agent.get();
    // Without an agent the last published pose stays as it is.
    if (agent == nullptr) return;
    const engine::Transform* at = agent->transform();
    SetSynced(_sync.agentPosition, at->position(), kAgentPositionBit);
    SetSynced(_sync.agentRotation, at->rotation(), kAgentRotationBit);
    SetSynced(_sync.agentVelocity, agent->velocity(), kAgentVelocityBit);
    return;
  }
  // Every skill gets the pose, not just the active one, so a skill switched on later already holds
  // current values.
  for (const engine::Ref<Move>& move : moves) {
    if (Move* m = move.get()) {
      m->SetAgentPosition(_sync.agentPosition);
      m->SetAgentRotation(_sync.agentRotation);
      m->SetAgentVelocity(_sync.agentVelocity);
    }
  }
}

void UnitState::SyncTarget(UnitAI& ai, bool server) {
  if (server) {
    // Has to come before the read of targetPos: clients get the position as this call leaves it.
    ai.SetTarget(ai.targetEnemy());
    SetSynced(_sync.targetPosition, ai.targetPos, kTargetPositionBit);
  } else {
    ai.targetPos = _sync.targetPosition;
  }
}

void UnitState::SyncMoveType(UnitAnimationController* animation, engine::Animator* animator, bool server) {
  if (server) {
    _moveTypeTime -= engine::Time::deltaTime();
    // The timer starts at 0, so the first server frame with time passed draws a value; after that
    // one is drawn every 2 to 5 seconds. Drawing the same number again marks no bit.
    if (_moveTypeTime < 0.f) {
      SetSynced(_sync.moveType, static_cast<float>(NextVariety()), kMoveTypeBit);
      _moveTypeTime = NextVarietyTime();
    }
  }
  if (animator != nullptr) animation->_moveType = _sync.moveType;
}

void UnitState::SyncJumpType(UnitAnimationController* animation, engine::Animator* animator, bool server) {
  if (server) {
    _jumpTypeTime -= engine::Time::deltaTime();
    if (_jumpTypeTime < 0.f) {
      // A unit that may not fall, or has no animation controller, gets type 1; others get 1, 2 or
      // 3.
      int jumpType = animation != nullptr && animation->mayFall() ? NextVariety() : 1;
      SetSynced(_sync.jumpType, jumpType, kJumpTypeBit);
      _jumpTypeTime = NextVarietyTime();
    }
  }
  // The timer above runs without an animator too, so a server that animates nothing still sends
  // clients new values.
  if (animator == nullptr) return;
  const std::uint64_t epoch = animator->parameterEpoch();
  // The value alone is not enough: after a parameter reset the animator has lost it, and the moved
  // epoch causes the same number to be written again.
  if (epoch == _jumpTypeEpoch && _sync.jumpType == _jumpTypeHanded) return;
  animation->SetJumpType(_sync.jumpType);
  _jumpTypeHanded = _sync.jumpType;
  _jumpTypeEpoch = epoch;
}

// Covers the references this class caches; a further cached one needs its own line here.
void UnitState::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_hp);
  map.Remap(_unit);
}

}  // namespace UniUnit
