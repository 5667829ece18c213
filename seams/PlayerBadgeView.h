#pragma once
// The home-base badge's class-wide choice of where its next coin and experience flights start:
// whoever grants coins or experience sets it before the grant, and the badge (ui/PlayerBadgeView.h)
// reads it when it counts the new value up. Other means no flight.

#include "foundations/ParticlePathFlow.h"

class PlayerBadgePaths {
 public:
  static inline ParticlePathType coinsParticlesPathType = ParticlePathType::Other;
  static inline ParticlePathType experienceParticlesPathType = ParticlePathType::Other;
};
