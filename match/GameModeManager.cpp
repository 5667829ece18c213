/*
 * Settles the match selection and the scene hierarchy in Awake, then numbers the networked objects
 * in Start. The order matters: rejected arrangements must be out of the hierarchy, and the state
 * object in it, before the numbering walk. Ids count up from 1 in walk order, so peers agree only
 * if their hierarchies match.
 */
#include "match/GameModeManager.h"

#include <cstdint>

#include "foundations/MatchSelection.h"
#include "match/GlobalGameState.h"
#include "platform/core/Debug.h"
#include "platform/core/Scene.h"
#include "platform/net/NetworkIdentity.h"
#include "rules/Arrangement.h"

void GameModeManager::RepositionNull(engine::Transform* obj) {
  if (obj == nullptr) return;
  // Detached first, so a later walk over the children misses it even if destruction completes
  // later.
  obj->SetParent(nullptr);
  engine::Destroy(obj->gameObject());
}

void GameModeManager::Awake() {
  if (MatchSelection::CurrentScene.empty()) {
    if (engine::Scene* scene = engine::SceneManager::GetActiveScene()) MatchSelection::CurrentScene = scene->name();
  }
  // Collected in full before any removal, since detaching during the walk would shift the child
  // indices.
  std::vector<Arrangement*> arrangements = GetAllChildrensHierarchy<Arrangement>(transform());
  Arrangement* kept = nullptr;
  for (Arrangement* arrangement : arrangements) {
    if (arrangement->gameObject()->name() == MatchSelection::CurrentArrangement) {
      kept = arrangement;
      break;
    }
  }
  if (kept == nullptr && !arrangements.empty()) {
    kept = arrangements.front();
    // The fallback is written back, so later readers of the selection see the arrangement really
    // in use.
    MatchSelection::CurrentArrangement = kept->gameObject()->name();
    MatchSelection::CurrentGamemode = kept->GameMode;
  }
  if (kept == nullptr) {
    engine::Debug::LogError("The level has no arrangement under its game mode manager", this);
  } else {
    for (Arrangement* arrangement : arrangements) {
      if (arrangement != kept) {
        RepositionNull(arrangement->transform());
      } else if (!MatchSelection::CurrentScenario.empty()) {
        // An empty selection leaves the arrangement's own default scenario.
        arrangement->DefaultScenario = MatchSelection::CurrentScenario;
      }
    }
  }
  engine::GameObject* state = engine::GameObject::Create("[GlobalGameState]", transform());
  state->AddComponent<engine::NetworkIdentity>();
  GlobalGameState::SetInstance(state->AddComponent<GlobalGameState>());
}

void GameModeManager::Start() {
  std::uint32_t next = 1;
  InitializeHierarchy<engine::NetworkIdentity>(
      transform(), [&next](engine::NetworkIdentity* identity) { identity->ForceSceneId(next++); });
}
