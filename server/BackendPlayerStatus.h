#pragma once
// The premium status the backend holds for a player, which the match's reward factors follow:
// a gold or silver status item that has not expired. What a client claims counts for nothing.

#include <string>
#include <vector>

#include "foundations/PremiumStatus.h"
#include "platform/core/Task.h"
#include "platform/services/BackendModels.h"

class BackendPlayerStatus {
 public:
  BackendPlayerStatus() = delete;

  static constexpr int kAttempts = 3;  // a lost answer is asked again this often in all

  // The status the items give at `nowUtc` (ISO 8601 in UTC, as the backend writes times): gold
  // over silver; an item without an expiry time gives none.
  static PremiumStatus FromInventory(const std::vector<engine::BackendItemInstance>& items, const std::string& nowUtc);
  // The player's status read through the backend's server interface; NoStatus (logged) when
  // the backend cannot say.
  static engine::Task<PremiumStatus> Read(std::string playerId);
  // Now in the backend's time format.
  static std::string NowUtc();
};
