#pragma once
// The networked state of a component unit, on its root object beside the unit. The server (or
// host) owns the unit and publishes here what clients need to show it: in play or parked and
// where it was placed, awake, its name and icon, its AI state, the active movement skill, the
// agent's pose and velocity, the target, the aim flag, health and armour in percent, and the
// animation variety values. Three client calls carry the instantaneous events: attack, defence,
// death. It also decides where damage goes on each peer, mirrors the synchronised health into
// the hit points, and feeds the synchronised pose, target, aim and movement into the client's AI.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/SyncVars.h"
#include "units/AbstractHitPoints.h"
#include "units/DamageImpact.h"
#include "units/framework/UnitAI.h"

namespace engine {
class Animator;
}

namespace UniUnit {

class Unit;
class Move;
class UnitAnimationController;

class UnitState : public engine::NetworkBehaviour {
 public:
  // The layer wants the fields in the table's (the wire's) order; what the server's frame writes
  // is the tail, and the frame's own fields follow it.
  struct SyncState {
    bool active = false;
    engine::Vector3 activatePosition{0.f};
    engine::Quaternion activateRotation{0.f, 0.f, 0.f, 0.f};  // w, x, y, z: all four 0
    bool awakened = false;
    std::optional<std::string> unitName;
    std::optional<std::string> unitIcon;
    AIState aiState = AIState::Idle;
    std::string activeMoveSkill;
    std::string activeAttackSkill;
    engine::Vector3 agentPosition{0.f};
    engine::Quaternion agentRotation{1.f, 0.f, 0.f, 0.f};  // identity
    engine::Vector3 agentVelocity{0.f};
    engine::Vector3 targetPosition{0.f};
    engine::Vector3 moveOffsetDirection{0.f};
    bool aim = false;
    int health = 100;
    int armor = 100;
    float moveType = 0.f;
    bool jump = false;
    int jumpType = 0;
  };

 private:
  // What the frame reads, right after the layer's fields and ahead of the events.
  SyncState _sync;
  bool _initialized = false;
  bool _server = false;  // the role, taken at Init as the unit takes its roles at assembly
  // `active` as the frame reads it (the unit's pass and this one), kept here beside the rest:
  // every write of the synchronised flag (its setter, a state read, a clone) copies it.
  bool _active = false;
  // The last values handed on, so that an unchanged one costs its receivers nothing: the jump
  // to the movement skills (and through them to the animator), the jump type to the animator.
  // Each is handed on again when the animator's parameters were reset (its epoch moved: another
  // animator, a controller installed, a rebind, re-enabling) or the skills' list changed.
  bool _jumpHanded = false;
  int _jumpTypeHanded = 0;
  std::uint32_t _jumpMoveCount = 0;  // the skills are only ever added to
  std::uint64_t _jumpEpoch = 0;      // 0: not handed on
  std::uint64_t _jumpTypeEpoch = 0;
  float _moveTypeTime = 0.f;
  float _jumpTypeTime = 0.f;
  engine::Ref<AbstractHitPoints> _hp;
  engine::Ref<Unit> _unit;

 public:
  using StringEvent = engine::Event<const std::string&>;
  using DamageImpactEvent = engine::Event<const DamageImpact&>;

  UnitState();
  UnitState(const UnitState& other);

  engine::Event<> onSynchronized;  // once, when the first unit name has arrived
  StringEvent onAttack;            // clients: an attack skill started
  StringEvent onDefend;            // clients: a defence skill started
  DamageImpactEvent onDie;         // clients: the unit died

  // Reads of the synchronised values.
  bool active() const { return _active; }
  engine::Vector3 activatePosition() const { return _sync.activatePosition; }
  engine::Quaternion activateRotation() const { return _sync.activateRotation; }
  bool awakened() const { return _sync.awakened; }
  const std::optional<std::string>& unitName() const { return _sync.unitName; }
  const std::optional<std::string>& unitIcon() const { return _sync.unitIcon; }
  AIState aiState() const { return _sync.aiState; }
  const std::string& activeMoveSkill() const { return _sync.activeMoveSkill; }
  const std::string& activeAttackSkill() const { return _sync.activeAttackSkill; }
  engine::Vector3 agentPosition() const { return _sync.agentPosition; }
  engine::Quaternion agentRotation() const { return _sync.agentRotation; }
  engine::Vector3 agentVelocity() const { return _sync.agentVelocity; }
  engine::Vector3 targetPosition() const { return _sync.targetPosition; }
  engine::Vector3 moveOffsetDirection() const { return _sync.moveOffsetDirection; }
  bool aim() const { return _sync.aim; }
  int health() const { return _sync.health; }
  int armor() const { return _sync.armor; }
  float moveType() const { return _sync.moveType; }
  bool jump() const { return _sync.jump; }
  int jumpType() const { return _sync.jumpType; }
  bool synchronized() const { return _sync.unitName.has_value(); }

  // Writes, through the synchronised setter (a bit is marked only when the value changes). An
  // empty name or icon is stored as none.
  void SetActive(bool value);
  void SetActivatePosition(engine::Vector3 value);
  void SetActivateRotation(engine::Quaternion value);
  void SetAwakened(bool value);
  void SetUnitName(std::string value);
  void SetUnitIcon(std::string value);
  void SetAIState(AIState value);
  void SetActiveMoveSkill(std::string value);
  void SetAgentPosition(engine::Vector3 value);  // also the client's activation
  void SetTargetPosition(engine::Vector3 value);
  void SetMoveOffsetDirection(engine::Vector3 value);
  void SetAim(bool value);
  void SetJump(bool value);

