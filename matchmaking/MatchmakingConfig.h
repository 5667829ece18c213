#pragma once
// Where the matchmaking service is: placed in every scene from which a matchmaking request
// starts (or on an object kept across scene loads). The program's client keeps one across its
// scenes, its host taken from the setting TARNBY_MATCHMAKING_HOST.

#include <string>

#include "platform/core/Component.h"

class MatchmakingConfig : public engine::Component {
 public:
  static constexpr const char* kHostSetting = "TARNBY_MATCHMAKING_HOST";

  // Base address of the service; the player id follows it directly, so it ends with a '/'.
  std::string MatchmakingHost;
  float PingTimeout = 1.0f;  // seconds

  // The one in the loaded scenes, or null.
  static MatchmakingConfig* Instanse();

  // The base address the setting gives, with the '/' the player id needs; empty when the
  // setting is unset or is no http or https address (logged).
  static std::string HostFromSettings();
  // The client's own: found, or made on "[MatchmakingConfig]" kept across scene loads with
  // the host from the settings.
  static MatchmakingConfig* ForClient();
};
