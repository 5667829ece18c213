#include <stdexcept>
#include <string>
#include <utility>

#include "backend/OnlinePlayfabController.h"
#include "platform/core/Debug.h"
#include "platform/core/Json.h"

engine::Task<bool> OnlinePlayfabController::ClaimTaskReward(std::string taskType, bool advert) {
  engine::Ref<OnlinePlayfabController> self(this);
  std::optional<backend::CloudScriptResult> result;
  try {
    // One try: a claim that was paid must not be asked again.
    engine::Task<std::optional<backend::CloudScriptResult>> run =
        CloudScriptRequest("ClaimTaskReward", nlohmann::json{{"TaskType", taskType}, {"Advert", advert}}, 1);
    result = co_await run;
  } catch (const std::exception& e) {
    engine::Debug::LogError(engine::Format("The claim of task {0} failed: {1}", taskType, e.what()));
    co_return false;
  }
  if (!result || !result->FunctionResult.is_object()) {
    engine::Debug::LogError(engine::Format("The claim of task {0} was not answered", taskType));
    co_return false;
  }
  if (!self) co_return true;
  engine::Task<void> reread = RereadInventoryAndRecords(self, "the claim of task " + taskType);
  co_await reread;
  co_return true;
}
