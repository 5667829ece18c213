#pragma once
// A supply item a player can carry, as the player side sees it: the avatar lists what its
// player carries, and the players registry scatters part of it on the ground when the player
// dies. The match's portable item implements it.

#include "platform/core/Math.h"

class IPortableItem {
 public:
  virtual ~IPortableItem() = default;

  // Server: puts the item on the ground at `position`; the carrier lists it no longer once the
  // item's carrier change is applied.
  virtual void SpawnLandPos(engine::Vector3 position) = 0;
};
