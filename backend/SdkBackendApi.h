/*
 * Declares the backend interface's implementation, split into two groups of calls: those of the
 * signed-in player and, at the end, those that work with server credentials. Calls that reach the
 * backend return a task that yields a PlayfabResult, so a caller awaits the task and then looks at
 * the result; HasDeveloperKey and SetServerCredentials return directly. Arguments are taken by
 * value, so a task that is still running does not depend on the caller's strings and lists.
 */
#pragma once
// The game's backend calls over the backend SDK's client and server interfaces.

#include "backend/BackendApi.h"

namespace backend {

// Final, so behaviour is varied by writing another BackendApi, not by deriving from this one.
class SdkBackendApi final : public BackendApi {
 public:
  engine::Task<PlayfabResult<LoginResult>> LoginWithCustomID(std::string customId, bool createAccount) override;
  engine::Task<PlayfabResult<LoginResult>> LoginWithAndroidDeviceID(std::string deviceId, std::string model,
                                                                    std::string os, bool createAccount) override;
  engine::Task<PlayfabResult<CombinedInfo>> GetPlayerCombinedInfo(std::vector<std::string> userDataKeys,
                                                                  std::vector<std::string> readOnlyKeys) override;
  // Empty as the result type means that success carries no data; only the outcome matters to the
  // caller.
  engine::Task<PlayfabResult<Empty>> UpdateUserData(std::string key, std::string json) override;
  engine::Task<PlayfabResult<std::map<std::string, std::string>>> GetUserReadOnlyData(
      std::vector<std::string> keys) override;
  engine::Task<PlayfabResult<InventoryResult>> GetUserInventory() override;
  engine::Task<PlayfabResult<std::vector<StoreItem>>> GetStoreItems(std::string storeId) override;
  // The caller names the price and currency it expects to pay. The result is a list, so callers
  // must not count on exactly one item.
  engine::Task<PlayfabResult<std::vector<ItemInstance>>> PurchaseItem(std::string itemId, std::string storeId,
                                                                      std::uint32_t price,
                                                                      std::string currency) override;
  engine::Task<PlayfabResult<UnlockResult>> UnlockContainerItem(std::string containerItemId) override;
  engine::Task<PlayfabResult<std::string>> UpdateUserTitleDisplayName(std::string name) override;
  engine::Task<PlayfabResult<CloudScriptResult>> ExecuteCloudScript(std::string functionName, nlohmann::json argument,
                                                                    int revision) override;
  engine::Task<PlayfabResult<std::map<std::string, std::string>>> GetTitleData(std::vector<std::string> keys) override;
  engine::Task<PlayfabResult<std::vector<LeaderboardEntry>>> GetLeaderboard(std::string statistic, int startPosition,
                                                                            int maxResultsCount) override;
  // Takes no start position, unlike GetLeaderboard: the player's own place decides which entries
  // come back.
  engine::Task<PlayfabResult<std::vector<LeaderboardEntry>>> GetLeaderboardAroundPlayer(std::string statistic,
                                                                                        int maxResultsCount) override;
  engine::Task<PlayfabResult<std::vector<StatisticValue>>> GetPlayerStatistics() override;

  // Answers at once without a task, so it can be asked before one of the Server calls is started.
  bool HasDeveloperKey() const override;
  void SetServerCredentials(std::string titleId, std::string developerKey) override;
  engine::Task<PlayfabResult<std::map<std::string, std::string>>> ServerGetTitleData(
      std::vector<std::string> keys) override;
  engine::Task<PlayfabResult<Empty>> ServerSetTitleData(std::string key, std::string value) override;
};

}  // namespace backend
