#pragma once
// Recorded analytics events as one line each, so that a test compares whole sequences:
// Name{key:"text", key:12, key:0.5}; texts are quoted, so a number sent as text shows.

#include <string>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/services/RecordingAnalyticsService.h"

namespace testsupport {

inline std::string Render(const engine::AnalyticsValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return "\"" + *text + "\"";
  if (const auto* number = std::get_if<long long>(&value)) return std::to_string(*number);
  return engine::Format("{0}f", std::get<double>(value));
}

inline std::string Render(const engine::RecordingAnalyticsService::Event& event) {
  std::string line = event.name + "{";
  bool first = true;
  for (const auto& [key, value] : event.parameters) {
    if (!first) line += ", ";
    first = false;
    line += key + ":" + Render(value);
  }
  return line + "}";
}

inline std::vector<std::string> Lines(const engine::RecordingAnalyticsService& service) {
  std::vector<std::string> lines;
  for (const auto& event : service.events()) lines.push_back(Render(event));
  return lines;
}

}  // namespace testsupport
