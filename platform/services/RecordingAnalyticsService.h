#pragma once
// An analytics service for tests: it keeps what it was sent and can be told to fail.

#include <string>
#include <utility>
#include <vector>

#include "platform/services/Analytics.h"

namespace engine {

class RecordingAnalyticsService final : public AnalyticsService {
 public:
  struct Event {
    std::string name;
    AnalyticsParameters parameters;
  };

  void Start(const AnalyticsStartOptions& options) override;
  void LogEvent(std::string_view name, const AnalyticsParameters& parameters) override;

  const std::vector<Event>& events() const { return _events; }
  std::vector<std::string> names() const;
  const std::vector<AnalyticsStartOptions>& starts() const { return _starts; }
  void Clear();

  // While set, every call throws std::runtime_error (after recording nothing).
  bool failing = false;

 private:
  std::vector<Event> _events;
  std::vector<AnalyticsStartOptions> _starts;
};

}  // namespace engine
