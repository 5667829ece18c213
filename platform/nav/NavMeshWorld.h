#pragma once
// The scene's navigation world: the component "[NavMeshWorld]" that holds the navigation mesh of
// each agent type and a DetourCrowd of its agents. It is made on first use and adopts every
// enabled agent, so agents kept across scene loads join the next scene's world.
//
// Frame hook: a routine of this component runs every frame after Update (with the other
// routines), so destinations set in Update take effect in the same frame:
//   1. each crowd steps by Time::deltaTime() (nothing while the time scale is 0)
//   2. agents stop at their stopping distance, wait at links they traverse by hand, turn
//      towards their way at their angular speed
//   3. each agent's pose goes to its transform
// Agents whose routine started before the world's see their new pose in LateUpdate.

#include <memory>

#include "platform/core/Component.h"

namespace engine {

class NavMeshData;
namespace nav_detail {
class CrowdWorld;
}

class NavMeshWorld final : public Component {
 public:
  NavMeshWorld();
  ~NavMeshWorld() override;

  // The live world, made when there is none.
  static NavMeshWorld* Instance();
  // The live world, or null.
  static NavMeshWorld* Peek();

  // Stages 1 to 3 above for `seconds`; the per-frame routine calls it.
  void UpdateAgents(float seconds);
  // Each crowd holds at least `agents` agents from now on: the level says how many units it
  // plays, so that a crowd need not grow in the middle of a match (a crowd that fills grows all
  // the same, with a line).
  void ReserveAgents(int agents);
  // The agents each crowd holds at least.
  int reservedAgents() const;

  void OnEnable() override;
  void OnDisable() override;

  nav_detail::CrowdWorld& crowds() { return *_crowds; }

 private:
  std::unique_ptr<nav_detail::CrowdWorld> _crowds;
};

}  // namespace engine
