// The online store's operations that change coins, boosters, experience and level-up rewards,
// book a finished level, reset the player or the tutorial, and read the leaderboard.

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "analytics/Metrica.h"
#include "analytics/PlayerStatistics.h"
#include "backend/OnlinePlayfabController.h"
#include "backend/PlayfabRequest.h"
#include "foundations/MatchSelection.h"
#include "platform/core/Debug.h"
#include "platform/core/Json.h"

using backend::kEndlessRetries;
using backend::PlayfabRequest;

namespace {

// Names the backend statistic that UpdateLeaderboard reads for the player's own place, the top and
// the neighbourhood, so the three reads rank by the same number.
constexpr const char* kRating = "Rating";
// A player above this place sees the top and no neighbourhood.
constexpr int kTopPlaces = 10;
// Rows of the top shown to a player outside the first kTopPlaces; the rest of their view comes
// from the kNeighbours entries around them.
constexpr int kShortTop = 5;
constexpr int kNeighbours = 5;

// The object is dumped, so what is returned is a JSON string holding the object's text, not the
// object itself: 50 and "SC" give the text {"Amount":50,"VirtualCurrency":"SC"}. AddExperience, by
// contrast, passes a plain object.
nlohmann::json CurrencyChange(int amount, const char* currency) {
  nlohmann::json change = nlohmann::json::object();
  change["Amount"] = amount;
  change["VirtualCurrency"] = currency;
  return change.dump();
}

// Returns text like CurrencyChange does. Scene is written in both cases, as null when the caller
// has none: multiplier 2 without a scene gives {"Multiplier":2,"Scene":null}.
nlohmann::json LevelCompleteArgs(int multiplier, std::optional<std::string> scene) {
  nlohmann::json args = nlohmann::json::object();
  args["Multiplier"] = multiplier;
  args["Scene"] = scene ? nlohmann::json(*scene) : nlohmann::json(nullptr);
  return args.dump();
}

// The new balance a currency function answers with; throws when the answer has none.
int AnsweredBalance(const backend::CloudScriptResult& result) {
  nlohmann::json value = result.FunctionResult;
  // The function may answer with an object or with an object's text. Parsing with exceptions off
  // turns bad text into a discarded value, which is no object, so it ends in the throw below: the
  // text {"Balance":120} gives 120, the text "oops" throws.
  if (value.is_string()) value = nlohmann::json::parse(value.get<std::string>(), nullptr, false);
  auto balance = value.is_object() ? value.find("Balance") : value.end();
  std::optional<int> number;
  if (value.is_object() && balance != value.end()) number = engine::JsonUtility::NumberInRange<int>(*balance);
  if (!number) throw std::runtime_error("The currency function's answer has no balance");
  return *number;
}

// `value` + `amount`, held within an int.
int Raised(int value, long long amount) {
  // The sum is formed in long long before it is clamped, so it can't overflow an int on the way:
  // 2147483600 + 100 comes out as 2147483647.
  return static_cast<int>(std::clamp<long long>(value + amount, INT_MIN, INT_MAX));
}

// Lines logged by the cloud function go out at error level, one entry per line, also when the call
// itself succeeded.
void WriteLogLines(const backend::CloudScriptResult& result) {
  for (const std::string& line : result.Logs)
    engine::Debug::LogError(engine::Format("playeFabResult {0} {1}", "", line));
}

// The last stop for exceptions in coroutines that nobody awaits: their catch blocks end here,
// since no caller is left to receive the failure.
void Unhandled(const char* operation, const std::exception& e) {
  engine::Debug::LogError(engine::Format("{0} failed: {1}", operation, e.what()));
}

}  // namespace

