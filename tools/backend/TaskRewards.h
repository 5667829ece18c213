#pragma once
// What the backend pays for a claimed task: the task must be one the player's stored task list
// holds, of a type the task configuration knows, with a reward and a target inside that type's
// ranges and its target reached; the coins and the experience are the task's own, times the
// configuration's advert factor for a claim through a video, and the coins times the status
// factor.

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tools {

struct TaskRewardClaim {
  std::string taskType;
  bool advert = false;
  std::optional<double> askedFactor;  // a factor the client named; it must be the configured one
};

struct TaskReward {
  long long coins = 0;
  long long experience = 0;
  nlohmann::json remainingTasks;  // the stored list without the claimed task
};

// The reward, or none with the reason in `refusal`. `storedTasks` is the "activeTasks" member
// of the player's stored task document; `configuration` the task configuration document.
std::optional<TaskReward> PriceTaskReward(const nlohmann::json& configuration, const nlohmann::json& storedTasks,
                                          const TaskRewardClaim& claim, int statusFactor, std::string& refusal);

// The claim in a cloud function's argument {"TaskType", "Advert", "AdMultiplier"?}; none with
// the reason when it is malformed.
std::optional<TaskRewardClaim> ReadTaskRewardClaim(const nlohmann::json& argument, std::string& refusal);

// One paid claim of a task, kept so that a rewarded video after it may pay it once more.
struct TaskPayment {
  std::string rewardId;
  std::string taskType;
  long long coins = 0;
  long long experience = 0;
};

// The player's record of payments (a JSON array, newest last; anything else counts as empty)
// with `payment` added and only the newest `keep` kept.
nlohmann::json KeepTaskPayment(const nlohmann::json& record, const TaskPayment& payment, std::size_t keep);

// Takes the payment of that id out of the record; none when the record holds none (never
// paid, already paid again, or forgotten).
std::optional<TaskPayment> TakeTaskPayment(nlohmann::json& record, const std::string& rewardId);

// The payment id of a second claim's argument {"RewardId"}; the backend pays its own amount,
// so an argument that names anything else is refused, as is a malformed one.
std::optional<std::string> ReadRepeatClaim(const nlohmann::json& argument, std::string& refusal);

}  // namespace tools
