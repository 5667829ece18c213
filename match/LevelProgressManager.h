#pragma once
// The level's progress over its chain of locations. This first cut holds the locations with
// their wave directors and herds, which the level scenario fills.

#include <vector>

#include "match/Herd.h"
#include "match/Location.h"
#include "platform/core/Object.h"
#include "platform/net/NetworkBehaviour.h"

class LevelProgressManager : public engine::NetworkBehaviour {
 public:
  struct ProgressItem {
    engine::Ref<Location> AtackWavesLocation;
    std::vector<engine::Ref<Herd>> Herds;
  };

  std::vector<ProgressItem> ProgressObjects;  // in the level's order
};
