#pragma once
// A herd of a location, known by its scene object's name: passive enemies around a point that
// wake when a player comes into the herd's trigger volume, or (as the herd is set up) when one
// of them is hurt or killed.
// The server spawns the group from the unit pool once every player has left the lobby, keeps
// the units for the location's wave director (its waves count them and wait for the spawn),
// and spawns the group anew after every player died when the rules allow wave respawn.

#include <memory>
#include <string>
#include <vector>

#include "match/MobSpawnInfo.h"
#include "match/NetworkTrigger.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"

class AbstractHitPoints;
class Unit;

class Herd : public NetworkTrigger {
 public:
  float spawnRadius = 5.f;            // world units: the units appear on a circle of this radius
  engine::Vector3 centerOffset{0.f};  // the circle's centre relative to the herd's position
  std::vector<std::string> Mobs;      // spawn records, one unit each, whatever the player count
  // The units spawned and still held; the wave director takes the dead ones off.
  std::vector<engine::Ref<Unit>> Units;
  bool AwakenWhenRespawning = false;  // units of a later spawn start awake
  bool DamageActivation = false;      // damage to any held unit wakes the herd
  bool KillActivation = false;        // a held unit's death wakes it (only without DamageActivation)
  bool ZeroReward = false;            // carried to and from the scenario only

  // Stops a running spawn and starts a new one: the old units go back to the pool, and the
  // group comes once every player is lobby-ready and some player is alive.
  void Spawn();
  // The last spawn has finished.
  bool Spawned() const { return _spawned; }

  // Players inside the trigger volume (server).
  int PlayersInside() const { return _playerEntered; }

  // Wakes every held unit that still exists.
  void AllActivate();
  // Returns every held unit to the pool.
  void ClearOldUnits();

  // False without any player avatar; otherwise whether every player left the lobby.
  static bool AllLobbyReady();
  // True without any player avatar, and when every one is dead.
  static bool AllPlayerDead();
  // A point on (not inside) the circle, at a uniformly random angle.
  static engine::Vector3 GetPointInRadius(engine::Vector3 center, float radius);

  // One unit of the record's type from the pool, asleep on the first spawn (and on later ones
  // unless AwakenWhenRespawning), carrying a sample when the record says so; none when nothing
  // could be had. A unit that arrives after its spawn was replaced, or after the herd went,
  // goes back to the pool.
  engine::Task<engine::Ref<Unit>> SpawnNewMob(MobSpawnInfo mobInfo);
  // Installs the damage or kill wake-up on one unit.
  void ActivationFromDamage(Unit* unit);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // A player came in: every held unit wakes. Leaving only lowers the count.
  void EnterServerHandler(engine::NetworkIdentity& player) override;
  void ExitServerHandler(engine::NetworkIdentity& player) override;
  void EnterClientHandler() override {}
  void ExitClientHandler() override {}

 private:
  // The hit points listeners installed on a unit, taken off when the herd lets its units go.
  struct Watch {
    engine::Ref<AbstractHitPoints> hitPoints;
    int changedId = 0;
    int deadId = 0;
    void Remove();
  };

  engine::Routine SpawnRoutine();
  void StartSpawnRoutine();
  void RemoveWatches();
  bool Holds(const Unit* unit) const;
  static bool AnyAlive(const std::vector<engine::Ref<Unit>>& units);

  bool _firstSpawn = true;
  int _playerEntered = 0;
  bool _spawned = false;
  bool _spawnRunning = false;  // a spawn routine has not yet reported Spawned
  bool _spawnPending = false;  // asked for while the object was inactive
  int _generation = 0;         // grows with every Spawn, so late units of an old one are known
  std::vector<std::shared_ptr<Watch>> _watches;
};
