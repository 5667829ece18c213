#pragma once
// A location of a level; level progress, the scenario and the tutorial reach the location's
// wave director through it.

#include "match/AtackWavesManager.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

class Location : public engine::Component {
 public:
  engine::Ref<AtackWavesManager> WavesManager;
};
