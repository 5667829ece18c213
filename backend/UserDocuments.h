#pragma once
// The player's documents on the backend as the store reads and writes them: JSON with one
// member per field in this order, missing values as null, dates as ISO 8601 text in UTC with a
// trailing "Z" (the minimum date without a zone). On reading, missing members keep the
// defaults and unknown members are ignored.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Json.h"

namespace backend {

using DateTime = std::chrono::system_clock::time_point;  // UTC
// The smallest date a document holds: written "0001-01-01T00:00:00".
inline constexpr DateTime kMinDateTime = DateTime::min();

// "2026-12-28T02:45:00Z" (with milliseconds when there are any); the minimum date without zone.
std::string ToIso8601(DateTime time);
// Accepts a trailing "Z", "+00:00" or no zone (read as UTC) and a fraction of any length;
// none for anything else. Years before the clock's range read as the minimum date.
std::optional<DateTime> FromIso8601(std::string_view text);

struct UserState {
  std::optional<std::vector<std::optional<std::string>>> SelectedWeapons;
};

struct UserStatistics {
  int Sesions = 0;
  int Sessions10Sec = 0;
  int Sessions1Minutes = 0;
  int Sessions5Minutes = 0;
  int Sessions10Minutes = 0;
  int Sessions30Minutes = 0;
  int Sessions60Minutes = 0;
  DateTime InstallationTime = kMinDateTime;
  DateTime FirstRunTime = std::chrono::system_clock::now();
  int GameRate = 0;
  int CancellGameRateCount = 0;
};

struct UserTasks {
  bool tutorialTasksCompleted = false;
  std::optional<std::vector<std::string>> completedTutorialTasks;
  // The task engine's records, kept as the engine wrote them.
  nlohmann::json activeTasks = nullptr;
};

struct UserTutorial {
  std::optional<std::vector<std::string>> MainState;
  std::optional<std::vector<std::string>> ContextState;
};

struct TesterState {
  bool DevelopeGUI = false;
};

struct ClientConfig {
  int CloudScriptRevision = 0;
  int TutorialVersion = 0;
  std::vector<std::string> RateUsPlatforms;
};

void to_json(nlohmann::ordered_json& j, const UserState& v);
void from_json(const nlohmann::json& j, UserState& v);
void to_json(nlohmann::ordered_json& j, const UserStatistics& v);
void from_json(const nlohmann::json& j, UserStatistics& v);
void to_json(nlohmann::ordered_json& j, const UserTasks& v);
void from_json(const nlohmann::json& j, UserTasks& v);
void to_json(nlohmann::ordered_json& j, const UserTutorial& v);
void from_json(const nlohmann::json& j, UserTutorial& v);
void to_json(nlohmann::ordered_json& j, const TesterState& v);
void from_json(const nlohmann::json& j, TesterState& v);
void to_json(nlohmann::ordered_json& j, const ClientConfig& v);
void from_json(const nlohmann::json& j, ClientConfig& v);

// Thrown for a document that is not JSON or not of its record's shape.
struct CorruptDocument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The record in `text`; CorruptDocument (naming `key` and the reason) when the text is no JSON
// object of the record's shape.
template <class T>
T ReadDocument(std::string_view key, std::string_view text) {
  std::string error;
  std::optional<nlohmann::json> document = engine::JsonUtility::Parse(text, key, &error);
  if (!document) throw CorruptDocument(error);
  try {
    T record{};
    from_json(*document, record);
    return record;
  } catch (const std::exception& e) {
    throw CorruptDocument(std::string(key) + ": " + e.what());
  }
}
template <class T>
std::string WriteDocument(const T& record) {
  // In declaration order, as the documents have always been written.
  nlohmann::ordered_json document;
  to_json(document, record);
  return document.dump();
}

}  // namespace backend
