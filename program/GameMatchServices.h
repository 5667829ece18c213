#pragma once
// What match play and the avatars ask of the layers above them, filled in once at start-up: the
// scene loader's scenario, the players' lobby-ready flags and damage step from their network
// commands, the launcher's remaining waves, the network manager's camera and connection, the
// result window, and the players registry the server's avatars join.

class GameMatchServices {
 public:
  GameMatchServices() = delete;

  static void Register();
};
