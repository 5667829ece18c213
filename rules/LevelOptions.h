#pragma once
// The level's damage switches. Nothing turns them on yet, so players never hurt each other.

#include "platform/core/Component.h"
#include "platform/core/Singleton.h"
#include "rules/Arrangement.h"

class LevelOptions : public engine::Component {
 public:
  static LevelOptions* Instance() {
    return engine::Singleton<LevelOptions>::Get({.objectName = "[PlayerLevelOptions]"});
  }

  bool PlayerVsPlayerDamage = false;  // a player's hits on another player reach that player
  bool FriendlyFireDamage = false;    // weapons also hurt bodies of their own side
};

// The server's copy of the match rules; nothing reads it yet.
class ServerGameRules : public engine::Component {
 public:
  static ServerGameRules* Instance() { return engine::Singleton<ServerGameRules>::Get(); }

 private:
  Arrangement::GameRulesConfig _gameRules;
};
