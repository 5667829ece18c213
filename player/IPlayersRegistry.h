#pragma once
// The server's registry of players that watches them die and come back (the match's players
// manager). Avatars join it on the server when they start and leave it when disabled.

class RemotePersonConroller;

class IPlayersRegistry {
 public:
  virtual ~IPlayersRegistry() = default;

  virtual void AddPlayer(RemotePersonConroller* player) = 0;
  virtual void RemovePlayer(RemotePersonConroller* player) = 0;
};