// Second half of a currency change: the caller has already shown its own estimate in `value`, and
// the balance the backend answers with replaces it. Without a result, or after an exception, the
// estimate stays. `value` is a member of this controller, so it may be touched only while the
// controller exists.
engine::Task<void> OnlinePlayfabController::ChangeCurrency(const char* function, const char* currency, int amount,
                                                           EventValue<int>& value) {
  // Taken before the first suspension; after the await it tells whether the controller is still
  // there.
  engine::Ref<OnlinePlayfabController> self(this);
  try {
    engine::Task<std::optional<backend::CloudScriptResult>> run =
        CloudScriptRequest(function, CurrencyChange(amount, currency), kEndlessRetries);
    std::optional<backend::CloudScriptResult> result = co_await run;
    if (!self || !result) co_return;
    value.SetValue(AnsweredBalance(*result));
  } catch (const std::exception& e) {
    Unhandled(function, e);
  }
}

void OnlinePlayfabController::AddMoney(int amount) {
  if (amount <= 0) return;
  // Shown at once, before the backend answers: 100 coins plus 50 show 150, and ChangeCurrency
  // later puts the answered balance in its place.
  StandardCoins.SetValue(Raised(StandardCoins.Value(), amount));
  engine::Task<void> run = ChangeCurrency("AddCurrency", "SC", amount, StandardCoins);
}

void OnlinePlayfabController::AddAntiDeathBooster(int amount) {
  if (amount <= 0) return;
  // Same order as AddMoney: the local count first, then the request whose answer overwrites it.
  // The other way round, an early answer could be raised a second time.
  AntiDeathBooster.SetValue(Raised(AntiDeathBooster.Value(), amount));
  engine::Task<void> run = ChangeCurrency("AddCurrency", "AD", amount, AntiDeathBooster);
}

// A negative amount would be a grant: it is ignored.
void OnlinePlayfabController::SubtractAntiDeathBooster(int amount) {
  // The second check keeps the count from going below zero: with 1 booster left, a request for 2
  // changes nothing and sends nothing.
  if (amount < 0 || AntiDeathBooster.Value() < amount) return;
  AntiDeathBooster.SetValue(AntiDeathBooster.Value() - amount);
  engine::Task<void> run = ChangeCurrency("SubtractCurrency", "AD", amount, AntiDeathBooster);
}

void OnlinePlayfabController::AddExperience(int amount) {
  if (amount <= 0) return;
  // The controller and the amount are passed as parameters, not captured: a coroutine copies its
  // parameters into its own frame, while captures would live in the lambda object, which is gone
  // once this statement ends.
  [](engine::Ref<OnlinePlayfabController> self, int amount) -> engine::Task<void> {
    try {
      engine::Task<std::optional<backend::CloudScriptResult>> run =
          CloudScriptRequest("addPlayerXP", nlohmann::json{{"value", amount}}, kEndlessRetries);
      std::optional<backend::CloudScriptResult> result = co_await run;
      if (result) WriteLogLines(*result);
      if (!self) co_return;
      // Experience isn't raised locally; the new value arrives with this reread, which therefore
      // has to follow the backend's answer.
      engine::Task<void> reread = self->RefreshReadOnlyData();
      co_await reread;
    } catch (const std::exception& e) {
      Unhandled("addPlayerXP", e);
    }
  }(engine::Ref<OnlinePlayfabController>(this), amount);
}

void OnlinePlayfabController::ClaimRewardForLevelUp(int level) {
  if (level <= 0) return;
  if (const std::optional<std::vector<int>>& pending = PendingRewardLevels.Value()) {
    // Works on a copy and sets it whole, so the change goes through SetValue. Only the first match
    // is removed: claiming 4 from 3, 4, 4 leaves 3, 4. A list that was not read yet stays unset,
    // and the claim is sent all the same.
    std::vector<int> rest = *pending;
    if (auto found = std::find(rest.begin(), rest.end(), level); found != rest.end()) rest.erase(found);
    PendingRewardLevels.SetValue(std::move(rest));
  }
  // The backend pays the level's reward from its own table; the coins and boosters shown follow
  // its answer, since nothing is added locally for it.
  [](engine::Ref<OnlinePlayfabController> self, int level) -> engine::Task<void> {
    try {
      engine::Task<std::optional<backend::CloudScriptResult>> run =
          CloudScriptRequest("claimRewardForLevelUp", nlohmann::json{{"value", level}}, kEndlessRetries);
      std::optional<backend::CloudScriptResult> result = co_await run;
      if (!result) co_return;
      WriteLogLines(*result);
      if (!self) co_return;
      // Awaited inside this coroutine, after the claim was answered, so that the reread can
      // include what the claim paid.
      engine::Task<void> reread = RereadInventoryAndRecords(self, "claimRewardForLevelUp");
      co_await reread;
    } catch (const std::exception& e) {
      Unhandled("claimRewardForLevelUp", e);
    }
  }(engine::Ref<OnlinePlayfabController>(this), level);
}

