#pragma once
// The networked avatar of one connected player, on every peer. This first cut keeps only the
// registry of enabled avatars, which the co-op scaling counts.

#include <vector>

#include "platform/core/LiveRegistry.h"
#include "platform/net/NetworkBehaviour.h"

class RemotePersonConroller : public engine::NetworkBehaviour {
 public:
  // Every enabled avatar, in the order they were enabled.
  static const std::vector<RemotePersonConroller*>& All() { return engine::LiveRegistry<RemotePersonConroller>::All(); }

 protected:
  void OnEnable() override { engine::LiveRegistry<RemotePersonConroller>::Join(this); }
  void OnDisable() override { engine::LiveRegistry<RemotePersonConroller>::Leave(this); }
};
