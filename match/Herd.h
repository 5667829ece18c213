#pragma once
// A herd of a location, known by its scene object's name: passive enemies that players wake.

#include <string>
#include <vector>

#include "platform/core/Component.h"

class Herd : public engine::Component {
 public:
  std::vector<std::string> Mobs;  // spawn records, every one spawned
  bool AwakenWhenRespawning = false;
  bool DamageActivation = false;
  bool KillActivation = false;
  bool ZeroReward = false;
};
