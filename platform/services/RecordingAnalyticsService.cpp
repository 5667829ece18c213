/*
 * Stores starts and events in two separate lists, in the order of the calls, for a test to read
 * back.
 */
#include "platform/services/RecordingAnalyticsService.h"

#include <stdexcept>

namespace engine {

void RecordingAnalyticsService::Start(const AnalyticsStartOptions& options) {
  if (failing) throw std::runtime_error("analytics service failed to start");
  _starts.push_back(options);
}

void RecordingAnalyticsService::LogEvent(std::string_view name, const AnalyticsParameters& parameters) {
  if (failing) throw std::runtime_error("analytics service failed");
  // The name is copied because the view may not outlive the call.
  _events.push_back(Event{std::string(name), parameters});
}

std::vector<std::string> RecordingAnalyticsService::names() const {
  std::vector<std::string> result;
  for (const Event& e : _events) result.push_back(e.name);
  return result;
}

// Empties both lists but leaves `failing` as it was.
void RecordingAnalyticsService::Clear() {
  _events.clear();
  _starts.clear();
}

}  // namespace engine
