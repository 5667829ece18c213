/*
 * Describes what can be asked of the backend and the plain values it answers with. Each request
 * returns a Task that yields a PlayfabResult around one of these structs, a string, a list or a
 * map, so callers wait for the task and then look at the result. One client is installed for the
 * whole process and is reached through Current. The to_json functions write the answer types as
 * JSON under the names of their fields.
 */
#pragma once
// The calls the game makes to the online backend, as the store and the title data need them.
// The SDK's client (and, on the dedicated server, its server interface) stands behind it; a
// test double answers them in tests. Every call completes on the main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/PlayfabResult.h"
#include "backend/UserDocuments.h"
#include "platform/core/Task.h"

namespace backend {

// OnlinePlayfabController treats NewlyCreated, or a missing LastLoginTime, as a first visit and
// resets the tutorial before it reads the account.
struct LoginResult {
  std::string PlayFabId;
  std::string SessionTicket;
  bool NewlyCreated = false;
  std::optional<DateTime> LastLoginTime;
};

// ItemClass decides how the store uses the item, for example Weapon or GoldStatus. Expiration is
// empty when the answer gave no end time.
struct ItemInstance {
  std::string ItemId;
  std::string ItemClass;
  std::optional<DateTime> Expiration;
};

struct InventoryResult {
  std::vector<ItemInstance> Inventory;
  // Currency code to balance. The store requires SC, PC and AD here and throws when one is absent.
  std::map<std::string, int> VirtualCurrency;
};

// One answer that carries what the start-up needs, so it takes a single round trip. A key missing
// from a map means that no such document came back, which readers treat differently from a
// document that cannot be read.
struct CombinedInfo {
  std::optional<std::string> DisplayName;
  std::map<std::string, std::string> UserData;          // key -> document text
  std::map<std::string, std::string> UserReadOnlyData;  // key -> record text
  std::vector<ItemInstance> Inventory;
  std::map<std::string, int> VirtualCurrency;
};

struct StoreItem {
  std::string ItemId;
  // Prices are unsigned while balances are signed, so compare the two in a wider signed type.
  std::map<std::string, std::uint32_t> VirtualCurrencyPrices;
};

struct UnlockResult {
  std::vector<ItemInstance> GrantedItems;
  // OpenContainer adds these amounts to the balance it holds; they are not taken as new totals.
  std::map<std::string, int> VirtualCurrency;
};

// A call can fail on two levels: the request itself, reported by the surrounding PlayfabResult,
// and the script, reported by Error inside a request that succeeded. Check both before using
// FunctionResult.
struct CloudScriptResult {
  nlohmann::json FunctionResult;
  std::optional<std::string> Error;  // the script's own failure
  std::vector<std::string> Logs;
};

struct LeaderboardEntry {
  int Position = 0;  // 0 is the top
  std::string PlayFabId;
  std::string DisplayName;
  int StatValue = 0;
};

struct StatisticValue {
  std::string StatisticName;
  int Value = 0;
};

// Stands in as the payload of calls that report only success or failure, since PlayfabResult is
// given a type each time.
struct Empty {};

// Strings and lists are taken by value, so an implementation can keep them for as long as its task
// runs, whatever becomes of the caller's copies.
class BackendApi {
 public:
  virtual ~BackendApi() = default;

  // Client interface.
  virtual engine::Task<PlayfabResult<LoginResult>> LoginWithCustomID(std::string customId, bool createAccount) = 0;
  virtual engine::Task<PlayfabResult<LoginResult>> LoginWithAndroidDeviceID(std::string deviceId, std::string model,
                                                                            std::string os, bool createAccount) = 0;
  virtual engine::Task<PlayfabResult<CombinedInfo>> GetPlayerCombinedInfo(std::vector<std::string> userDataKeys,
                                                                          std::vector<std::string> readOnlyKeys) = 0;
  virtual engine::Task<PlayfabResult<Empty>> UpdateUserData(std::string key, std::string json) = 0;
  virtual engine::Task<PlayfabResult<std::map<std::string, std::string>>> GetUserReadOnlyData(
      std::vector<std::string> keys) = 0;
  virtual engine::Task<PlayfabResult<InventoryResult>> GetUserInventory() = 0;
  virtual engine::Task<PlayfabResult<std::vector<StoreItem>>> GetStoreItems(std::string storeId) = 0;
  virtual engine::Task<PlayfabResult<std::vector<ItemInstance>>> PurchaseItem(std::string itemId, std::string storeId,
                                                                              std::uint32_t price,
                                                                              std::string currency) = 0;
  virtual engine::Task<PlayfabResult<UnlockResult>> UnlockContainerItem(std::string containerItemId) = 0;
  virtual engine::Task<PlayfabResult<std::string>> UpdateUserTitleDisplayName(std::string name) = 0;
  // The revision picks which published version of the script runs; the store passes the one from
  // its client configuration.
  virtual engine::Task<PlayfabResult<CloudScriptResult>> ExecuteCloudScript(std::string functionName,
                                                                            nlohmann::json argument, int revision) = 0;
  virtual engine::Task<PlayfabResult<std::map<std::string, std::string>>> GetTitleData(
      std::vector<std::string> keys) = 0;
  virtual engine::Task<PlayfabResult<std::vector<LeaderboardEntry>>> GetLeaderboard(std::string statistic,
                                                                                    int startPosition,
                                                                                    int maxResultsCount) = 0;
  virtual engine::Task<PlayfabResult<std::vector<LeaderboardEntry>>> GetLeaderboardAroundPlayer(
      std::string statistic, int maxResultsCount) = 0;
  // Every statistic of the player.
  virtual engine::Task<PlayfabResult<std::vector<StatisticValue>>> GetPlayerStatistics() = 0;

  // Server interface: only with a developer key (a server process that read its key file).
  virtual bool HasDeveloperKey() const = 0;
  virtual void SetServerCredentials(std::string titleId, std::string developerKey) = 0;
  virtual engine::Task<PlayfabResult<std::map<std::string, std::string>>> ServerGetTitleData(
      std::vector<std::string> keys) = 0;
  virtual engine::Task<PlayfabResult<Empty>> ServerSetTitleData(std::string key, std::string value) = 0;

  // The process's client; null until one is installed.
  static BackendApi* Current();
  // Replaces the client that was there and drops this slot's share in it. Current hands out a
  // pointer without ownership, so fetch it again for each call instead of keeping it across an
  // Install.
  static void Install(std::shared_ptr<BackendApi> api);
};

// These live in the namespace of their types because the JSON library finds them by
// argument-dependent lookup, also for elements of vectors.
void to_json(nlohmann::json& j, const LoginResult& v);
void to_json(nlohmann::json& j, const ItemInstance& v);
void to_json(nlohmann::json& j, const InventoryResult& v);
void to_json(nlohmann::json& j, const CombinedInfo& v);
void to_json(nlohmann::json& j, const StoreItem& v);
void to_json(nlohmann::json& j, const UnlockResult& v);
void to_json(nlohmann::json& j, const CloudScriptResult& v);
void to_json(nlohmann::json& j, const LeaderboardEntry& v);
void to_json(nlohmann::json& j, const StatisticValue& v);
inline void to_json(nlohmann::json& j, const Empty&) { j = nlohmann::json::object(); }

}  // namespace backend
