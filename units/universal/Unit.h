#pragma once
// The unit of the small networked skill framework: a networked behaviour on a scene object
// beside its skills controller and its navigation agent. It synchronises three network ids and
// sets its agent up from its parameter asset when it is created.

#include <cstdint>

#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/SyncVars.h"

namespace engine {
class Animator;
class NavMeshAgent;
}  // namespace engine

namespace UniUnit {
class UnitParams;
}

namespace UniversalUnit {

class Skill;

class Unit : public engine::NetworkBehaviour {
 public:
  Unit() = default;
  // A clone keeps the editor values and finds its own animator when it is created.
  Unit(const Unit& other);

  engine::Event<> onLoaded;                     // raised by SendUnitLoaded
  engine::Ref<UniUnit::UnitParams> unitParams;  // skill templates and agent settings
  engine::Ref<engine::NavMeshAgent> agent;

  // The synchronised network ids; each setter marks its bit only when the value changes.
  std::uint32_t id() const { return _sync.id; }
  std::uint32_t parentNetId() const { return _sync.parentNetId; }
  std::uint32_t lastHitId() const { return _sync.lastHitId; }
  void SetId(std::uint32_t value) { SetSyncVar(_sync.id, value); }
  void SetParentNetId(std::uint32_t value) { SetSyncVar(_sync.parentNetId, value); }
  void SetLastHitId(std::uint32_t value) { SetSyncVar(_sync.lastHitId, value); }

  static constexpr std::uint32_t kIdBit = 0x1;
  static constexpr std::uint32_t kParentNetIdBit = 0x2;
  static constexpr std::uint32_t kLastHitIdBit = 0x4;

  // The animator's integer parameter "State".
  void SetState(int stateId);
  void AddSkill(Skill* /*skill*/) {}
  void GetDamage(float /*damage*/, std::uint32_t /*attacker*/) {}
  void SendUnitLoaded();

  // The creation step: the animator on this object, then the agent's settings.
  void Awake() override;
  // The agent's area mask, radius and stopping distance from the parameter asset, when there is
  // one; otherwise the agent keeps its own.
  void SetupAgent();

  // A state that does not read exactly (short, a bit this unit does not have, bytes left over)
  // is refused whole: the reader fails and every id stays as it was.
  void OnDeserialize(engine::NetworkReader& reader, bool initialState) override;
  void RemapReferences(const engine::ObjectRemap& map) override;

  struct SyncState {
    std::uint32_t id = 0;
    std::uint32_t parentNetId = 0;
    std::uint32_t lastHitId = 0;
  };

 protected:
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
      engine::Sync<&SyncState::id>(), engine::Sync<&SyncState::parentNetId>(), engine::Sync<&SyncState::lastHitId>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  SyncState _sync;
  engine::Ref<engine::Animator> _animator;
};

}  // namespace UniversalUnit
