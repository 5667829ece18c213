/*
 * Finds or makes the component that tells the client where the matchmaking service is; the
 * environment is read only when ForClient has to make one.
 */
#include "matchmaking/MatchmakingConfig.h"

#include <cstdlib>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Singleton.h"
#include "platform/io/HttpClient.h"

MatchmakingConfig* MatchmakingConfig::Instanse() {
  return engine::Singleton<MatchmakingConfig>::Get({.findOnly = true});
}

std::string MatchmakingConfig::HostFromSettings() {
  const char* value = std::getenv(kHostSetting);
  if (value == nullptr || *value == '\0') return {};
  std::string host = value;
  if (!engine::Url::Parse(host)) {
    engine::Debug::LogError(engine::Format("{0} \"{1}\" is no http or https address; ignored", kHostSetting, host));
    return {};
  }
  // The text has at least one character here, so back() may be called. A value ending in "/api"
  // becomes "/api/", one ending in "/api/" stays as it is.
  if (host.back() != '/') host += '/';
  return host;
}

MatchmakingConfig* MatchmakingConfig::ForClient() {
  // A component that is found comes back as it stands, even with an empty host.
  if (MatchmakingConfig* found = Instanse()) return found;
  engine::GameObject* object = engine::GameObject::Create("[MatchmakingConfig]");
  engine::DontDestroyOnLoad(object);
  auto* config = object->AddComponent<MatchmakingConfig>();
  config->MatchmakingHost = HostFromSettings();
  if (config->MatchmakingHost.empty()) {
    engine::Debug::Log(engine::Format("{0} is not set: the client has no matchmaking service", kHostSetting));
  }
  return config;
}
