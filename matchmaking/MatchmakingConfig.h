#pragma once
// Where the matchmaking service is: placed in every scene from which a matchmaking request
// starts (or on an object kept across scene loads).

#include <string>

#include "platform/core/Component.h"

class MatchmakingConfig : public engine::Component {
 public:
  // Base address of the service; the player id follows it directly, so it ends with a '/'.
  std::string MatchmakingHost;
  float PingTimeout = 1.0f;  // seconds

  // The one in the loaded scenes, or null.
  static MatchmakingConfig* Instanse();
};
