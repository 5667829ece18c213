/*
 * Claims a task's reward through cloud functions and can ask for the same reward a second time.
 * The id that ClaimTaskRewardPayment yields is what ClaimTaskRewardAgain needs, so the claim has
 * to come first. Both make one request, turn exceptions and unusable answers into a logged
 * failure, and reread the inventory and records before they report success.
 */
#include <stdexcept>
#include <string>
#include <utility>

#include "backend/OnlinePlayfabController.h"
#include "platform/core/Debug.h"
#include "platform/core/Json.h"

engine::Task<bool> OnlinePlayfabController::ClaimTaskReward(std::string taskType, bool advert) {
  engine::Task<std::optional<std::string>> claim = ClaimTaskRewardPayment(std::move(taskType), advert);
  const std::optional<std::string> payment = co_await claim;
  co_return payment.has_value();
}

engine::Task<std::optional<std::string>> OnlinePlayfabController::ClaimTaskRewardPayment(std::string taskType,
                                                                                         bool advert) {
  // The controller may be gone by the time the request ends, so this reference is tested before
  // any member is used again.
  engine::Ref<OnlinePlayfabController> self(this);
  std::optional<backend::CloudScriptResult> result;
  try {
    // One try: a claim that was paid must not be asked again.
    engine::Task<std::optional<backend::CloudScriptResult>> run =
        CloudScriptRequest("ClaimTaskReward", nlohmann::json{{"TaskType", taskType}, {"Advert", advert}}, 1);
    result = co_await run;
  } catch (const std::exception& e) {
    engine::Debug::LogError(engine::Format("The claim of task {0} failed: {1}", taskType, e.what()));
    co_return std::nullopt;
  }
  if (!result || !result->FunctionResult.is_object()) {
    engine::Debug::LogError(engine::Format("The claim of task {0} was not answered", taskType));
    co_return std::nullopt;
  }
  // Three outcomes: an answer {"RewardId": "r1"} yields "r1", an object without a text id yields
  // an empty string, and a failed claim yields none. The empty string still counts as paid in
  // ClaimTaskReward, but ClaimTaskRewardAgain refuses it.
  auto id = result->FunctionResult.find("RewardId");
  std::string payment = id != result->FunctionResult.end() && id->is_string() ? id->get<std::string>() : std::string();
  if (!self) co_return payment;
  engine::Task<void> reread = RereadInventoryAndRecords(self, "the claim of task " + taskType);
  co_await reread;
  co_return payment;
}

engine::Task<bool> OnlinePlayfabController::ClaimTaskRewardAgain(std::string paymentId) {
  if (paymentId.empty()) {
    engine::Debug::LogError("A task reward without the backend's payment id is not paid again");
    co_return false;
  }
  engine::Ref<OnlinePlayfabController> self(this);
  std::optional<backend::CloudScriptResult> result;
  try {
    // One try, as the claim: a second payment that was paid must not be asked again.
    engine::Task<std::optional<backend::CloudScriptResult>> run =
        CloudScriptRequest("ClaimTaskRewardAgain", nlohmann::json{{"RewardId", paymentId}}, 1);
    result = co_await run;
  } catch (const std::exception& e) {
    engine::Debug::LogError(engine::Format("The second payment of task reward {0} failed: {1}", paymentId, e.what()));
    co_return false;
  }
  if (!result || !result->FunctionResult.is_object()) {
    engine::Debug::LogError(engine::Format("The second payment of task reward {0} was not answered", paymentId));
    co_return false;
  }
  // The payment has been answered by now, so the result is true even when no controller is left to
  // reread the inventory.
  if (!self) co_return true;
  engine::Task<void> reread = RereadInventoryAndRecords(self, "the second payment of a task reward");
  co_await reread;
  co_return true;
}
