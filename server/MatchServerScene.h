#pragma once
// The networked part of a match scene, alike on the dedicated server and on its clients: the
// game's network manager and the player object every connection gets, which carries the
// per-player connection controller, the per-player network commands and the avatar. Both peers must build
// the player object alike: its behaviours are numbered in the order they were added.

#include "net/VornhelmNetworkManager.h"
#include "platform/core/GameObject.h"

class MatchServerScene {
 public:
  MatchServerScene() = delete;

  // The player object template "MatchPlayer", whose avatar builds `rigTemplate` (the plain
  // first-person rig when null) for its owner. GameMatchServices::Register must have run.
  static engine::GameObject* PlayerTemplate(engine::GameObject* rigTemplate = nullptr);

  // Builds the network manager in the active scene. When it starts, it serves the game port of
  // the dedicated server (VornhelmNetworkManager::DedicatedServer), or joins MatchAddress.
  static VornhelmNetworkManager* Build(engine::GameObject* rigTemplate = nullptr);
};
