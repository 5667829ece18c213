#pragma once
// The component unit's AI: the server decides, clients follow the synchronised state. The unit's
// assembly takes the one on its scripts root or adds one, starts it last, and switches it with
// the unit's activity. This base keeps what the networked state and the assembly call; the
// deciding behaviour grows here.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace UniUnit {

class Unit;
class Move;

enum class AIState : std::int32_t { Idle = 0, Goto = 1, Chase = 2, Escape = 3, Attack = 4, Defend = 5, Dead = 6 };

class UnitAI : public engine::Component {
 public:
  // How the assembly adds an AI to a scripts root that has none; the deciding AI installs its
  // own. Null puts the base back.
  using Factory = std::function<UnitAI*(engine::GameObject& scriptRoot)>;
  static void SetFactory(Factory factory);
  // The factory's AI, or the base when there is no factory or it made none.
  static UnitAI* AddTo(engine::GameObject& scriptRoot);

  // Last step of the assembly, on every peer.
  virtual void Init(Unit* unit);
  virtual void Activate() {}
  virtual void Deactivate() {}

  // Server: the target enemy's position becomes the synchronised target point (zero without one).
  virtual void SetTarget(engine::Transform* target);
  // Clients: the synchronised aim flag, for every attack and movement skill.
  virtual void SetAim(bool aim) { _aim = aim; }
  // Server: a kamikaze's attack, sent to every peer without a state change.
  virtual void AttackForced(const std::string& /*skillName*/) {}
  // Server: the ram's direction, synchronised to the clients.
  virtual void SetOffsetDirection(engine::Vector3 direction);

  Unit* unit() const { return _unit.get(); }
  const std::vector<engine::Ref<Move>>& moveSkills() const { return _moveSkills; }
  bool isInitialized() const { return _isInitialized; }
  engine::Transform* targetEnemy() const { return _targetEnemy.get(); }
  engine::Vector3 targetPos{0.f};

  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  engine::Ref<Unit> _unit;
  std::vector<engine::Ref<Move>> _moveSkills;
  engine::Ref<engine::Transform> _targetEnemy;
  bool _isInitialized = false;
  bool _aim = false;
};

}  // namespace UniUnit
