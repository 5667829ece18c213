#pragma once
// The server's watch over every player avatar: when a player dies, part of the supply items the
// player carried is scattered on the ground around the body for the others to pick up. Avatars
// join it on the server when they start and leave when disabled (through IPlayersRegistry, set
// up by InstallForAvatars).

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Singleton.h"
#include "player/IPlayersRegistry.h"

class RemotePersonConroller;

class PlayersManager : public engine::Component, public IPlayersRegistry {
 public:
  // The share of the carried items a death drops (rounded up), and how far from the body.
  static constexpr float kDropShare = 0.3f;
  static constexpr float kDropDistance = 2.f;

  // The scene's registry, made on "[PlayersManager]" on first use.
  static PlayersManager* Instance() { return engine::Singleton<PlayersManager>::Get(); }
  // Makes the server's avatars join Instance() when they start.
  static void InstallForAvatars();

  // Dead (health 0 or less) or alive, by the avatar's health now.
  void AddPlayer(RemotePersonConroller* player) override;
  void RemovePlayer(RemotePersonConroller* player) override;
  // Drops the last ceil(count x kDropShare) carried items around the body, the last one first,
  // spread evenly on a circle starting straight ahead (world forward).
  void PlayerDied(RemotePersonConroller* player);

  const std::vector<engine::Ref<RemotePersonConroller>>& AlivePlayers() const { return _alivePlayers; }
  const std::vector<engine::Ref<RemotePersonConroller>>& DeadPlayers() const { return _deadPlayers; }

  void Update() override;

 private:
  std::vector<engine::Ref<RemotePersonConroller>> _alivePlayers;
  std::vector<engine::Ref<RemotePersonConroller>> _deadPlayers;
};
