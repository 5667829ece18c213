/*
 * Stands in for the backend: a test sets results in the public fields, runs the code that uses
 * them and then looks at what was called. The operations that return an Answer end in Reply, which
 * logs the call and then either uses up one queued failure or returns a copy of the value.
 * Purchases and unlocks leave inventory as it is, so a test that expects new balances sets them
 * itself. The fields have no lock, so the test and the calls must not touch them from different
 * threads at once.
 */
#pragma once
// A backend in memory that answers every call at once from the state the test gives it and
// records the calls it got, in order.

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/BackendApi.h"

class FakeBackend : public backend::BackendApi {
 public:
  template <class T>
  using Answer = engine::Task<backend::PlayfabResult<T>>;

  // Codes to fail the next calls of an operation with, one per call.
  std::map<std::string, std::deque<int>> failures;
  // An entry is the operation's name, in some cases with a colon and an argument: "GetStoreItems",
  // but "PurchaseItem:sword". ExecuteCloudScript is logged as "Cloud:" and the function's name.
  std::vector<std::string> calls;

  backend::LoginResult login{"player-1", "ticket-1", false, std::chrono::system_clock::now()};
  // The balances here and in inventory are separate copies; a test that changes one and reads both
  // must change the other too.
  backend::CombinedInfo info{std::nullopt, {}, {}, {}, {{"SC", 100}, {"PC", 5}, {"AD", 2}}};
  backend::InventoryResult inventory{{}, {{"SC", 100}, {"PC", 5}, {"AD", 2}}};
  std::vector<backend::StoreItem> store;
  backend::UnlockResult unlock;
  std::map<std::string, std::string> readOnly;
  std::map<std::string, std::string> titleData;
  std::map<std::string, nlohmann::json> cloudResults;
  std::vector<backend::LeaderboardEntry> leaderboard;
  std::vector<backend::StatisticValue> statistics;
  std::map<std::string, std::string> written;  // user data by key, as last written
  // Gets an entry before the outcome is decided, so refused purchases are in it too.
  std::vector<std::uint32_t> purchasePrices;
  std::vector<int> cloudRevisions;
  std::vector<nlohmann::json> cloudArguments;
  bool developerKey = false;
  // When false, a purchase still succeeds but returns an empty list of items.
  bool purchaseGrants = true;

  Answer<backend::LoginResult> LoginWithCustomID(std::string, bool) override {
    return Reply("LoginWithCustomID", login);
  }
  Answer<backend::LoginResult> LoginWithAndroidDeviceID(std::string, std::string, std::string, bool) override {
    return Reply("LoginWithAndroidDeviceID", login);
  }
  Answer<backend::CombinedInfo> GetPlayerCombinedInfo(std::vector<std::string>, std::vector<std::string>) override {
    return Reply("GetPlayerCombinedInfo", info);
  }
  Answer<backend::Empty> UpdateUserData(std::string key, std::string json) override {
    // WillFail only looks: the queued code must still be there for Reply to use up. A refused
    // update therefore leaves written unchanged.
    if (!WillFail("UpdateUserData")) written[key] = json;
    return Reply("UpdateUserData", backend::Empty{});
  }
  Answer<std::map<std::string, std::string>> GetUserReadOnlyData(std::vector<std::string>) override {
    return Reply("GetUserReadOnlyData", readOnly);
  }
  Answer<backend::InventoryResult> GetUserInventory() override { return Reply("GetUserInventory", inventory); }
  Answer<std::vector<backend::StoreItem>> GetStoreItems(std::string) override { return Reply("GetStoreItems", store); }
  Answer<std::vector<backend::ItemInstance>> PurchaseItem(std::string itemId, std::string, std::uint32_t price,
                                                          std::string) override {
    purchasePrices.push_back(price);
    std::vector<backend::ItemInstance> items;
    if (purchaseGrants) items.push_back({itemId, "Weapon", std::nullopt});
    return Reply("PurchaseItem:" + itemId, items);
  }
  Answer<backend::UnlockResult> UnlockContainerItem(std::string id) override {
    return Reply("UnlockContainerItem:" + id, unlock);
  }
  Answer<std::string> UpdateUserTitleDisplayName(std::string name) override {
    return Reply("UpdateUserTitleDisplayName:" + name, name);
  }
  Answer<backend::CloudScriptResult> ExecuteCloudScript(std::string name, nlohmann::json argument,
                                                        int revision) override {
    // Revision and argument of one call share an index in the two vectors, and failed calls are
    // recorded as well.
    cloudRevisions.push_back(revision);
    cloudArguments.push_back(std::move(argument));
    backend::CloudScriptResult result;
    // A name without an entry still succeeds, with FunctionResult left at its default.
    if (auto it = cloudResults.find(name); it != cloudResults.end()) result.FunctionResult = it->second;
    return Reply("Cloud:" + name, result);
  }
  Answer<std::map<std::string, std::string>> GetTitleData(std::vector<std::string>) override {
    return Reply("GetTitleData", titleData);
  }
  Answer<std::vector<backend::LeaderboardEntry>> GetLeaderboard(std::string, int, int max) override {
    // max is only logged, not applied: the whole leaderboard comes back whatever its size.
    return Reply("GetLeaderboard:" + std::to_string(max), leaderboard);
  }
  Answer<std::vector<backend::LeaderboardEntry>> GetLeaderboardAroundPlayer(std::string, int max) override {
    return Reply("GetLeaderboardAroundPlayer:" + std::to_string(max), leaderboard);
  }
  Answer<std::vector<backend::StatisticValue>> GetPlayerStatistics() override {
    return Reply("GetPlayerStatistics", statistics);
  }
  bool HasDeveloperKey() const override { return developerKey; }
  void SetServerCredentials(std::string, std::string) override { developerKey = true; }
  Answer<std::map<std::string, std::string>> ServerGetTitleData(std::vector<std::string>) override {
    // Reads the same map as GetTitleData, so a value stored by ServerSetTitleData shows up in
    // both.
    return Reply("ServerGetTitleData", titleData);
  }
  Answer<backend::Empty> ServerSetTitleData(std::string key, std::string value) override {
    titleData[key] = value;
    return Reply("ServerSetTitleData", backend::Empty{});
  }

  // Compares whole entries: after one purchase of "sword", "PurchaseItem:sword" counts 1 and
  // "PurchaseItem" counts 0.
  int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }

 private:
  // Reply pops codes but leaves the key in the map, so an empty queue has to count as no failure.
  bool WillFail(const std::string& op) const {
    auto it = failures.find(op);
    return it != failures.end() && !it->second.empty();
  }
  template <class T>
  Answer<T> Reply(const std::string& call, T value) {
    // Logged before the failure check, so refused calls are counted too.
    calls.push_back(call);
    // Failures are keyed by the part before the first colon: "PurchaseItem:sword" looks up
    // "PurchaseItem", and the cloud functions all share "Cloud". With no colon, find gives npos
    // and the whole name is kept.
    const std::string op = call.substr(0, call.find(':'));
    if (auto it = failures.find(op); it != failures.end() && !it->second.empty()) {
      const int code = it->second.front();
      // With {5, 7} queued, the first call fails with 5, the second with 7, and the third
      // succeeds.
      it->second.pop_front();
      return engine::FromResult(backend::PlayfabResult<T>::Fail({code, "Code" + std::to_string(code), "refused"}));
    }
    return engine::FromResult(backend::PlayfabResult<T>::Ok(std::move(value)));
  }
};
