#include "analytics/AmplitudeMetrica.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Singleton.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"

namespace {

bool IsApiKey(const std::string& key) {
  return key.size() == 32 && std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isxdigit(c); });
}

}  // namespace

AmplitudeMetrica::AmplitudeMetrica() : _apiKey(engine::AnalyticsServices::SecondServiceApiKey()) {}

AmplitudeMetrica* AmplitudeMetrica::Instance() { return engine::Singleton<AmplitudeMetrica>::Get(); }

engine::Ref<AmplitudeMetrica>& AmplitudeMetrica::Current() {
  static engine::Ref<AmplitudeMetrica> instance;
  return instance;
}

void AmplitudeMetrica::Awake() { StartUp(engine::Ref<AmplitudeMetrica>(this)); }

engine::Task<void> AmplitudeMetrica::StartUp(engine::Ref<AmplitudeMetrica> self) {
  if (Current()) {
    engine::Destroy(self->gameObject());
    co_return;
  }
  Current() = self;
  try {
    engine::Task<void> login = PlayerDataController::Instanse()->AuthenticatedTask();
    co_await login;
    // A scene load may have taken the wrapper while it waited; the next report makes a new one.
    if (!self) co_return;
    if (!IsApiKey(self->_apiKey)) {
      // Said once a run: a wrapper that stays off is made again after every scene load. A build
      // without a key is the usual local build; a key that is no key is a fault of the build.
      // The key itself never goes to the log.
      static std::optional<std::string> saidFor;
      if (saidFor != self->_apiKey) {
        saidFor = self->_apiKey;
        if (self->_apiKey.empty()) {
          engine::Debug::Log("This build has no API key for the second analytics service; it stays off", self.get());
        } else {
          engine::Debug::LogWarning("This build has no valid API key for the second analytics service; it stays off",
                                    self.get());
        }
      }
      co_return;
    }
    engine::AnalyticsServices::Second().Start({.apiKey = self->_apiKey,
                                               .userId = PlayerDataController::Instanse()->ID(),
                                               .logging = true,
                                               .trackSessionEvents = true});
    engine::DontDestroyOnLoad(self->gameObject());
    self->_isInitialized = true;
  } catch (const std::exception& error) {
    engine::Debug::LogException(error, self.get());
  }
}

void AmplitudeMetrica::ReportEvent(std::string_view eventName) { ReportEvent(eventName, {}); }

void AmplitudeMetrica::ReportEvent(std::string_view eventName, const engine::AnalyticsParameters& parameters) {
  if (_isInitialized) engine::AnalyticsServices::Second().LogEvent(eventName, parameters);
}

void AmplitudeMetrica::OnApplicationPause(bool paused) {
  TutorialAPI::TutorialEvents& events = TutorialAPI::Instance()->Events;
  if (paused) {
    events.OnApplicationPause.Invoke();
  } else {
    events.OnApplicationResume.Invoke();
  }
}
