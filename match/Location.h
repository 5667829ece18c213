#pragma once
// A location of a level; it holds the location's wave director.

#include "match/AtackWavesManager.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

class Location : public engine::Component {
 public:
  engine::Ref<AtackWavesManager> WavesManager;
};
