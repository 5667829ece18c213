#pragma once
// The outside product-analytics services, seen from the game: a named event with a dictionary
// of parameters, and a start call with an API key and the player's id for the one service that
// the game starts itself. Which services run is decided at start-up (Install); by default each
// one appends its events as JSON lines to a file in the data folder. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// A parameter value: a text or a number.
using AnalyticsValue = std::variant<std::string, long long, double>;
using AnalyticsParameters = std::map<std::string, AnalyticsValue>;

struct AnalyticsStartOptions {
  std::string apiKey;
  std::string userId;
  bool logging = false;             // the service's own diagnostic log
  bool trackSessionEvents = false;  // automatic events at the start and end of each period of use
};

class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;
  // May throw; the game's facade catches every failure of a service.
  virtual void Start(const AnalyticsStartOptions& options) = 0;
  virtual void LogEvent(std::string_view name, const AnalyticsParameters& parameters) = 0;
};

class AnalyticsServices {
 public:
  AnalyticsServices() = delete;

  // The mobile analytics service: it activates itself, the game only sends events.
  static AnalyticsService& First();
  // The service that the game starts with the API key and the player id.
  static AnalyticsService& Second();
  // Replaces the services; a null one goes back to its file sink.
  static void Install(std::shared_ptr<AnalyticsService> first, std::shared_ptr<AnalyticsService> second);

  // The second service's API key, the build setting TARNBY_ANALYTICS_API_KEY; empty when the
  // build has none. Never write it to a log or a file.
  static std::string SecondServiceApiKey();
  // Stands in for the build setting; nullopt restores it.
  static void OverrideSecondServiceApiKeyForTests(std::optional<std::string> key);
};

}  // namespace engine
