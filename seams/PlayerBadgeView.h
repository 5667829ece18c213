#pragma once
// The home-base badge's class-wide choice of where its next experience flight starts: whoever
// grants experience sets it before the grant, and the badge reads it when it counts the new
// experience up. Other means no flight.

#include "foundations/ParticlePathFlow.h"

class PlayerBadgeView {
 public:
  static inline ParticlePathType experienceParticlesPathType = ParticlePathType::Other;
};
