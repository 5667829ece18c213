/*
 * Works out a player's premium status from the inventory the backend holds. Read fetches the
 * items, retrying lost answers, and hands them to FromInventory together with the time from
 * NowUtc. A read that fails for good ends as NoStatus, not as an exception.
 */
#include "server/BackendPlayerStatus.h"

#include <chrono>
#include <ctime>

#include "platform/core/Debug.h"
#include "platform/services/Backend.h"

PremiumStatus BackendPlayerStatus::FromInventory(const std::vector<engine::BackendItemInstance>& items,
                                                 const std::string& nowUtc) {
  PremiumStatus status = PremiumStatus::NoStatus;
  for (const engine::BackendItemInstance& item : items) {
    // Fixed-width UTC times compare as texts.
    if (item.expiration.empty() || item.expiration <= nowUtc) continue;
    // Gold overwrites silver, while silver only fills an empty status, so the order of the items
    // does not matter.
    if (item.itemClass == "GoldStatus") status = PremiumStatus::Gold;
    if (item.itemClass == "SilverStatus" && status == PremiumStatus::NoStatus) status = PremiumStatus::Silver;
  }
  return status;
}

std::string BackendPlayerStatus::NowUtc() {
  std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

engine::Task<PremiumStatus> BackendPlayerStatus::Read(std::string playerId) {
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    engine::Task<engine::BackendResult<engine::GetUserInventoryResult>> read =
        engine::Backend::Server().GetUserInventory({.playerId = playerId});
    engine::BackendResult<engine::GetUserInventoryResult> result = co_await read;
    if (result.ok()) co_return FromInventory(result->inventory, NowUtc());
    const bool lost = result.error()->code == engine::BackendErrorCode::ConnectionError;
    // Only a connection error is asked again; with another error the first answer is final.
    if (!lost || attempt == kAttempts) {
      engine::Debug::LogWarning(
          engine::Format("The backend did not tell the status of player {0} ({1}); rewarded as without status",
                         playerId, result.error()->Report()));
      break;
    }
    // Waits 0.5 s after the first lost answer and 1 s after the second.
    co_await engine::Delay(0.5 * attempt);
  }
  co_return PremiumStatus::NoStatus;
}
