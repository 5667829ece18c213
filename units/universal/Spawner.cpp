/*
 * A use passes through the same two steps on either route: SpendOneUse, then Spawn. UseSkill
 * starts it on the calling peer and checks the count and the types first; a server then spawns
 * directly, while a client spends on its own copy and sends the command. ServerSpawn answers that
 * command with its own checks on the server's copy, adding ownership and charge, and spends there
 * too. The client's _count and the server's are therefore separate numbers.
 */
#include "units/universal/Spawner.h"

#include <algorithm>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkIdentity.h"
#include "units/framework/UnitType.h"
#include "units/universal/Unit.h"

namespace UniversalUnit {

namespace {

bool AnyAlive(const std::vector<engine::Ref<UniUnit::UnitType>>& types) {
  return std::ranges::any_of(types, [](const auto& type) { return type.get() != nullptr; });
}

// Repeated entries are kept, so a type listed twice is drawn twice as often. Dropping the dead
// ones first means the draw in Spawn cannot land on a null.
std::vector<UniUnit::UnitType*> AliveTypes(const std::vector<engine::Ref<UniUnit::UnitType>>& types) {
  std::vector<UniUnit::UnitType*> alive;
  for (const auto& type : types) {
    if (UniUnit::UnitType* found = type.get()) alive.push_back(found);
  }
  return alive;
}

}  // namespace

void Spawner::Setup(const Skill& skill) {
  SkillWithUse::Setup(skill);
  if (const auto* spawner = dynamic_cast<const Spawner*>(&skill)) {
    spawnObjects = spawner->spawnObjects;
  } else {
    engine::Debug::LogWarning("Spawner " + skillName + ": set up from a skill that is no spawner, its unit types kept",
                              this);
  }
}

void Spawner::UseSkill() {
  if (!SpecificCheckSkill()) return;
  // A use that cannot spawn costs nothing and sends nothing.
  if (!AnyAlive(spawnObjects)) return WarnNoTypes();
  SpendOneUse();
  CmdSpawn();
}

void Spawner::CmdSpawn() {
  // The server decides for itself, a dedicated one as well as a host; only a client asks.
  if (isServer()) {
    Spawn();
    return;
  }
  SendCommand(kCmdSpawn);
}

void Spawner::ServerSpawn() {
  engine::NetworkIdentity* identity = netIdentity();
  engine::NetworkConnection* sender = commandSender();
  if (identity == nullptr || sender == nullptr || identity->connectionToClient() != sender)
    return RefuseCommand("the connection has no authority over the unit");
  // With maxCount 3 the counts 0, 1 and 2 pass and 3 is refused; the default maxCount of 0 refuses
  // every use.
  if (!SpecificCheckSkill())
    return RefuseCommand("the spawner has spawned its most units (" + std::to_string(maxCount) + ")");
  // SpecificCheckSkill looks only at the count, so the charge needs this test of its own. A charge
  // of exactly 0 is refused too.
  if (cdTimer <= 0.f) return RefuseCommand("the spawner is cooling down");
  if (!AnyAlive(spawnObjects)) return RefuseCommand("the spawner has no unit types");
  SpendOneUse();
  Spawn();
}

void Spawner::SpendOneUse() {
  // The qualified call runs the base's version. A plain UseSkill() would dispatch back to
  // Spawner::UseSkill and recurse.
  SkillWithUse::UseSkill();
  _count += 1;
}

bool Spawner::Spawn() {
  std::vector<UniUnit::UnitType*> types = AliveTypes(spawnObjects);
  if (types.empty()) {
    WarnNoTypes();
    return false;
  }
  // The upper end is exclusive: three live types give an index of 0, 1 or 2.
  UniUnit::UnitType* type = types[engine::Random::Range(0, static_cast<int>(types.size()))];
  const engine::Transform* origin = unit ? unit->transform() : transform();
  // Each axis is drawn separately, so at a spread of 5 a corner of the square lies about 7.1
  // metres from the unit.
  engine::Vector3 offset{engine::Random::Range(-kSpawnSpread, kSpawnSpread), 0.f,
                         engine::Random::Range(-kSpawnSpread, kSpawnSpread)};
  type->SpawnNewUnit(origin->position() + offset, origin->rotation(), false);
  return true;
}

void Spawner::WarnNoTypes() {
  // A use without types spends nothing, so the skill may be tried again at once; the flag keeps
  // those tries from filling the log.
  if (_warnedNoTypes) return;
  _warnedNoTypes = true;
  std::string named = skillName.empty() ? std::string() : " " + skillName;
  engine::Debug::LogWarning("Spawner" + named + " on " + gameObject()->name() + " has no unit types: it spawns nothing",
                            this);
}

}  // namespace UniversalUnit
