/*
 * Enabled points sit in a shared registry, joined on enable and left on disable.
 */
#include "match/SpawnerPosition.h"

#include <algorithm>

#include "platform/core/LiveRegistry.h"

// Needs an exact, case-sensitive match; an empty list takes nothing.
bool SpawnerPosition::Accepts(const std::string& zombieType) const {
  return std::find(Units.begin(), Units.end(), zombieType) != Units.end();
}

const std::vector<SpawnerPosition*>& SpawnerPosition::All() { return engine::LiveRegistry<SpawnerPosition>::All(); }

void SpawnerPosition::OnEnable() { engine::LiveRegistry<SpawnerPosition>::Join(this); }
void SpawnerPosition::OnDisable() { engine::LiveRegistry<SpawnerPosition>::Leave(this); }
