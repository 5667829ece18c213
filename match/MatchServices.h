#pragma once
// What match play needs of the layers above it (the scene flow, the game's network objects, the
// dedicated server, the windows), as functions those layers register at start-up. An empty slot
// has the fallback its comment gives, so match play runs alone in tests and tools.

#include <functional>
#include <memory>
#include <string>

#include "config/LevelsConfig.h"
#include "platform/core/Task.h"

class RemotePersonConroller;
class ResultStatistics;
class Unit;

namespace engine {
class NetworkIdentity;
}

struct MatchServices {
  MatchServices() = delete;

  // The scene flow's scenario document of the selection, fetched unless it already is (its
  // errors are shown by the flow). Empty: the document the flow's slot below gives, or none.
  static inline std::function<engine::Task<void>()> LoadSelectedConfig;
  static inline std::function<std::shared_ptr<LevelsConfig::LevelConfig>()> CurrentConfig;

  // Every connected player has left the lobby for the match. Empty: true (nobody to wait for).
  static inline std::function<bool()> EveryPlayerLobbyReady;
  // That avatar's player has left the lobby for the match. Empty: true.
  static inline std::function<bool(const RemotePersonConroller*)> PersonLobbyReady;
  // That avatar's health is above 0. Empty: alive.
  static inline std::function<bool(const RemotePersonConroller*)> PersonAlive;
  // Portable items the avatar carries, and items it delivered. Empty: 0.
  static inline std::function<int(const RemotePersonConroller*)> PersonTakenItems;
  static inline std::function<int(const RemotePersonConroller*)> PersonUnloadedItems;

  // The dedicated server tells its launcher how many locations are left. Empty: nothing.
  static inline std::function<void(int)> SendRemainingWaves;
  // The network manager's menu camera off, and the match connection closed. Empty: nothing.
  static inline std::function<void()> DisableMenuCamera;
  static inline std::function<void()> CloseMatchConnection;
  // The network identity of the connected player with that client id; null when none is.
  static inline std::function<engine::NetworkIdentity*(const std::string&)> FindPlayerIdentity;

  // Windows: the boss health bar and the result window. Empty: nothing shown.
  static inline std::function<void(Unit*)> CreateBossHPBar;
  static inline std::function<void(const ResultStatistics&)> StartResult;

  // Every slot empty again (tests).
  static void Reset() {
    LoadSelectedConfig = {};
    CurrentConfig = {};
    EveryPlayerLobbyReady = {};
    PersonLobbyReady = {};
    PersonAlive = {};
    PersonTakenItems = {};
    PersonUnloadedItems = {};
    SendRemainingWaves = {};
    DisableMenuCamera = {};
    CloseMatchConnection = {};
    FindPlayerIdentity = {};
    CreateBossHPBar = {};
    StartResult = {};
  }
};
