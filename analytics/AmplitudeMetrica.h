#pragma once
// The wrapper of the second analytics service. Made by the first report, it waits for the
// player's login, starts the service with the build's API key and the player id, and from then
// on lives for the whole run. Events reported before that are dropped for this service.

#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/Task.h"
#include "platform/services/Analytics.h"

class AmplitudeMetrica : public engine::Component {
 public:
  AmplitudeMetrica();

  // The live wrapper, made on "[AmplitudeMetrica]" when there is none (its start-up begins).
  static AmplitudeMetrica* Instance();

  void ReportEvent(std::string_view eventName);
  void ReportEvent(std::string_view eventName, const engine::AnalyticsParameters& parameters);

  bool IsInitialized() const { return _isInitialized; }

  void Awake() override;
  // Tells the tutorial that the application went to the background or came back.
  void OnApplicationPause(bool paused) override;

 private:
  static engine::Task<void> StartUp(engine::Ref<AmplitudeMetrica> self);
  static engine::Ref<AmplitudeMetrica>& Current();

  bool _isInitialized = false;
  std::string _apiKey;
};
