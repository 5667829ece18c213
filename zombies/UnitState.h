#pragma once
// The networked state of an enemy of the older kinds. The server alone decides: its AI writes
// the pose, speed, gait and aim into the synchronised values, and the hit points are mirrored
// into health and armour (as percentages). Clients only read them, and take the percentages into
// their copy of the hit points as each state arrives (not every frame: most frames bring none);
// one-shot happenings (death, respawn, a blow, a scream, rifle fire, the alert before a ram)
// arrive as remote calls.
//
// Wire form: the layer's default (initial state: every value in table order; updates: the
// packed dirty mask, then the dirty values in bit order). Bits: rotation 0x1, position 0x2,
// velocity 0x4, crawl 0x8, animator speed 0x10, jump 0x20, target 0x40, health 0x80,
// armour 0x100, display name 0x200.

#include <optional>
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/net/NetworkBehaviour.h"
#include "player/IPersonState.h"
#include "units/AbstractHitPoints.h"
#include "units/DamageImpact.h"

class Damageable;

class UnitState : public engine::NetworkBehaviour, public IPersonState {
 public:
  static constexpr std::uint32_t kAgentRotationBit = 0x1;
  static constexpr std::uint32_t kAgentPositionBit = 0x2;
  static constexpr std::uint32_t kVelocityBit = 0x4;
  static constexpr std::uint32_t kCrawlBit = 0x8;
  static constexpr std::uint32_t kAnimatorSpeedBit = 0x10;
  static constexpr std::uint32_t kJumpBit = 0x20;
  static constexpr std::uint32_t kTargetBit = 0x40;
  static constexpr std::uint32_t kHealthBit = 0x80;
  static constexpr std::uint32_t kArmorBit = 0x100;
  static constexpr std::uint32_t kDisplayNameBit = 0x200;

  UnitState() = default;
  // A clone keeps the values and the weapon id, not the listeners or the cached hit points.
  UnitState(const UnitState& other);

  // Written by the server's AI; on a client a write changes only the local copy.
  engine::Quaternion AgentRotation() const { return _sync.agentRotation; }
  void SetAgentRotation(const engine::Quaternion& value) { SetSyncVar(_sync.agentRotation, value); }
  engine::Vector3 AgentPosition() const { return _sync.agentPosition; }
  void SetAgentPosition(const engine::Vector3& value) { SetSyncVar(_sync.agentPosition, value); }
  float Velocity() const { return _sync.velocity; }
  void SetVelocity(float value) { SetSyncVar(_sync.velocity, value); }
  bool Crawl() const { return _sync.crawl; }
  void SetCrawl(bool value) { SetSyncVar(_sync.crawl, value); }
  float AnimatorSpeed() const { return _sync.animatorSpeed; }
  void SetAnimatorSpeed(float value) { SetSyncVar(_sync.animatorSpeed, value); }
  bool Jump() const { return _sync.jump; }
  void SetJump(bool value) { SetSyncVar(_sync.jump, value); }
  void SetTarget(const engine::Vector3& value) { SetSyncVar(_sync.target, value); }

  // Ranged fire: stored here, then sent to every client (the AI's rifle).
  void SetShooting(bool value);
  // The one-shot messages of the AI, sent to every client (run here too on a host).
  void Attack();
  void Scream();
  void Exclamation();

  // Set locally on each client by the soldiers' race; never synchronised.
  void SetWeaponID(int id) { _weaponID = id; }

  engine::Event<> OnAtack;
  engine::Event<> OnScream;
  engine::Event<> OnExclamationStart;

  // IPersonState.
  int WeaponID() const override { return _weaponID; }
  int AtackIndex() const override { return 0; }
  int ReloadIndex() const override { return 0; }
  bool SpinUp() const override { return false; }
  bool Shooting() const override { return _shooting; }
  bool Crouching() const override { return false; }
  engine::Vector3 Position() const override { return _sync.agentPosition; }
  engine::Vector3 Target() const override { return _sync.target; }
  engine::Vector3 LastTarget() const override { return _sync.target; }
  int Armor() const override { return _sync.armor; }
  int Health() const override { return _sync.health; }
  std::optional<std::string> DisplayName() const override { return _sync.displayName; }
  // An enemy has no observer and lends out no hit points: an error line and null.
  IPersonObserver* GetPersonObserver() override;
  AbstractHitPoints* GetHitpoints() override;

  void Start() override;
  void OnDeserialize(engine::NetworkReader& reader, bool initialState) override;

 protected:
  // In the table's (the wire's) order: the layer refuses a table that lists fields out of their
  // declaration order.
  struct SyncState {
    engine::Quaternion agentRotation{0.f, 0.f, 0.f, 0.f};  // "not yet written": all zero
    engine::Vector3 agentPosition{0.f};
    float velocity = 0.f;
    bool crawl = false;
    float animatorSpeed = 1.f;
    bool jump = false;
    engine::Vector3 target{0.f};
    int health = 100;  // percent
    int armor = 100;   // percent
    std::string displayName = "BOT";
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
      engine::Sync<&SyncState::agentRotation>(), engine::Sync<&SyncState::agentPosition>(),
      engine::Sync<&SyncState::velocity>(), engine::Sync<&SyncState::crawl>(),
      engine::Sync<&SyncState::animatorSpeed>(), engine::Sync<&SyncState::jump>(), engine::Sync<&SyncState::target>(),
      engine::Sync<&SyncState::health>(), engine::Sync<&SyncState::armor>(), engine::Sync<&SyncState::displayName>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  engine::Routine StartUp();
  void StartHitPointsSync();
  void MirrorHitPoints(AbstractHitPoints::HitPoints h);
  // A client's copy: the hit points take the received percentages, and hear of a change.
  void ApplyReceivedHitPoints();
  AbstractHitPoints* HitPoints();

  void RpcDead(DamageImpact impact);
  void RpcRespawn();
  void RpcAttack();
  void RpcScream();
  void RpcShooting(bool shooting);
  void RpcExclamation();

  static inline const engine::ClientRpc<&UnitState::RpcDead> kRpcDead{"RpcDead"};
  static inline const engine::ClientRpc<&UnitState::RpcRespawn> kRpcRespawn{"RpcRespawn"};
  static inline const engine::ClientRpc<&UnitState::RpcAttack> kRpcAttack{"RpcAttack"};
  static inline const engine::ClientRpc<&UnitState::RpcScream> kRpcScream{"RpcScream"};
  static inline const engine::ClientRpc<&UnitState::RpcShooting> kRpcShooting{"RpcShooting"};
  static inline const engine::ClientRpc<&UnitState::RpcExclamation> kRpcExclamation{"RpcExclamation"};

  SyncState _sync;
  engine::Ref<AbstractHitPoints> _hp;
  bool _receivesHitPoints = false;  // a client's copy, once its hit points are found
  bool _shooting = false;
  int _weaponID = 0;
};
