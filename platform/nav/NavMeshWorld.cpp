/*
 * Ties the crowds to a component's life: enabling hands the live agents to the CrowdWorld it owns
 * and starts the routine that steps them, disabling takes them out again.
 */
#include "platform/nav/NavMeshWorld.h"

#include "platform/core/Engine.h"
#include "platform/core/LiveRegistry.h"
#include "platform/core/Routine.h"
#include "platform/core/Singleton.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/detail/CrowdWorld.h"

namespace engine {

NavMeshWorld::NavMeshWorld() : _crowds(std::make_unique<nav_detail::CrowdWorld>()) {}

// Defined here because unique_ptr needs the complete CrowdWorld to delete it, and the header only
// declares that type.
NavMeshWorld::~NavMeshWorld() = default;

NavMeshWorld* NavMeshWorld::Instance() {
  // Without an engine there is no scene to hold a world.
  return Engine::TryCurrent() != nullptr ? Singleton<NavMeshWorld>::Get() : nullptr;
}

NavMeshWorld* NavMeshWorld::Peek() { return Singleton<NavMeshWorld>::Peek(); }

void NavMeshWorld::UpdateAgents(float seconds) { _crowds->Update(seconds); }

void NavMeshWorld::ReserveAgents(int agents) { _crowds->ReserveAgents(agents); }

int NavMeshWorld::reservedAgents() const { return _crowds->reservedAgents(); }

void NavMeshWorld::OnEnable() {
  // Agents are added before the routine starts, so its first step already includes them.
  for (NavMeshAgent* agent : LiveRegistry<NavMeshAgent>::Snapshot()) _crowds->AddAgent(*agent);
  StartRoutine(EachFrame([this] { UpdateAgents(Time::deltaTime()); }));
}

void NavMeshWorld::OnDisable() {
  for (NavMeshAgent* agent : LiveRegistry<NavMeshAgent>::Snapshot()) _crowds->RemoveAgent(*agent);
}

}  // namespace engine