// Has no catch of its own: a failure in the call or in either reread reaches whoever awaits the
// task. The coins are booked locally before the first await, then the backend is told, then
// inventory and records are read again.
engine::Task<void> OnlinePlayfabController::LevelComplete(int multiplier) {
  engine::Ref<OnlinePlayfabController> self(this);
  Metrica::ReportEvent("PlayerActions.LevelComplete", {{"satus", std::string(PremiumStatusName(Status()))},
                                                       {"playerID", ID()},
                                                       {"multiplier", static_cast<long long>(multiplier)}});
  // The product is formed in long long, where two ints always fit. With 100 coins, 30 pending and
  // multiplier 2 this shows 160. It must run before PendingCoins is set to zero on the next line.
  StandardCoins.SetValue(Raised(StandardCoins.Value(), static_cast<long long>(PendingCoins.Value()) * multiplier));
  PendingCoins.SetValue(0);
  PlayerStatistics::LevelComplete();
  engine::Task<std::optional<backend::CloudScriptResult>> run = CloudScriptRequest(
      "LevelComplete",
      LevelCompleteArgs(multiplier, MatchSelection::CurrentScene + ":" + MatchSelection::CurrentGamemode),
      kEndlessRetries);
  co_await run;
  if (!self) co_return;
  // Waits for the LevelComplete call to end, since an earlier read could bring back balances from
  // before the level was booked. The records follow one after the other, with the controller
  // checked again between them.
  engine::Task<void> inventory = RefreshUserInventory();
  co_await inventory;
  if (!self) co_return;
  engine::Task<void> records = RefreshReadOnlyData();
  co_await records;
}

void OnlinePlayfabController::DiedAds() {
  Metrica::ReportEvent("PlayerActions.DiedAds",
                       {{"satus", std::string(PremiumStatusName(Status()))}, {"playerID", ID()}});
  // Read before the coroutine starts, so a status that changes while the request is under way
  // doesn't alter this reward.
  const int multiplier = Status() == PremiumStatus::Gold ? 2 : 1;
  [](engine::Ref<OnlinePlayfabController> self, int multiplier) -> engine::Task<void> {
    try {
      engine::Task<std::optional<backend::CloudScriptResult>> run =
          CloudScriptRequest("AdsReward", LevelCompleteArgs(multiplier, std::nullopt), kEndlessRetries);
      co_await run;
      if (!self) co_return;
      // Starts its own request and isn't awaited. With no booster left it returns at its own
      // check, and the inventory is still reread.
      self->SubtractAntiDeathBooster(1);
      engine::Task<void> inventory = self->RefreshUserInventory();
      co_await inventory;
    } catch (const std::exception& e) {
      Unhandled("AdsReward", e);
    }
  }(engine::Ref<OnlinePlayfabController>(this), multiplier);
}

// Touches no member after the await, which is why it holds no reference to the controller.
// PendingCoins is only reported, not cleared, and nothing is reread here.
engine::Task<void> OnlinePlayfabController::UnfinishedLevelsReward() {
  Metrica::ReportEvent("UnfinishedLevelsReward", {{"satus", std::string(PremiumStatusName(Status()))},
                                                  {"coins", static_cast<long long>(PendingCoins.Value())}});
  engine::Task<std::optional<backend::CloudScriptResult>> run =
      CloudScriptRequest("UnfinishedLevelsReward", nullptr, kEndlessRetries);
  co_await run;
}

