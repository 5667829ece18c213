#pragma once
// What the HUD's tests share: recorded analytics and the client's basics a HUD stands on.

#include <memory>

#include "platform/core/GameObject.h"
#include "platform/services/Analytics.h"
#include "platform/services/RecordingAnalyticsService.h"
#include "platform/ui/EventSystem.h"

namespace hudtest {

// Both analytics services recorded while the test runs; none installed after it.
class RecordedAnalytics {
 public:
  RecordedAnalytics() : service(std::make_shared<engine::RecordingAnalyticsService>()) {
    engine::AnalyticsServices::Install(service, std::make_shared<engine::RecordingAnalyticsService>());
    engine::AnalyticsServices::OverrideSecondServiceApiKeyForTests("0123456789abcdef0123456789ABCDEF");
  }
  ~RecordedAnalytics() {
    engine::AnalyticsServices::Install(nullptr, nullptr);
    engine::AnalyticsServices::OverrideSecondServiceApiKeyForTests(std::nullopt);
  }
  RecordedAnalytics(const RecordedAnalytics&) = delete;
  RecordedAnalytics& operator=(const RecordedAnalytics&) = delete;

  std::shared_ptr<engine::RecordingAnalyticsService> service;
};

// The event system and a player data store of type Store on an object kept across loads.
template <class Store>
Store* ClientBasics() {
  engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
  engine::GameObject* kept = engine::GameObject::Create("Kept");
  engine::DontDestroyOnLoad(kept);
  return kept->AddComponent<Store>();
}

}  // namespace hudtest
