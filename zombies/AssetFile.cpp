/*
 * Reads a file in two steps, text and then JSON, and turns a failure of either into one log line
 * and an empty result.
 */
#include "zombies/AssetFile.h"

#include <string>

#include "platform/core/Debug.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"

std::optional<nlohmann::json> ReadAssetObject(const std::filesystem::path& file, std::string_view what) {
  std::optional<std::string> text = engine::Files::ReadAllText(file);
  // Set beforehand because an unread file skips the parser; an empty reason leaves the brackets
  // out of the line.
  std::string error = text ? std::string() : std::string("it cannot be read");
  std::optional<nlohmann::json> parsed;
  if (text) parsed = engine::JsonUtility::Parse(*text, file.string(), &error);
  if (!parsed || !parsed->is_object()) {
    engine::Debug::LogError(engine::Format("{0} {1} is not a JSON object{2}", what, file.string(),
                                           error.empty() ? std::string() : " (" + error + ")"));
    return std::nullopt;
  }
  return parsed;
}
