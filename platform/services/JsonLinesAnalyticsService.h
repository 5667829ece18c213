#pragma once
// An analytics service that appends every event as one JSON line to
// "<persistentDataPath>/analytics/<name>.jsonl":
//   {"time":"2024-05-01T10:00:00.123Z","event":"StartScene.Init","parameters":{"playerID":"42"}}
// The start call writes a line with the user id (never the API key). With session tracking on,
// "session_start" and "session_end" lines follow the application's pauses and its quit.
// A line that cannot be written throws; the game's facade drops that event.

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/services/Analytics.h"

namespace engine {

class JsonLinesAnalyticsService final : public AnalyticsService {
 public:
  explicit JsonLinesAnalyticsService(std::string name);
  ~JsonLinesAnalyticsService() override;
  JsonLinesAnalyticsService(const JsonLinesAnalyticsService&) = delete;
  JsonLinesAnalyticsService& operator=(const JsonLinesAnalyticsService&) = delete;

  void Start(const AnalyticsStartOptions& options) override;
  void LogEvent(std::string_view name, const AnalyticsParameters& parameters) override;

  // Read at every write, so that it follows the data folder.
  std::filesystem::path path() const;

 private:
  void Append(nlohmann::json line) const;
  void StopTrackingSessions();

  std::string _name;
  bool _logging = false;
  int _pausedHandler = 0;
  int _quittingHandler = 0;
};

}  // namespace engine
