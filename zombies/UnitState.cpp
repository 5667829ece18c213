#include "zombies/UnitState.h"

#include "foundations/Role.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "units/Damageable.h"
#include "units/IImpactSender.h"

UnitState::UnitState(const UnitState& other)
    : engine::NetworkBehaviour(other), _sync(other._sync), _shooting(other._shooting), _weaponID(other._weaponID) {}

void UnitState::Start() { StartRoutine(StartUp()); }

engine::Routine UnitState::StartUp() {
  co_await engine::NextFrame{};
  SetAgentRotation(transform()->rotation());
  SetAgentPosition(transform()->position());
  StartHitPointsSync();
}

void UnitState::StartHitPointsSync() {
  _hp = GetComponent<AbstractHitPoints>();
  auto* damageable = GetComponent<Damageable>();
  AbstractHitPoints* hp = _hp.get();

  // A state that is no client of a remote server decides for itself: the server, a host, and
  // an enemy that was never spawned on the network (local play, tools).
  const bool remoteClient = Role::IsClientOnly(netIdentity());
  if (!remoteClient) {
    if (hp == nullptr) {
      engine::Debug::LogWarning("UnitState: no hit points on " + gameObject()->name() + ", health stays as it is",
                                this);
      return;
    }
    SetSyncVar(_sync.health, hp->HP.Health);
    SetSyncVar(_sync.armor, hp->HP.Armor);
    engine::Ref<AbstractHitPoints> hpRef(hp);
    if (damageable != nullptr) {
      damageable->OnDamageRequest.Add([hpRef](const DamageImpact& impact) {
        if (AbstractHitPoints* target = hpRef.get()) target->SetDamage(impact);
      });
    }
    // The hit points may outlive this component (it can be removed alone).
    engine::Ref<UnitState> self(this);
    hp->OnHPChanged.Add([self](AbstractHitPoints::HitPoints h) {
      if (UnitState* state = self.get()) state->MirrorHitPoints(h);
    });
    // An enemy that is not on the network has nobody to tell.
    hp->OnDead.Add([self](const DamageImpact& impact) {
      UnitState* state = self.get();
      if (state != nullptr && state->isServer()) state->SendRpc(kRpcDead, impact);
    });
    hp->OnRespawn.Add([self] {
      UnitState* state = self.get();
      if (state != nullptr && state->isServer()) state->SendRpc(kRpcRespawn);
    });
    return;
  }

  if (damageable != nullptr) {
    engine::Ref<UnitState> self(this);
    damageable->OnDamageRequest.Add([self](const DamageImpact& impact) {
      UnitState* state = self.get();
      if (state == nullptr) return;
      if (IImpactSender* sender = IImpactSender::Local())
        sender->SendImpactMessageFromClientToServer(state->netIdentity(), impact);
    });
  }
  // Dead before this client joined: the initial state says so, no death message will come.
  if (_sync.health <= 0 && hp != nullptr) {
    DamageImpact empty;
    empty.DamageArmorK = 0.f;  // an all-zero record, as the server never sent one
    hp->Kill(empty);
  }
  // From here each state that arrives brings its percentages along; those that came before are
  // taken now.
  _receivesHitPoints = true;
  ApplyReceivedHitPoints();
}

void UnitState::MirrorHitPoints(AbstractHitPoints::HitPoints h) {
  SetSyncVar(_sync.health, h.Health);
  SetSyncVar(_sync.armor, h.Armor);
}

void UnitState::OnDeserialize(engine::NetworkReader& reader, bool initialState) {
  const int health = _sync.health;
  const int armor = _sync.armor;
  engine::NetworkBehaviour::OnDeserialize(reader, initialState);
  // Most states carry only the pose: the hit points are left alone unless the percentages moved.
  if (_receivesHitPoints && (_sync.health != health || _sync.armor != armor)) ApplyReceivedHitPoints();
}

void UnitState::ApplyReceivedHitPoints() {
  AbstractHitPoints* hp = _hp.get();
  if (hp == nullptr) return;
  if (hp->HP.Health == _sync.health && hp->HP.Armor == _sync.armor) return;
  hp->HP.Health = _sync.health;
  hp->HP.Armor = _sync.armor;
  hp->OnHPChanged.Invoke(hp->HP);
}

AbstractHitPoints* UnitState::HitPoints() {
  if (!_hp) _hp = GetComponent<AbstractHitPoints>();
  return _hp.get();
}

void UnitState::SetShooting(bool value) {
  _shooting = value;
  SendRpc(kRpcShooting, value);
}

void UnitState::Attack() { SendRpc(kRpcAttack); }
void UnitState::Scream() { SendRpc(kRpcScream); }
void UnitState::Exclamation() { SendRpc(kRpcExclamation); }

void UnitState::RpcDead(DamageImpact impact) {
  if (isServer()) return;  // a host's hit points died already
  if (AbstractHitPoints* hp = HitPoints()) hp->Kill(impact);
}

void UnitState::RpcRespawn() {
  if (isServer()) return;
  if (AbstractHitPoints* hp = HitPoints()) hp->Respawn();
}

void UnitState::RpcAttack() { OnAtack.Invoke(); }
void UnitState::RpcScream() { OnScream.Invoke(); }
void UnitState::RpcShooting(bool shooting) { _shooting = shooting; }
void UnitState::RpcExclamation() { OnExclamationStart.Invoke(); }

IPersonObserver* UnitState::GetPersonObserver() {
  engine::Debug::LogError("UnitState.GetPersonObserver is not implemented: an enemy has no person observer", this);
  return nullptr;
}

AbstractHitPoints* UnitState::GetHitpoints() {
  engine::Debug::LogError("UnitState.GetHitpoints is not implemented: an enemy lends out no hit points", this);
  return nullptr;
}
