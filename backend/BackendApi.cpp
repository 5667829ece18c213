/*
 * Holds the single backend client of the process and turns the backend's answers into JSON.
 * Install stores the client and Current lends it out as a raw pointer, both through one shared
 * slot. The to_json overloads build on each other: the inventory, combined and unlock answers
 * write their item lists through the ItemInstance overload.
 */
#include "backend/BackendApi.h"

namespace backend {

namespace {
// The slot is a function-local static, built on first use, so it is ready even if another static's
// constructor asks for the client.
std::shared_ptr<BackendApi>& Installed() {
  static std::shared_ptr<BackendApi> api;
  return api;
}
}  // namespace

BackendApi* BackendApi::Current() { return Installed().get(); }
void BackendApi::Install(std::shared_ptr<BackendApi> api) { Installed() = std::move(api); }

void to_json(nlohmann::json& j, const LoginResult& v) {
  j = {{"PlayFabId", v.PlayFabId}, {"SessionTicket", v.SessionTicket}, {"NewlyCreated", v.NewlyCreated}};
  // An empty optional becomes an explicit null, so the key is present either way. Both branches
  // are wrapped in json because the conditional operator needs one common type.
  j["LastLoginTime"] = v.LastLoginTime ? nlohmann::json(ToIso8601(*v.LastLoginTime)) : nlohmann::json(nullptr);
}
void to_json(nlohmann::json& j, const ItemInstance& v) {
  j = {{"ItemId", v.ItemId}, {"ItemClass", v.ItemClass}};
  j["Expiration"] = v.Expiration ? nlohmann::json(ToIso8601(*v.Expiration)) : nlohmann::json(nullptr);
}
void to_json(nlohmann::json& j, const InventoryResult& v) {
  j = {{"Inventory", v.Inventory}, {"VirtualCurrency", v.VirtualCurrency}};
}
void to_json(nlohmann::json& j, const CombinedInfo& v) {
  j = {{"UserData", v.UserData},
       {"UserReadOnlyData", v.UserReadOnlyData},
       {"Inventory", v.Inventory},
       {"VirtualCurrency", v.VirtualCurrency}};
  j["DisplayName"] = v.DisplayName ? nlohmann::json(*v.DisplayName) : nlohmann::json(nullptr);
}
void to_json(nlohmann::json& j, const StoreItem& v) {
  j = {{"ItemId", v.ItemId}, {"VirtualCurrencyPrices", v.VirtualCurrencyPrices}};
}
void to_json(nlohmann::json& j, const UnlockResult& v) {
  j = {{"GrantedItems", v.GrantedItems}, {"VirtualCurrency", v.VirtualCurrency}};
}
void to_json(nlohmann::json& j, const CloudScriptResult& v) {
  j = {{"FunctionResult", v.FunctionResult}, {"Logs", v.Logs}};
  j["Error"] = v.Error ? nlohmann::json(*v.Error) : nlohmann::json(nullptr);
}
void to_json(nlohmann::json& j, const LeaderboardEntry& v) {
  j = {
      {"Position", v.Position}, {"PlayFabId", v.PlayFabId}, {"DisplayName", v.DisplayName}, {"StatValue", v.StatValue}};
}
void to_json(nlohmann::json& j, const StatisticValue& v) {
  j = {{"StatisticName", v.StatisticName}, {"Value", v.Value}};
}

}  // namespace backend
