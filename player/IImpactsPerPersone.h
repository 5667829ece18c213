#pragma once
// The final damage sink of a person: where the hits and respawns that the server decides for a
// player arrive. The local rig's sink hands them to the local hit points; the avatar forwards
// them to its own player.

#include "units/DamageImpact.h"

class IImpactsPerPersone {
 public:
  virtual ~IImpactsPerPersone() = default;

  virtual void SetDamage(const DamageImpact& impact) = 0;
  virtual void Respawn() = 0;
};
