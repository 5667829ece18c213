/*
 * Carries the game's backend calls to the engine's service client and turns the answers into the
 * game's own types. Each request method fills a request, starts the call, awaits it and hands the
 * answer to Convert, which passes an error through or applies the method's mapping to the result.
 * One call here is one attempt: repeating and queueing are done by PlayfabRequest, which asks its
 * factory for a new task each time. Player calls go through Client(), title administration through
 * Server(), and the credentials are written to the shared Settings().
 */
#include "backend/SdkBackendApi.h"

#include <utility>

#include "platform/services/Backend.h"

namespace backend {

namespace {

// T stands first because callers name it, while R and F are deduced from the arguments. `convert`
// runs only when there is no error, and it relies on the answer then holding a value, which is
// dereferenced unchecked.
template <class T, class R, class F>
PlayfabResult<T> Convert(const engine::BackendResult<R>& answer, F convert) {
  if (const std::optional<engine::BackendError>& error = answer.error()) {
    // The code is passed on unchanged, since PlayfabRequest compares it with kConnectionError to
    // decide on a retry. The fields are filled by position; name and message are both strings, so
    // swapping them would still compile.
    return PlayfabResult<T>::Fail({error->code, error->name, error->message});
  }
  return PlayfabResult<T>::Ok(convert(*answer.value()));
}

// Empty text means there is no date and must not reach the parser; it gives none, as for an item
// without an expiration.
std::optional<DateTime> Date(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return FromIso8601(text);
}

// Shared by the combined info, inventory, purchase and unlock answers, so an item looks the same
// whichever call brought it. Order and duplicates are kept.
std::vector<ItemInstance> Items(const std::vector<engine::BackendItemInstance>& items) {
  std::vector<ItemInstance> out;
  out.reserve(items.size());
  for (const engine::BackendItemInstance& item : items)
    out.push_back({item.itemId, item.itemClass, Date(item.expiration)});
  return out;
}

// Keeps the text of each record and drops whatever else the record carries; callers parse that
// text themselves, as ReadRecord does.
std::map<std::string, std::string> Values(const std::map<std::string, engine::BackendDataRecord>& records) {
  std::map<std::string, std::string> out;
  for (const auto& [key, record] : records) out[key] = record.value;
  return out;
}

// Positions are copied as they come, counted from zero; UpdateLeaderboard adds 1 to get a place.
std::vector<LeaderboardEntry> Entries(const engine::GetLeaderboardResult& board) {
  std::vector<LeaderboardEntry> out;
  for (const engine::BackendLeaderboardEntry& entry : board.leaderboard)
    out.push_back({entry.position, entry.playerId, entry.displayName, entry.statValue});
  return out;
}

// Filled by position, so the order must follow the fields of the game's LoginResult. The session
// ticket is a credential: RedactedForLog masks it by exact member name, so JSON that wrote it
// under another name would show it in the log.
LoginResult Login(const engine::LoginResult& login) {
  return {login.playerId, login.sessionTicket, login.newlyCreated, Date(login.lastLoginTime)};
}

}  // namespace

// Strings are taken by value here and in the other methods, because a coroutine keeps its own copy
// of such parameters while it is suspended; a reference could outlive the caller's string.
engine::Task<PlayfabResult<LoginResult>> SdkBackendApi::LoginWithCustomID(std::string customId, bool createAccount) {
  engine::Task<engine::BackendResult<engine::LoginResult>> call =
      engine::Backend::Client().LoginWithCustomId({std::move(customId), createAccount});
  co_return Convert<LoginResult>(co_await call, Login);
}

// Device id, model and system are three strings filled in by position, so their order has to match
// the request's fields. The answer goes through the same mapping as the login by custom id.
engine::Task<PlayfabResult<LoginResult>> SdkBackendApi::LoginWithAndroidDeviceID(std::string deviceId,
                                                                                 std::string model, std::string os,
                                                                                 bool createAccount) {
  engine::Task<engine::BackendResult<engine::LoginResult>> call = engine::Backend::Client().LoginWithAndroidDeviceId(
      {std::move(deviceId), std::move(model), std::move(os), createAccount});
  co_return Convert<LoginResult>(co_await call, Login);
}

// Brings account, both kinds of player data, inventory and currencies in a single round trip, in
// place of a separate request for each. The two key lists select from different stores: the first
// from the player's data, the second from the read-only data.
engine::Task<PlayfabResult<CombinedInfo>> SdkBackendApi::GetPlayerCombinedInfo(std::vector<std::string> userDataKeys,
                                                                               std::vector<std::string> readOnlyKeys) {
  engine::CombinedInfoRequest request;
  request.getAccountInfo = true;
  request.userDataKeys = std::move(userDataKeys);
  request.readOnlyDataKeys = std::move(readOnlyKeys);
  request.getTitleData = true;
  request.getInventory = true;
  request.getVirtualCurrency = true;
  engine::Task<engine::BackendResult<engine::CombinedInfoResult>> call =
      engine::Backend::Client().GetCombinedInfo(std::move(request));
  co_return Convert<CombinedInfo>(co_await call, [](const engine::CombinedInfoResult& info) {
    CombinedInfo out;
    // An account without a name leaves DisplayName unset, so callers can test for a missing name
    // without comparing text.
    if (!info.accountInfo.displayName.empty()) out.DisplayName = info.accountInfo.displayName;
    out.UserData = Values(info.userData);
    out.UserReadOnlyData = Values(info.readOnlyData);
    out.Inventory = Items(info.inventory);
    out.VirtualCurrency = info.virtualCurrency;
    return out;
  });
}

// Sends one key per call; `json` is stored as the text it is, without being parsed or checked
// here.
engine::Task<PlayfabResult<Empty>> SdkBackendApi::UpdateUserData(std::string key, std::string json) {
  engine::UpdateUserDataRequest request;
  request.data[std::move(key)] = std::move(json);
  engine::Task<engine::BackendResult<engine::UpdateUserDataResult>> call =
      engine::Backend::Client().UpdateUserData(std::move(request));
  // Empty still counts as a result: PlayfabRequest then returns a filled optional, and the caller
  // can tell success from the none of a failure.
  co_return Convert<Empty>(co_await call, [](const auto&) { return Empty{}; });
}

// A key absent from the answer is simply absent from the map and is no error, which is why
// ReadRecord looks its key up before using it.
engine::Task<PlayfabResult<std::map<std::string, std::string>>> SdkBackendApi::GetUserReadOnlyData(
    std::vector<std::string> keys) {
  engine::Task<engine::BackendResult<engine::GetUserDataResult>> call =
      engine::Backend::Client().GetUserReadOnlyData({std::move(keys)});
  co_return Convert<std::map<std::string, std::string>>(
      co_await call, [](const engine::GetUserDataResult& r) { return Values(r.data); });
}

engine::Task<PlayfabResult<InventoryResult>> SdkBackendApi::GetUserInventory() {
  engine::Task<engine::BackendResult<engine::GetUserInventoryResult>> call =
      engine::Backend::Client().GetUserInventory();
  // Items and currencies come from the same answer, so the two belong to one state of the player.
  co_return Convert<InventoryResult>(co_await call, [](const engine::GetUserInventoryResult& r) {
    return InventoryResult{Items(r.inventory), r.virtualCurrency};
  });
}

engine::Task<PlayfabResult<std::vector<StoreItem>>> SdkBackendApi::GetStoreItems(std::string storeId) {
  engine::Task<engine::BackendResult<engine::GetStoreItemsResult>> call =
      engine::Backend::Client().GetStoreItems({std::move(storeId)});
  co_return Convert<std::vector<StoreItem>>(co_await call, [](const engine::GetStoreItemsResult& r) {
    std::vector<StoreItem> out;
    for (const engine::BackendStoreItem& item : r.store) {
      // Starts with no prices; only those that pass the check below are added. An item whose
      // prices are all dropped is still listed, with an empty price map.
      StoreItem mine{item.itemId, {}};
      // A negative price is no price.
      for (const auto& [code, price] : item.virtualCurrencyPrices) {
        // The check has to come before the cast: as an unsigned 32-bit number, -1 would become
        // 4294967295.
        if (price >= 0) mine.VirtualCurrencyPrices[code] = static_cast<std::uint32_t>(price);
      }
      out.push_back(std::move(mine));
    }
    return out;
  });
}

// The backend gets the price the player was shown together with the item, store and currency. The
// request holds the price as an int, so it must not exceed 2147483647.
engine::Task<PlayfabResult<std::vector<ItemInstance>>> SdkBackendApi::PurchaseItem(std::string itemId,
                                                                                   std::string storeId,
                                                                                   std::uint32_t price,
                                                                                   std::string currency) {
  engine::PurchaseItemRequest request{std::move(itemId), std::move(storeId), static_cast<int>(price),
                                      std::move(currency)};
  engine::Task<engine::BackendResult<engine::PurchaseItemResult>> call =
      engine::Backend::Client().PurchaseItem(std::move(request));
  co_return Convert<std::vector<ItemInstance>>(co_await call,
                                               [](const engine::PurchaseItemResult& r) { return Items(r.items); });
}

engine::Task<PlayfabResult<UnlockResult>> SdkBackendApi::UnlockContainerItem(std::string containerItemId) {
  engine::Task<engine::BackendResult<engine::UnlockContainerItemResult>> call =
      engine::Backend::Client().UnlockContainerItem({std::move(containerItemId)});
  // What the container granted is mapped like inventory items, and the currencies of the answer
  // are passed on beside them.
  co_return Convert<UnlockResult>(co_await call, [](const engine::UnlockContainerItemResult& r) {
    return UnlockResult{Items(r.grantedItems), r.virtualCurrency};
  });
}

engine::Task<PlayfabResult<std::string>> SdkBackendApi::UpdateUserTitleDisplayName(std::string name) {
  engine::Task<engine::BackendResult<engine::UpdateDisplayNameResult>> call =
      engine::Backend::Client().UpdateUserTitleDisplayName({std::move(name)});
  // Returns the name from the backend's answer, not the one that was sent, so callers should show
  // this one. A refused name arrives as an error with its code, such as kProfaneDisplayName.
  co_return Convert<std::string>(co_await call, [](const engine::UpdateDisplayNameResult& r) { return r.displayName; });
}

// There are two levels of failure. When the call itself fails, the result is an error like in any
// other method; when the call succeeds but the function fails, the result is Ok with the Error
// text set, so callers must look at both.
engine::Task<PlayfabResult<CloudScriptResult>> SdkBackendApi::ExecuteCloudScript(std::string functionName,
                                                                                 nlohmann::json argument,
                                                                                 int revision) {
  engine::ExecuteCloudScriptRequest request;
  request.functionName = std::move(functionName);
  request.functionParameter = std::move(argument);
  // The two fields work together: the revision number counts only under this selection, and it
  // ties the game to the script revision it was built to talk to.
  request.revisionSelection = "Specific";
  request.specificRevision = revision;
  engine::Task<engine::BackendResult<engine::ExecuteCloudScriptResult>> call =
      engine::Backend::Client().ExecuteCloudScript(std::move(request));
  co_return Convert<CloudScriptResult>(co_await call, [](const engine::ExecuteCloudScriptResult& r) {
    CloudScriptResult out;
    // Passed on in whatever JSON form the function gave, object or text; AnsweredBalance handles
    // both.
    out.FunctionResult = r.functionResult;
    // Joins the error's name and its message: "JavascriptException" and "x is undefined" become
    // "JavascriptException: x is undefined". Without a function error the field is left as it was.
    if (r.HasFunctionError()) out.Error = r.error.error + ": " + r.error.message;
    // Only the message of each log line is kept, in order; WriteLogLines prints them.
    for (const engine::CloudScriptLogLine& line : r.logs) out.Logs.push_back(line.message);
    return out;
  });
}

// Title data already comes as plain key and text, so the map is returned as it is, without the
// step through Values that player data needs.
engine::Task<PlayfabResult<std::map<std::string, std::string>>> SdkBackendApi::GetTitleData(
    std::vector<std::string> keys) {
  engine::Task<engine::BackendResult<engine::GetTitleDataResult>> call =
      engine::Backend::Client().GetTitleData({std::move(keys)});
  co_return Convert<std::map<std::string, std::string>>(co_await call,
                                                        [](const engine::GetTitleDataResult& r) { return r.data; });
}

// `startPosition` counts from zero, so UpdateLeaderboard passes 0 to begin with the best player.
engine::Task<PlayfabResult<std::vector<LeaderboardEntry>>> SdkBackendApi::GetLeaderboard(std::string statistic,
                                                                                         int startPosition,
                                                                                         int maxResultsCount) {
  engine::Task<engine::BackendResult<engine::GetLeaderboardResult>> call =
      engine::Backend::Client().GetLeaderboard({std::move(statistic), startPosition, maxResultsCount});
  co_return Convert<std::vector<LeaderboardEntry>>(co_await call, Entries);
}

// `maxResultsCount` limits the whole answer, not each side of the player: UpdateLeaderboard asks
// for 1 to get just the player's own entry.
engine::Task<PlayfabResult<std::vector<LeaderboardEntry>>> SdkBackendApi::GetLeaderboardAroundPlayer(
    std::string statistic, int maxResultsCount) {
  engine::Task<engine::BackendResult<engine::GetLeaderboardResult>> call =
      engine::Backend::Client().GetLeaderboardAroundPlayer({std::move(statistic), maxResultsCount});
  co_return Convert<std::vector<LeaderboardEntry>>(co_await call, Entries);
}

engine::Task<PlayfabResult<std::vector<StatisticValue>>> SdkBackendApi::GetPlayerStatistics() {
  engine::Task<engine::BackendResult<engine::GetPlayerStatisticsResult>> call =
      engine::Backend::Client().GetPlayerStatistics({});
  // Reduces each statistic to its name and value, in the order of the answer.
  co_return Convert<std::vector<StatisticValue>>(co_await call, [](const engine::GetPlayerStatisticsResult& r) {
    std::vector<StatisticValue> out;
    for (const engine::BackendStatisticValue& value : r.statistics) out.push_back({value.statisticName, value.value});
    return out;
  });
}

// Tells only that a key is present, not that the backend accepts it.
bool SdkBackendApi::HasDeveloperKey() const { return engine::Backend::Server().HasDeveloperKey(); }

// Writes to the engine's settings, not to this object, so the change is seen beyond this instance.
// The developer key is a credential and must stay out of the log.
void SdkBackendApi::SetServerCredentials(std::string titleId, std::string developerKey) {
  engine::Backend::Settings().titleId = std::move(titleId);
  engine::Backend::Settings().developerSecretKey = std::move(developerKey);
}

// The same request and mapping as GetTitleData, but sent through the Server() side.
engine::Task<PlayfabResult<std::map<std::string, std::string>>> SdkBackendApi::ServerGetTitleData(
    std::vector<std::string> keys) {
  engine::Task<engine::BackendResult<engine::GetTitleDataResult>> call =
      engine::Backend::Server().GetTitleData({std::move(keys)});
  co_return Convert<std::map<std::string, std::string>>(co_await call,
                                                        [](const engine::GetTitleDataResult& r) { return r.data; });
}

// Sets one key per call and replies with Empty on success, for the same reason as UpdateUserData.
engine::Task<PlayfabResult<Empty>> SdkBackendApi::ServerSetTitleData(std::string key, std::string value) {
  engine::Task<engine::BackendResult<engine::SetTitleDataResult>> call =
      engine::Backend::Server().SetTitleData({std::move(key), std::move(value)});
  co_return Convert<Empty>(co_await call, [](const auto&) { return Empty{}; });
}

}  // namespace backend