engine::Task<void> OnlinePlayfabController::ResetProgress() {
  engine::Ref<OnlinePlayfabController> self(this);
  Metrica::ReportEvent("PlayerActions.ResetProgress",
                       {{"satus", std::string(PremiumStatusName(Status()))}, {"playerID", ID()}});
  engine::Task<std::optional<backend::CloudScriptResult>> run =
      CloudScriptRequest("resetPlayer", nullptr, kEndlessRetries);
  std::optional<backend::CloudScriptResult> result = co_await run;
  // A reset without an object as its answer counts as failed and is thrown to the awaiting caller,
  // before any reread is started.
  if (!result || !result->FunctionResult.is_object()) throw std::runtime_error("resetPlayer gave no answer");
  if (!self) co_return;
  // They run in turn behind the request queue; the reset does not wait for them.
  engine::Task<void> started = RereadInventoryAndRecords(self, "resetPlayer");
}

// `self` must not be empty: it is used without a check, and the callers test it first. Exceptions
// end in the log here, so ResetProgress can leave the task without awaiting it.
engine::Task<void> OnlinePlayfabController::RereadInventoryAndRecords(engine::Ref<OnlinePlayfabController> self,
                                                                      std::string after) {
  try {
    // Both reads are started before the first await, so `self` isn't needed again after a
    // suspension.
    engine::Task<void> inventory = self->RefreshUserInventory();
    engine::Task<void> records = self->RefreshReadOnlyData();
    co_await inventory;
    co_await records;
  } catch (const std::exception& e) {
    Unhandled(("The reread after " + after).c_str(), e);
  }
}

// A missing result is reported as an event and ends the task quietly, unlike ResetProgress, which
// throws.
engine::Task<void> OnlinePlayfabController::ResetTutorial() {
  engine::Ref<OnlinePlayfabController> self(this);
  Metrica::ReportEvent("ResetTutorial.Start");
  engine::Task<std::optional<backend::CloudScriptResult>> run =
      CloudScriptRequest("ResetTutorial", nullptr, kEndlessRetries);
  std::optional<backend::CloudScriptResult> result = co_await run;
  if (!result) {
    Metrica::ReportEvent("ResetTutorial.Error");
    co_return;
  }
  // Sent before the controller is checked, so the success is reported even when the controller is
  // gone by then; only the inventory reread needs it.
  Metrica::ReportEvent("ResetTutorial.Success");
  if (!self) co_return;
  engine::Task<void> reread = RefreshInventoryTask();
  co_await reread;
}

// Passing a handler picks the form of PlayfabRequest that runs beside the queue and retries
// connection errors without limit. `key` is kept as a bare pointer across the await, so it must
// outlive the task; the callers here pass literals. A failed read and an absent key both come back
// as none.
engine::Task<std::optional<nlohmann::json>> OnlinePlayfabController::ReadRecord(const char* key) {
  engine::Task<std::optional<std::map<std::string, std::string>>> read =
      PlayfabRequest<std::map<std::string, std::string>>(
          [key] { return Api().GetUserReadOnlyData({key}); },
          std::function<void(int)>([](int code) { engine::Debug::LogWarning(engine::Format("{0}", code)); }));
  std::optional<std::map<std::string, std::string>> data = co_await read;
  if (!data) co_return std::nullopt;
  auto it = data->find(key);
  if (it == data->end()) co_return std::nullopt;
  co_return engine::JsonUtility::Parse(it->second, key);
}

engine::Task<RPGController::ExperienceData> OnlinePlayfabController::GetExperienceData() {
  engine::Ref<OnlinePlayfabController> self(this);
  engine::Task<std::optional<nlohmann::json>> read = ReadRecord("ExperienceData");
  std::optional<nlohmann::json> record = co_await read;
  if (self && record) TakeExperienceData(*record);
  co_return ExperienceData.Value().value_or(RPGController::ExperienceData{});
}

