#include "matchmaking/MatchmakingConfig.h"

#include "platform/core/Singleton.h"

MatchmakingConfig* MatchmakingConfig::Instanse() {
  return engine::Singleton<MatchmakingConfig>::Get({.findOnly = true});
}
