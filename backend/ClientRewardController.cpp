/*
 * Sends the wave award through OnlinePlayfabController as a cloud function, and throws when no
 * answer came or the script reported an error, so that whoever awaits the task learns of it.
 */
#include "backend/ClientRewardController.h"

#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "backend/OnlinePlayfabController.h"
#include "backend/PlayfabRequest.h"

engine::Task<void> ClientRewardController::PendingWaveAward(std::string /*player*/, int reward) {
  engine::Task<std::optional<backend::CloudScriptResult>> run =
      OnlinePlayfabController::CloudScriptRequest(kWaveAwardFunction, nlohmann::json(reward), backend::kEndlessRetries);
  std::optional<backend::CloudScriptResult> result = co_await run;
  if (!result || result->Error) throw std::runtime_error("the wave award was not booked");
}
