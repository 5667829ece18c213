/*
 * Asks the backend which player owns a session ticket and turns the answer into a verdict; each
 * failure returns early, so the admitting return is reached only when that player equals the
 * client id.
 */
#include "tools/matchmaker/TicketCheck.h"

#include <nlohmann/json.hpp>

#include "platform/io/HttpClient.h"
#include "platform/services/BackendError.h"
#include "platform/services/BackendTransport.h"

namespace tools {

TicketVerdict CheckTicket(const BackendCheckOptions& backend, const std::string& clientId, const std::string& ticket) {
  if (ticket.empty()) return {401, "the request carries no session ticket"};
  nlohmann::json request = {{"sessionTicket", ticket}};
  engine::HttpResponse response =
      engine::HttpClient(backend.timeoutSeconds)
          .SendPostJson(backend.baseUrl + "/" + engine::BackendOperation::AuthenticateSessionTicket, request.dump(),
                        {{engine::kBackendDeveloperKeyHeader, backend.developerKey},
                         {engine::kBackendTitleHeader, backend.titleId}});
  // With exceptions off, a body that is not JSON becomes a discarded value, which is not an
  // object. Status 0 is tested first so that the transport's own error is reported instead of an
  // unreadable answer.
  nlohmann::json answer = nlohmann::json::parse(response.body, nullptr, false);
  if (response.status == 0) return {503, "the backend cannot be asked: " + response.error};
  if (!answer.is_object())
    return {503, "the backend's answer is unreadable (HTTP " + std::to_string(response.status) + ")"};
  if (response.status != 200) {
    // A missing errorCode reads as 0 and takes the 503 path unless it equals the invalid-ticket
    // code.
    int code = answer.value("errorCode", 0);
    if (code == engine::BackendErrorCode::InvalidSessionTicket) return {401, "the session ticket is not valid"};
    return {503, "the backend refused the check: " + answer.value("error", std::string("an unnamed error")) +
                     " (HTTP " + std::to_string(response.status) + ")"};
  }
  const nlohmann::json* player = answer.contains("playerId") ? &answer["playerId"] : nullptr;
  // The order matters: get<std::string>() throws on a non-string, so is_string() must come before
  // it.
  if (player == nullptr || !player->is_string() || player->get<std::string>().empty()) {
    return {503, "the backend's answer names no player"};
  }
  if (player->get<std::string>() != clientId) return {403, "the session ticket belongs to another player"};
  return {};
}

}  // namespace tools
