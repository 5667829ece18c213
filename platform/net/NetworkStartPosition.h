#pragma once
// A place where a server's network manager puts the player object of a new connection. The
// manager takes the enabled start positions in its world in turn; a start position with child
// objects offers those as its spots, so players of one start do not stand inside each other.

#include "platform/core/Component.h"
#include "platform/core/LiveRegistry.h"

namespace engine {

class NetworkStartPosition : public Component {
 protected:
  void OnEnable() override { LiveRegistry<NetworkStartPosition>::Join(this); }
  void OnDisable() override { LiveRegistry<NetworkStartPosition>::Leave(this); }
};

}  // namespace engine