// None means the read failed or there is no such record, so the caller can tell that from a list
// that was read.
engine::Task<std::optional<std::vector<int>>> OnlinePlayfabController::GetPendingRewardLevels() {
  engine::Ref<OnlinePlayfabController> self(this);
  engine::Task<std::optional<nlohmann::json>> read = ReadRecord("PendingRewardLevels");
  std::optional<nlohmann::json> record = co_await read;
  if (!self || !record) co_return std::nullopt;
  TakePendingRewardLevels(*record);
  co_return PendingRewardLevels.Value();
}

// ---------------------------------------------------------------- statistics and leaderboard

engine::Task<void> OnlinePlayfabController::UpdateLeaderboard() {
  engine::Ref<OnlinePlayfabController> self(this);
  using Entries = std::vector<backend::LeaderboardEntry>;
  // Stays 0 when the backend has no entry for the player; 0 passes the test for the top, so such a
  // player gets the full top list.
  int place = 0;
  engine::Task<std::optional<Entries>> own =
      PlayfabRequest<Entries>([] { return Api().GetLeaderboardAroundPlayer(kRating, 1); }, kEndlessRetries);
  std::optional<Entries> mine = co_await own;
  if (!mine) throw std::runtime_error("The read of the player's own place failed");
  if (!self) co_return;
  if (!mine->empty()) {
    // Position counts from zero, place from one: position 9 is place 10 and still in the top,
    // position 10 is place 11 and gets the short top of 5 with the neighbourhood.
    place = mine->front().Position + 1;
    LeaderboardRating.SetValue(mine->front().StatValue);
  }
  const bool inTop = place <= kTopPlaces;
  engine::Task<std::optional<Entries>> topRead = PlayfabRequest<Entries>(
      [inTop] { return Api().GetLeaderboard(kRating, 0, inTop ? kTopPlaces : kShortTop); }, kEndlessRetries);
  std::optional<Entries> top = co_await topRead;
  if (!self) co_return;
  // Runs before the failure is thrown: a failed read empties the list, so rows from an earlier
  // update don't remain on show.
  Refill(LeaderboardTop, top);
  if (!top) throw std::runtime_error("The read of the leaderboard's top failed");
  engine::Task<std::optional<Entries>> aroundRead = PlayfabRequest<Entries>(
      [inTop] { return Api().GetLeaderboardAroundPlayer(kRating, inTop ? 0 : kNeighbours); }, kEndlessRetries);
  std::optional<Entries> around = co_await aroundRead;
  if (!self) co_return;
  Refill(LeaderboardBottom, around);
  if (!around) throw std::runtime_error("The read of the player's neighbourhood failed");
}

// Refilled in place: the listeners hear only of a list that is new.
void OnlinePlayfabController::Refill(EventValue<std::optional<std::vector<LeaderboardEntry>>>& list,
                                     const std::optional<std::vector<backend::LeaderboardEntry>>& entries) {
  // Makes sure there is a list before MutableValue is dereferenced below. The rows are added after
  // this event.
  if (!list.Value()) list.SetValue(std::vector<LeaderboardEntry>{});
  std::vector<LeaderboardEntry>& value = *list.MutableValue();
  value.clear();
  if (!entries) return;
  for (const backend::LeaderboardEntry& entry : *entries)
    value.push_back({entry.Position, entry.PlayFabId, entry.DisplayName, entry.StatValue});
}

// Only writes the statistics to the log and keeps nothing in the controller; without a result it
// ends quietly.
engine::Task<void> OnlinePlayfabController::RefreshPlayerStatistics() {
  engine::Task<std::optional<std::vector<backend::StatisticValue>>> read =
      PlayfabRequest<std::vector<backend::StatisticValue>>([] { return Api().GetPlayerStatistics(); }, kEndlessRetries);
  std::optional<std::vector<backend::StatisticValue>> statistics = co_await read;
  if (!statistics) co_return;
  nlohmann::json document = *statistics;
  engine::Debug::Log(document.dump());
}
