#pragma once
// The spawning skill: spawns units of its unit types around its unit, up to maxCount, one per
// use. The server spawns at once (a dedicated server as well as a host); a client asks the
// server with the spawn command, which the server takes only from the connection that owns the
// unit and only while its own copy of the skill has charge and count left.

#include <cstdint>
#include <vector>

#include "platform/core/Object.h"
#include "platform/net/NetworkCalls.h"
#include "units/universal/Skill.h"

namespace UniUnit {
class UnitType;
}

namespace UniversalUnit {

class Spawner : public SkillWithUse {
 public:
  std::vector<engine::Ref<UniUnit::UnitType>> spawnObjects;  // the types to choose from
  int maxCount = 0;                                          // most spawns of this skill

  // The spawn command's hash, as the wire carries it; its signed form below.
  static constexpr std::uint32_t kCmdSpawnHash = 0xDF61FDD3u;
  static constexpr std::int32_t kCmdCmdSpawn = static_cast<std::int32_t>(kCmdSpawnHash);
  // Half the side of the square around the unit that spawns land in, metres.
  static constexpr float kSpawnSpread = 5.f;

  int count() const { return _count; }

  // The base's values and the other spawner's unit types; `skill` must be a spawner.
  void Setup(const Skill& skill) override;
  void Init() override {}
  bool SpecificCheckSkill() override { return _count < maxCount; }
  void UseSkill() override;
  // Spawns here on the server; a client sends the spawn command.
  void CmdSpawn();

 protected:
  int _count = 0;

 private:
  // The command's body on the server, for a client's command: checked before anything spawns.
  void ServerSpawn();
  // One unit of a type drawn from spawnObjects, within the square around the unit, at its height
  // and with its rotation. False, with a warning, when there is no type to draw.
  bool Spawn();
  // What one use costs: the charge, the readiness, and one of the count.
  void SpendOneUse();
  // Logs, once per spawner, that it has no unit types.
  void WarnNoTypes();

  bool _warnedNoTypes = false;

  static inline const engine::Command<&Spawner::ServerSpawn> kCmdSpawn{"CmdSpawn", kCmdSpawnHash};
};

// The bots' spawner; it is a spawner in every way.
class SpawnBot : public Spawner {};

}  // namespace UniversalUnit
