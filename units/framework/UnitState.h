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

namespace UniUnit {

class Unit;
class Move;

class UnitState : public engine::NetworkBehaviour {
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
  bool active() const { return _sync.active; }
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

  // Writes, through the synchronised setter (a bit is marked only when the value changes).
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

  void Start() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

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

 protected:
  void DescribeSyncVars(engine::SyncVars& vars) override;

 private:
  engine::Routine IESyncCheck();
  void Synchronize();

  SyncState _sync;
  engine::Ref<AbstractHitPoints> _hp;
  engine::Ref<Unit> _unit;
  std::vector<engine::Ref<Move>> _moveList;
  float _moveTypeTime = 0.f;
  float _jumpTypeTime = 0.f;
  bool _initialized = false;
};

}  // namespace UniUnit
