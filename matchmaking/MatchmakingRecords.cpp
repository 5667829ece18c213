/*
 * Reads matchmaking requests on the receiving side and builds and names results. ReadValid parses
 * the text, fills the gaps an entry may have, converts the document and last applies IsValid, so a
 * request it returns names a scene in every entry.
 */
#include "matchmaking/MatchmakingRecords.h"

#include <algorithm>
#include <array>
#include <utility>

#include "config/ConfigKeys.h"
#include "platform/core/Debug.h"

bool MatchmakingRequest::IsValid() const {
  // none_of is true for an empty range, so a request with an empty list passes.
  return std::none_of(SortedMatchRequest.begin(), SortedMatchRequest.end(),
                      [](const MatchRequest& entry) { return entry.Scene.empty(); });
}

std::optional<MatchmakingRequest> MatchmakingRequest::ReadValid(std::string_view text, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<MatchmakingRequest> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  // Parse gets `error` itself, which is why this way out does not go through fail.
  std::optional<nlohmann::json> document = engine::JsonUtility::Parse(text, "MatchmakingRequest", error);
  if (!document) return std::nullopt;
  if (!document->is_object()) return fail("not a JSON object");
  auto list = document->find("SortedMatchRequest");
  if (list == document->end() || !list->is_array()) return fail("no SortedMatchRequest list");
  for (nlohmann::json& entry : *list) {
    if (!entry.is_object()) return fail("an entry of SortedMatchRequest is missing");
    // The gaps are filled before the conversion, since a JSON null does not convert to a
    // std::string. A missing Scene becomes "" here and is turned down by IsValid further down.
    for (const char* key : {"Scene", "GameMode", "Arrangement", "Scenario"}) {
      auto field = entry.find(key);
      if (field == entry.end() || field->is_null()) entry[key] = "";
    }
  }
  MatchmakingRequest request;
  try {
    from_json(*document, request);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (!request.IsValid()) return fail("an entry of SortedMatchRequest names no scene");
  return request;
}

MatchConnectionInfo MatchConnectionInfo::Error(std::int32_t result, std::string message) {
  MatchConnectionInfo info;
  info.MessageResult = result;
  info.TextMessage = std::move(message);
  return info;
}

std::string MatchConnectionInfo::ResultText(std::int32_t result) {
  static constexpr std::array<std::pair<std::int32_t, const char*>, 12> kNames = {{
      {Success, "Success"},
      {ThisVersionIsNotSupported, "ThisVersionIsNotSupported"},
      {NotHaveAvailableScenes, "NotHaveAvailableScenes"},
      {CreateMatchError, "CreateMatchError"},
      {CretedNewMatch, "CretedNewMatch"},
      {JoinedTheMatch, "JoinedTheMatch"},
      {NotFoundSceneName, "NotFoundSceneName"},
      {NotFoundMatch, "NotFoundMatch"},
      {RoomIsFull, "RoomIsFull"},
      {ServerNotFound, "ServerNotFound"},
      {InvalidRequest, "InvalidRequest"},
      {TimeoutException, "TimeoutException"},
  }};
  if (result == 0) return "0";
  std::string text;
  // Unsigned, so that a set sign bit is cleared and printed like the other bits.
  auto rest = static_cast<std::uint32_t>(result);
  // The table's ascending order gives the order of the names, and a named bit is cleared so that
  // only unnamed ones are left over. For 67 (64 + 2 + 1) the text is "Success, JoinedTheMatch, 1".
  for (const auto& [flag, name] : kNames) {
    if ((rest & static_cast<std::uint32_t>(flag)) == 0) continue;
    rest &= ~static_cast<std::uint32_t>(flag);
    if (!text.empty()) text += ", ";
    text += name;
  }
  if (rest != 0) {
    if (!text.empty()) text += ", ";
    text += std::to_string(rest);
  }
  return text;
}

bool IsConfigurationKey(std::string_view name) { return name.empty() || ConfigKeys::IsSafeName(name); }
