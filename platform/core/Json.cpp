#include "platform/core/Json.h"

namespace engine {

bool JsonUtility::FromJsonOverwrite(std::string_view text, JsonOverwritable& target, std::string* error) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return true;
  nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    if (error != nullptr) *error = "not a JSON object";
    return false;
  }
  try {
    target.OverwriteFromJson(document);
    return true;
  } catch (const nlohmann::json::exception& e) {
    if (error != nullptr) *error = e.what();
    return false;
  }
}

}  // namespace engine