  // Server to every client; logged and not sent off the server.
  void SendAttack(const std::string& skillName);
  void SendDefend(const std::string& skillName);
  void SendDie(const DamageImpact& impact);

  // Wires damage and hit points by role; the unit's health step calls it.
  void Init();
  bool initialized() const { return _initialized; }
  Unit* unit();

  // A state that does not read exactly (short, garbled, or with bytes left over) is refused
  // whole: the reader fails and every value stays as it was.
  void OnDeserialize(engine::NetworkReader& reader, bool initialState) override;

  void Start() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

  // Dirty bits, in table order (also the wire order).
  static constexpr std::uint32_t kActiveBit = 0x1;
  static constexpr std::uint32_t kActivatePositionBit = 0x2;
  static constexpr std::uint32_t kActivateRotationBit = 0x4;
  static constexpr std::uint32_t kAwakenedBit = 0x8;
  static constexpr std::uint32_t kUnitNameBit = 0x10;
  static constexpr std::uint32_t kUnitIconBit = 0x20;
  static constexpr std::uint32_t kAIStateBit = 0x40;
  static constexpr std::uint32_t kActiveMoveSkillBit = 0x80;
  static constexpr std::uint32_t kActiveAttackSkillBit = 0x100;
  static constexpr std::uint32_t kAgentPositionBit = 0x200;
  static constexpr std::uint32_t kAgentRotationBit = 0x400;
  static constexpr std::uint32_t kAgentVelocityBit = 0x800;
  static constexpr std::uint32_t kTargetPositionBit = 0x1000;
  static constexpr std::uint32_t kMoveOffsetDirectionBit = 0x2000;
  static constexpr std::uint32_t kAimBit = 0x4000;
  static constexpr std::uint32_t kHealthBit = 0x8000;
  static constexpr std::uint32_t kArmorBit = 0x10000;
  static constexpr std::uint32_t kMoveTypeBit = 0x20000;
  static constexpr std::uint32_t kJumpBit = 0x40000;
  static constexpr std::uint32_t kJumpTypeBit = 0x80000;

  // The remote calls' fixed hashes: both ends of a match run this program.
  static constexpr std::uint32_t kRpcAttackHash = 0xE58BA0C4u;
  static constexpr std::uint32_t kRpcDefendHash = 0xE9D07D32u;
  static constexpr std::uint32_t kRpcDieHash = 0xE46A4384u;

 protected:
  // The unit's name and icon travel as strings; a missing one is written as the empty string
  // and an empty one reads back as missing (the layer's nullable string form).
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
      engine::Sync<&SyncState::active>(), engine::Sync<&SyncState::activatePosition>(),
      engine::Sync<&SyncState::activateRotation>(), engine::Sync<&SyncState::awakened>(),
      engine::Sync<&SyncState::unitName>(), engine::Sync<&SyncState::unitIcon>(),
      engine::Sync<&SyncState::aiState, engine::SyncWire::Int32>(), engine::Sync<&SyncState::activeMoveSkill>(),
      engine::Sync<&SyncState::activeAttackSkill>(), engine::Sync<&SyncState::agentPosition>(),
      engine::Sync<&SyncState::agentRotation>(), engine::Sync<&SyncState::agentVelocity>(),
      engine::Sync<&SyncState::targetPosition>(), engine::Sync<&SyncState::moveOffsetDirection>(),
      engine::Sync<&SyncState::aim>(), engine::Sync<&SyncState::health>(), engine::Sync<&SyncState::armor>(),
      engine::Sync<&SyncState::moveType>(), engine::Sync<&SyncState::jump>(), engine::Sync<&SyncState::jumpType>());
  void DescribeSyncVars(engine::SyncVars& vars) override;

 private:
  // The server, a host, and a unit that is on no network decide for themselves; only a client
  // of a remote server follows.
  bool ServerSide() const;
  engine::Routine IESyncCheck();
  void Synchronize(Unit& owner, UnitAI& ai, bool server);
  // The AI's movement skills are read where they are kept: copying their references every frame
  // costs the reference counts of every unit's skills.
  void SyncAgent(Unit& owner, const std::vector<engine::Ref<Move>>& moves, bool server);
  void SyncTarget(UnitAI& ai, bool server);
  // `animator` is the controller's main animator while it is enabled, else null.
  void SyncMoveType(UnitAnimationController* animation, engine::Animator* animator, bool server);
  void SyncJumpType(UnitAnimationController* animation, engine::Animator* animator, bool server);
  void SyncJump(const std::vector<engine::Ref<Move>>& moves, engine::Animator* animator);
  // SetSyncVar with the field's bit known here: the frame's writes need not search the table.
  template <class T, class V>
  void SetSynced(T& field, const V& value, std::uint32_t bit) {
    if (field == value) return;
    field = value;
    SetDirtyBit(bit);
  }
  void MirrorHitPoints(AbstractHitPoints::HitPoints hp);

  void RpcAttack(std::string skillName);
  void RpcDefend(std::string skillName);
  void RpcDie(DamageImpact impact);

  static inline const engine::ClientRpc<&UnitState::RpcAttack> kRpcAttack{"Rpc_Attack", kRpcAttackHash};
  static inline const engine::ClientRpc<&UnitState::RpcDefend> kRpcDefend{"Rpc_Defend", kRpcDefendHash};
  static inline const engine::ClientRpc<&UnitState::RpcDie> kRpcDie{"Rpc_Die", kRpcDieHash};
};

}  // namespace UniUnit
