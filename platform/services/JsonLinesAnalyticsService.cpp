/*
 * Turns analytics calls into JSON objects and hands each to Append, which opens the file, adds one
 * line and closes it again. Start may also register pause and quit handlers that write through the
 * same path. Their ids are the state Start shares with StopTrackingSessions, which must run before
 * the object goes away because the handlers hold its address.
 */
#include "platform/services/JsonLinesAnalyticsService.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"

namespace engine {

namespace {

std::string UtcNow() {
  using namespace std::chrono;
  // Date and milliseconds come from this one reading, so they belong to the same moment.
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // The remainder keeps the part below a second: 1714557600123 gives 123.
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
}

nlohmann::json ToJson(const AnalyticsParameters& parameters) {
  // Begun as an object so that no parameters give {} and not null.
  nlohmann::json object = nlohmann::json::object();
  for (const auto& entry : parameters) {
    // Each value keeps its own JSON type, so a number is written without quotes.
    std::visit([&](const auto& value) { object[entry.first] = value; }, entry.second);
  }
  return object;
}

}  // namespace

JsonLinesAnalyticsService::JsonLinesAnalyticsService(std::string name) : _name(std::move(name)) {}

JsonLinesAnalyticsService::~JsonLinesAnalyticsService() { StopTrackingSessions(); }

std::filesystem::path JsonLinesAnalyticsService::path() const {
  return Application::persistentDataPath() / "analytics" / (_name + ".jsonl");
}

void JsonLinesAnalyticsService::Start(const AnalyticsStartOptions& options) {
  _logging = options.logging;
  // Nested pairs that begin with a string become JSON objects, hence the double braces around
  // userId. If this write throws, handlers from an earlier Start stay registered.
  Append({{"time", UtcNow()}, {"start", {{"userId", options.userId}}}});
  if (_logging) Debug::Log(Format("Analytics {0} started for user '{1}'", _name, options.userId));
  // Without this, a second Start would lose the old ids and every pause would be written twice.
  StopTrackingSessions();
  if (!options.trackSessionEvents) return;
  Append({{"time", UtcNow()}, {"event", "session_start"}});
  // Called from the engine's notices, which must not see a failed write.
  auto session = [this](const char* event) {
    try {
      Append({{"time", UtcNow()}, {"event", event}});
    } catch (const std::exception&) {
    }
  };
  // Resuming counts as a new session: paused true writes the end, false the next start.
  _pausedHandler =
      Application::paused.Add([session](bool paused) { session(paused ? "session_end" : "session_start"); });
  _quittingHandler = Application::quitting.Add([session] { session("session_end"); });
}

void JsonLinesAnalyticsService::LogEvent(std::string_view name, const AnalyticsParameters& parameters) {
  Append({{"time", UtcNow()}, {"event", name}, {"parameters", ToJson(parameters)}});
  if (_logging) Debug::Log(Format("Analytics {0}: {1}", _name, name));
}

void JsonLinesAnalyticsService::Append(nlohmann::json line) const {
  std::filesystem::path file = path();
  std::error_code error;
  // The error is not examined here; a missing folder shows up when the stream fails below.
  std::filesystem::create_directories(file.parent_path(), error);
  // Texts that are not UTF-8 are written with replacement characters rather than refused.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::ofstream out(file, std::ios::app | std::ios::binary);
  out << text << '\n';
  // Flushed before the check, since a failure of buffered text would otherwise surface only in the
  // destructor, unseen.
  out.flush();
  if (!out) throw std::runtime_error(Format("analytics file {0} cannot be written", file.string()));
}

void JsonLinesAnalyticsService::StopTrackingSessions() {
  if (_pausedHandler != 0) Application::paused.Remove(_pausedHandler);
  if (_quittingHandler != 0) Application::quitting.Remove(_quittingHandler);
  // Zero means not registered, so a repeated call removes nothing.
  _pausedHandler = _quittingHandler = 0;
}

}  // namespace engine
