#pragma once
// What the dedicated server's first scene holds: the network manager serving the game port,
// whose player object carries the per-player connection controller. A level scene replaces it
// with the level's own network manager.

#include "platform/net/NetworkManager.h"

class MatchServerScene {
 public:
  MatchServerScene() = delete;

  // Builds the manager in the active scene and starts the server on GameServer::UNetPort().
  // A port that cannot be taken stops the match and quits with GameServer::kExitCannotListen.
  // Returns the manager (not listening after such a failure).
  static engine::NetworkManager* Build();
};
