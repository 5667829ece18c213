#pragma once
// The network templates of the older enemies' bodies: what a server spawns for the skins of
// every skin-template type and for every linked-unit type under "Zombies". Both peers' network
// managers must know them (NetworkManager::spawnTemplates), or a client cannot make its copy
// of a spawned enemy.

#include <vector>

namespace engine {
class GameObject;
}  // namespace engine

// Each template once, in the order of the types' paths.
std::vector<engine::GameObject*> EnemySpawnTemplates();
