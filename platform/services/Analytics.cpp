/*
 * Keeps the two analytics services and the API key override in one process-wide state. A service
 * is created as a file sink when it is first asked for with an empty slot, so Install has to run
 * before the first event for nothing to reach the default file.
 */
#include "platform/services/Analytics.h"

#include "platform/services/JsonLinesAnalyticsService.h"

namespace engine {

// Defined in the source that the build generates from its settings.
std::string_view BuildAnalyticsApiKey();

namespace {

struct Installed {
  std::shared_ptr<AnalyticsService> first;
  std::shared_ptr<AnalyticsService> second;
  std::optional<std::string> keyOverride;
};

Installed& State() {
  static Installed state;
  return state;
}

// `slot` is a reference into the shared state, so the sink made here is reused by later calls. The
// returned reference doesn't own the service; ask again after Install.
AnalyticsService& OrFileSink(std::shared_ptr<AnalyticsService>& slot, const char* name) {
  if (!slot) slot = std::make_shared<JsonLinesAnalyticsService>(name);
  return *slot;
}

}  // namespace

AnalyticsService& AnalyticsServices::First() { return OrFileSink(State().first, "metrica"); }

AnalyticsService& AnalyticsServices::Second() { return OrFileSink(State().second, "amplitude"); }

void AnalyticsServices::Install(std::shared_ptr<AnalyticsService> first, std::shared_ptr<AnalyticsService> second) {
  State().first = std::move(first);
  State().second = std::move(second);
}

std::string AnalyticsServices::SecondServiceApiKey() {
  // An override holding an empty text still wins over the build's key; only nullopt falls through.
  if (State().keyOverride) return *State().keyOverride;
  return std::string(BuildAnalyticsApiKey());
}

void AnalyticsServices::OverrideSecondServiceApiKeyForTests(std::optional<std::string> key) {
  State().keyOverride = std::move(key);
}

}  // namespace engine
