#pragma once
// Requests and results of the online backend's calls, as they travel (JSON objects, one member
// per field, named as the field). A text left empty means "none"; times are ISO 8601 in UTC
// ("2026-01-02T03:04:05Z"). Reading an answer sets only the members it carries.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Json.h"

// A record without members: any JSON object reads as it.
#define TARNBY_BACKEND_EMPTY_RECORD(Type)                                                                   \
  friend void to_json(nlohmann::json& j, const Type&) { j = nlohmann::json::object(); }                     \
  friend void from_json(const nlohmann::json& j, Type&) {                                                   \
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "expected an object for " #Type, &j); \
  }

namespace engine {

// ---- Records shared by several calls ----

// One owned item. `expiration` is empty for an item that does not expire.
struct BackendItemInstance {
  std::string itemId;
  std::string itemInstanceId;
  std::string itemClass;
  std::string expiration;
  int remainingUses = 0;  // 0 for an item without uses
  TARNBY_JSON_FIELDS(BackendItemInstance, itemId, itemInstanceId, itemClass, expiration, remainingUses)
};

// One stored document of a player: its text and when it was last written.
struct BackendDataRecord {
  std::string value;
  std::string lastUpdated;
  TARNBY_JSON_FIELDS(BackendDataRecord, value, lastUpdated)
};

struct BackendStatisticValue {
  std::string statisticName;
  int value = 0;
  TARNBY_JSON_FIELDS(BackendStatisticValue, statisticName, value)
};

struct BackendLeaderboardEntry {
  int position = 0;  // 0 is the top
  std::string playerId;
  std::string displayName;
  int statValue = 0;
  TARNBY_JSON_FIELDS(BackendLeaderboardEntry, position, playerId, displayName, statValue)
};

// ---- Logins ----

struct LoginWithAndroidDeviceIdRequest {
  std::string androidDeviceId;  // a login credential: never logged
  std::string androidDevice;    // device model
  std::string os;               // the system's description text
  bool createAccount = true;
  TARNBY_JSON_FIELDS(LoginWithAndroidDeviceIdRequest, androidDeviceId, androidDevice, os, createAccount)
};

struct LoginWithCustomIdRequest {
  std::string customId;  // a login credential: never logged
  bool createAccount = true;
  TARNBY_JSON_FIELDS(LoginWithCustomIdRequest, customId, createAccount)
};

struct LoginResult {
  std::string playerId;
  std::string sessionTicket;  // never logged
  bool newlyCreated = false;
  std::string lastLoginTime;  // empty when the account had no earlier login
  TARNBY_JSON_FIELDS(LoginResult, playerId, sessionTicket, newlyCreated, lastLoginTime)
};

// ---- The combined read ----

struct CombinedInfoRequest {
  bool getAccountInfo = false;
  std::vector<std::string> userDataKeys;      // empty: no user data
  std::vector<std::string> readOnlyDataKeys;  // empty: no read-only data
  bool getTitleData = false;
  bool getInventory = false;
  bool getVirtualCurrency = false;
  TARNBY_JSON_FIELDS(CombinedInfoRequest, getAccountInfo, userDataKeys, readOnlyDataKeys, getTitleData, getInventory,
                     getVirtualCurrency)
};

struct BackendAccountInfo {
  std::string playerId;
  std::string displayName;  // empty while the player has none
  std::string created;
  TARNBY_JSON_FIELDS(BackendAccountInfo, playerId, displayName, created)
};

// Only what was asked for is filled; a key the player has no document for is absent.
struct CombinedInfoResult {
  BackendAccountInfo accountInfo;
  std::map<std::string, BackendDataRecord> userData;
  std::map<std::string, BackendDataRecord> readOnlyData;
  std::map<std::string, std::string> titleData;
  std::vector<BackendItemInstance> inventory;
  std::map<std::string, int> virtualCurrency;
  TARNBY_JSON_FIELDS(CombinedInfoResult, accountInfo, userData, readOnlyData, titleData, inventory, virtualCurrency)
};

// ---- Documents and records ----

// Writes each key's text (a JSON document of the caller's); a key with an empty text is removed.
struct UpdateUserDataRequest {
  std::map<std::string, std::string> data;
  TARNBY_JSON_FIELDS(UpdateUserDataRequest, data)
};

struct UpdateUserDataResult {
  int dataVersion = 0;
  TARNBY_JSON_FIELDS(UpdateUserDataResult, dataVersion)
};

struct GetUserDataRequest {
  std::vector<std::string> keys;
  TARNBY_JSON_FIELDS(GetUserDataRequest, keys)
};

struct GetUserDataResult {
  std::map<std::string, BackendDataRecord> data;
  TARNBY_JSON_FIELDS(GetUserDataResult, data)
};

// ---- Inventory, store and purchases ----

struct GetUserInventoryRequest {
  TARNBY_BACKEND_EMPTY_RECORD(GetUserInventoryRequest)
};

struct GetUserInventoryResult {
  std::vector<BackendItemInstance> inventory;
  std::map<std::string, int> virtualCurrency;
  TARNBY_JSON_FIELDS(GetUserInventoryResult, inventory, virtualCurrency)
};

struct GetStoreItemsRequest {
  std::string storeId;
  TARNBY_JSON_FIELDS(GetStoreItemsRequest, storeId)
};

struct BackendStoreItem {
  std::string itemId;
  std::map<std::string, int> virtualCurrencyPrices;
  TARNBY_JSON_FIELDS(BackendStoreItem, itemId, virtualCurrencyPrices)
};

struct GetStoreItemsResult {
  std::string storeId;
  std::vector<BackendStoreItem> store;
  TARNBY_JSON_FIELDS(GetStoreItemsResult, storeId, store)
};

// The backend charges its own price: a `price` that differs from it is refused, as is a balance
// below it.
struct PurchaseItemRequest {
  std::string itemId;
  std::string storeId;
  int price = 0;
  std::string virtualCurrency;
  TARNBY_JSON_FIELDS(PurchaseItemRequest, itemId, storeId, price, virtualCurrency)
};

struct PurchaseItemResult {
  std::vector<BackendItemInstance> items;
  TARNBY_JSON_FIELDS(PurchaseItemResult, items)
};

struct UnlockContainerItemRequest {
  std::string containerItemId;
  TARNBY_JSON_FIELDS(UnlockContainerItemRequest, containerItemId)
};

struct UnlockContainerItemResult {
  std::string unlockedItemInstanceId;
  std::vector<BackendItemInstance> grantedItems;
  std::map<std::string, int> virtualCurrency;  // granted amounts by currency
  TARNBY_JSON_FIELDS(UnlockContainerItemResult, unlockedItemInstanceId, grantedItems, virtualCurrency)
};

// ---- Display name ----

struct UpdateDisplayNameRequest {
  std::string displayName;
  TARNBY_JSON_FIELDS(UpdateDisplayNameRequest, displayName)
};

struct UpdateDisplayNameResult {
  std::string displayName;
  TARNBY_JSON_FIELDS(UpdateDisplayNameResult, displayName)
};

// ---- Statistics and leaderboard ----

struct GetLeaderboardAroundPlayerRequest {
  std::string statisticName;
  int maxResultsCount = 10;
  TARNBY_JSON_FIELDS(GetLeaderboardAroundPlayerRequest, statisticName, maxResultsCount)
};

struct GetLeaderboardRequest {
  std::string statisticName;
  int startPosition = 0;
  int maxResultsCount = 10;
  TARNBY_JSON_FIELDS(GetLeaderboardRequest, statisticName, startPosition, maxResultsCount)
};

struct GetLeaderboardResult {
  std::vector<BackendLeaderboardEntry> leaderboard;
  TARNBY_JSON_FIELDS(GetLeaderboardResult, leaderboard)
};

struct GetPlayerStatisticsRequest {
  std::vector<std::string> statisticNames;  // empty: every statistic of the player
  TARNBY_JSON_FIELDS(GetPlayerStatisticsRequest, statisticNames)
};

struct GetPlayerStatisticsResult {
  std::vector<BackendStatisticValue> statistics;
  TARNBY_JSON_FIELDS(GetPlayerStatisticsResult, statistics)
};

// ---- Title data ----

struct GetTitleDataRequest {
  std::vector<std::string> keys;  // empty: every key
  TARNBY_JSON_FIELDS(GetTitleDataRequest, keys)
};

struct GetTitleDataResult {
  std::map<std::string, std::string> data;  // a key without a value is absent
  TARNBY_JSON_FIELDS(GetTitleDataResult, data)
};

struct SetTitleDataRequest {
  std::string key;
  std::string value;  // empty removes the key
  TARNBY_JSON_FIELDS(SetTitleDataRequest, key, value)
};

struct SetTitleDataResult {
  TARNBY_BACKEND_EMPTY_RECORD(SetTitleDataResult)
};

// ---- Cloud functions ----

struct ExecuteCloudScriptRequest {
  std::string functionName;
  // The function's argument: any JSON value (an object, or a text the caller already wrote).
  nlohmann::json functionParameter;
  std::string revisionSelection = "Specific";  // "Specific" or "Live"
  int specificRevision = 0;
  TARNBY_JSON_FIELDS(ExecuteCloudScriptRequest, functionName, functionParameter, revisionSelection, specificRevision)
};

struct CloudScriptError {
  std::string error;  // empty when the function ran to its end
  std::string message;
  TARNBY_JSON_FIELDS(CloudScriptError, error, message)
};

struct CloudScriptLogLine {
  std::string level;
  std::string message;
  TARNBY_JSON_FIELDS(CloudScriptLogLine, level, message)
};

struct ExecuteCloudScriptResult {
  std::string functionName;
  int revision = 0;
  nlohmann::json functionResult;  // the function's return value
  CloudScriptError error;         // error.error is empty when the function did not fail
  std::vector<CloudScriptLogLine> logs;
  bool HasFunctionError() const { return !error.error.empty(); }
  TARNBY_JSON_FIELDS(ExecuteCloudScriptResult, functionName, revision, functionResult, error, logs)
};

// ---- Server interface (for a player id, with the developer key) ----
// A grant's `grantId`, when not empty, names it: the backend books a grant once and answers a
// grant sent again under the same id with the first answer.

struct AddUserVirtualCurrencyRequest {
  std::string playerId;
  std::string virtualCurrency;
  int amount = 0;  // > 0
  std::string grantId;
  TARNBY_JSON_FIELDS(AddUserVirtualCurrencyRequest, playerId, virtualCurrency, amount, grantId)
};

struct ModifyUserVirtualCurrencyResult {
  std::string playerId;
  std::string virtualCurrency;
  int balanceChange = 0;
  int balance = 0;
  TARNBY_JSON_FIELDS(ModifyUserVirtualCurrencyResult, playerId, virtualCurrency, balanceChange, balance)
};

struct UpdatePlayerStatisticsRequest {
  std::string playerId;
  std::vector<BackendStatisticValue> statistics;
  std::string grantId;
  TARNBY_JSON_FIELDS(UpdatePlayerStatisticsRequest, playerId, statistics, grantId)
};

struct UpdatePlayerStatisticsResult {
  TARNBY_BACKEND_EMPTY_RECORD(UpdatePlayerStatisticsResult)
};

struct ServerExecuteCloudScriptRequest {
  std::string playerId;
  std::string functionName;
  nlohmann::json functionParameter;
  std::string revisionSelection = "Specific";
  int specificRevision = 0;
  std::string grantId;
  TARNBY_JSON_FIELDS(ServerExecuteCloudScriptRequest, playerId, functionName, functionParameter, revisionSelection,
                     specificRevision, grantId)
};

// A player's inventory and balances, read by a server.
struct ServerGetUserInventoryRequest {
  std::string playerId;
  TARNBY_JSON_FIELDS(ServerGetUserInventoryRequest, playerId)
};

// Which player a session ticket belongs to (a service that a client shows its ticket to).
struct AuthenticateSessionTicketRequest {
  std::string sessionTicket;  // never logged
  TARNBY_JSON_FIELDS(AuthenticateSessionTicketRequest, sessionTicket)
};

struct AuthenticateSessionTicketResult {
  std::string playerId;
  std::string displayName;
  TARNBY_JSON_FIELDS(AuthenticateSessionTicketResult, playerId, displayName)
};

}  // namespace engine
