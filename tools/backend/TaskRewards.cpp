/*
 * Decides what a claimed task pays and keeps the record from which a payment can be taken a second
 * time. A first claim is parsed, priced against the configuration and the stored task, and then
 * noted in the record; a repeat claim yields only an id, which is looked up there. The functions
 * share no state: they work on the JSON passed in, and those that can refuse return nothing and
 * put the reason in `refusal`. Pricing returns the shortened task list instead of changing the
 * stored one, whereas taking a payment edits the caller's record in place.
 */
#include "tools/backend/TaskRewards.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tools {

namespace {

// A member that is a whole number inside the int range.
std::optional<long long> WholeAt(const nlohmann::json& object, const char* first, const char* second = nullptr) {
  if (!object.is_object()) return std::nullopt;
  auto at = object.find(first);
  if (at == object.end()) return std::nullopt;
  const nlohmann::json* value = &*at;
  if (second != nullptr) {
    if (!value->is_object()) return std::nullopt;
    auto inner = value->find(second);
    if (inner == value->end()) return std::nullopt;
    value = &*inner;
  }
  // The test is on the JSON number type, so 5 passes but 5.0 is refused.
  if (!value->is_number_integer()) return std::nullopt;
  const long long number = value->get<long long>();
  if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
  return number;
}

// A range as the client draws from it: `min` up to but not including `max`, `min` alone when
// `max` is not above it; a missing range is 0.
bool InRange(const nlohmann::json& range, long long value) {
  // With min 10 and max 20 the values 10 to 19 pass; with min 10 and max 5 only 10 does; an empty
  // object admits only 0.
  const long long min = WholeAt(range, "min").value_or(0);
  const long long max = WholeAt(range, "max").value_or(0);
  if (max <= min) return value == min;
  return value >= min && value < max;
}

// The pointer leads into the caller's document and holds only while that document lives unchanged.
// A member that is present but null is still returned, not treated as absent.
const nlohmann::json* Member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto at = object.find(name);
  return at == object.end() ? nullptr : &*at;
}

// Every template of the type: a type may be both a tutorial task and a global one, each with
// its own ranges.
std::vector<const nlohmann::json*> FindTemplates(const nlohmann::json& configuration, const std::string& type) {
  std::vector<const nlohmann::json*> found;
  // The order matters: the caller tries the templates in this sequence and the first that fits
  // sets the price.
  for (const char* pool : {"global", "daily", "tutorial"}) {
    const nlohmann::json* items = Member(configuration, pool);
    if (items == nullptr || !items->is_array()) continue;
    for (const nlohmann::json& item : *items) {
      const nlohmann::json* itemType = Member(item, "type");
      if (itemType != nullptr && itemType->is_string() && itemType->get<std::string>() == type) found.push_back(&item);
    }
  }
  return found;
}

}  // namespace

std::optional<TaskRewardClaim> ReadTaskRewardClaim(const nlohmann::json& argument, std::string& refusal) {
  TaskRewardClaim claim;
  const nlohmann::json* type = Member(argument, "TaskType");
  if (type == nullptr || !type->is_string() || type->get<std::string>().empty() ||
      type->get<std::string>().size() > 100) {
    refusal = "the argument needs a task type";
    return std::nullopt;
  }
  claim.taskType = type->get<std::string>();
  if (const nlohmann::json* advert = Member(argument, "Advert")) {
    if (!advert->is_boolean()) {
      refusal = "Advert must be true or false";
      return std::nullopt;
    }
    claim.advert = advert->get<bool>();
  }
  // The number is kept only to be compared with the configured factor later; it never enters the
  // payment.
  if (const nlohmann::json* factor = Member(argument, "AdMultiplier")) {
    if (!factor->is_number()) {
      refusal = "AdMultiplier must be a number";
      return std::nullopt;
    }
    claim.askedFactor = factor->get<double>();
  }
  return claim;
}

namespace {

// The reward by one template; none with the reason when the stored task does not fit it.
std::optional<TaskReward> PriceByTemplate(const nlohmann::json& item, const nlohmann::json& held,
                                          const TaskRewardClaim& claim, int statusFactor, std::string& refusal) {
  // The references below may bind to this object, so it has to live as long as they do.
  const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json* reward = Member(held, "reward");
  const nlohmann::json* progress = Member(held, "progress");
  const nlohmann::json* rewardRange = Member(item, "rewardRange");
  const nlohmann::json* progressRange = Member(item, "progressRange");
  long long money = 0, xp = 0, start = 0, target = 0, current = 0;
  auto take = [](const nlohmann::json* owner, const char* name, long long& out) {
    std::optional<long long> value = owner != nullptr ? WholeAt(*owner, name) : std::nullopt;
    out = value.value_or(0);
    return value.has_value();
  };
  // A missing or non-integer field refuses the whole task, so a damaged entry isn't priced as if
  // the field were 0.
  const bool readable = take(reward, "money", money) && take(reward, "xp", xp) && take(progress, "startValue", start) &&
                        take(progress, "targetValue", target) && take(progress, "currentValue", current);
  if (!readable) {
    refusal = "the stored task " + claim.taskType + " is malformed";
    return std::nullopt;
  }
  const nlohmann::json& rewards = rewardRange ? *rewardRange : empty;
  const nlohmann::json& targets = progressRange ? *progressRange : empty;
  auto range = [&](const nlohmann::json& owner, const char* name) -> const nlohmann::json& {
    const nlohmann::json* member = Member(owner, name);
    return member != nullptr ? *member : empty;
  };
  if (!InRange(range(rewards, "money"), money) || !InRange(range(rewards, "xp"), xp)) {
    refusal = "the reward of task " + claim.taskType + " is outside its range";
    return std::nullopt;
  }
  // A missing configured start counts as 0. Without a targetRange no task can pass: the range
  // would admit only 0, and a target must be above 0.
  if (start != WholeAt(targets, "startValue").value_or(0) || target <= 0 ||
      !InRange(range(targets, "targetRange"), target)) {
    refusal = "the target of task " + claim.taskType + " is outside its range";
    return std::nullopt;
  }
  // Progress may run either way. From 0 to 10 the task is reached at 10 or more; from 10 down to 3
  // it is reached at 3 or less.
  const bool reached = start < target ? current >= target : current <= target;
  if (!reached) {
    refusal = "the task " + claim.taskType + " is not completed";
    return std::nullopt;
  }
  const nlohmann::json* configured = Member(rewards, "adMultiplier");
  const double advertFactor = configured != nullptr && configured->is_number() ? configured->get<double>() : 0.0;
  // Both sides are narrowed to float, so a factor that was widened from single precision, such as
  // 1.10000002384, still equals a configured 1.1. The check also applies to claims without an
  // advert. An unconfigured factor counts as 0, so only an asked 0 matches it.
  if (claim.askedFactor && static_cast<float>(*claim.askedFactor) != static_cast<float>(advertFactor)) {
    refusal = "the video factor of task " + claim.taskType + " is not the configured one";
    return std::nullopt;
  }
  double factor = 1.0;
  if (claim.advert) {
    // Written as a negated range so that NaN is refused too. The bound also keeps the product well
    // inside the range of long long before the cast.
    if (!(advertFactor >= 0.0 && advertFactor <= 100.0)) {
      refusal = "the video factor of task " + claim.taskType + " is out of range";
      return std::nullopt;
    }
    factor = advertFactor;
  }
  // As the client computes it: the product in single precision, truncated.
  TaskReward priced;
  // The fraction is dropped before the status factor applies: factor 1.5, money 25 and status
  // factor 2 give 37.5, then 37, then 74 rather than 75. Experience takes no status factor.
  priced.coins = static_cast<long long>(static_cast<float>(factor) * static_cast<float>(money)) * statusFactor;
  priced.experience = static_cast<long long>(static_cast<float>(factor) * static_cast<float>(xp));
  return priced;
}

}  // namespace

std::optional<TaskReward> PriceTaskReward(const nlohmann::json& configuration, const nlohmann::json& storedTasks,
                                          const TaskRewardClaim& claim, int statusFactor, std::string& refusal) {
  const std::vector<const nlohmann::json*> templates = FindTemplates(configuration, claim.taskType);
  if (templates.empty()) {
    refusal = "no task " + claim.taskType + " in the task configuration";
    return std::nullopt;
  }
  if (!storedTasks.is_array()) {
    refusal = "the player holds no task";
    return std::nullopt;
  }
  // The first stored entry of the type is the one priced, even when the list holds several.
  auto held = std::find_if(storedTasks.begin(), storedTasks.end(), [&](const nlohmann::json& task) {
    const nlohmann::json* type = Member(task, "type");
    return type != nullptr && type->is_string() && type->get<std::string>() == claim.taskType;
  });
  if (held == storedTasks.end()) {
    refusal = "the player holds no task " + claim.taskType;
    return std::nullopt;
  }
  // Each failing template overwrites `refusal`, so a full failure reports the last one's reason. A
  // later success leaves the earlier text standing; callers must test the result, not the string.
  for (const nlohmann::json* item : templates) {
    std::optional<TaskReward> priced = PriceByTemplate(*item, *held, claim, statusFactor, refusal);
    if (!priced) continue;
    priced->remainingTasks = nlohmann::json::array();
    for (auto it = storedTasks.begin(); it != storedTasks.end(); ++it) {
      // Compared by position, not by type, so a second task of the same type stays in the list.
      if (it != held) priced->remainingTasks.push_back(*it);
    }
    return priced;
  }
  return std::nullopt;
}

nlohmann::json KeepTaskPayment(const nlohmann::json& record, const TaskPayment& payment, std::size_t keep) {
  nlohmann::json kept = record.is_array() ? record : nlohmann::json::array();
  // Every inner pair starts with a string, so the braces build one object. Trimming follows the
  // append: with `keep` 2, a record of a and b plus c becomes b and c, and `keep` 0 leaves an
  // empty array.
  kept.push_back({{"RewardId", payment.rewardId},
                  {"TaskType", payment.taskType},
                  {"Coins", payment.coins},
                  {"Experience", payment.experience}});
  while (kept.size() > keep) kept.erase(kept.begin());
  return kept;
}

std::optional<TaskPayment> TakeTaskPayment(nlohmann::json& record, const std::string& rewardId) {
  if (!record.is_array()) return std::nullopt;
  for (auto it = record.begin(); it != record.end(); ++it) {
    const nlohmann::json* id = Member(*it, "RewardId");
    if (id == nullptr || !id->is_string() || id->get<std::string>() != rewardId) continue;
    const nlohmann::json* type = Member(*it, "TaskType");
    // The fields are copied out before the erase invalidates the iterator. Missing, unreadable or
    // negative amounts become 0, so a bad entry can't take anything from the player.
    TaskPayment payment{.rewardId = rewardId,
                        .taskType = type != nullptr && type->is_string() ? type->get<std::string>() : std::string(),
                        .coins = std::max(0LL, WholeAt(*it, "Coins").value_or(0)),
                        .experience = std::max(0LL, WholeAt(*it, "Experience").value_or(0))};
    // Removing the entry is what stops a second payout for the same id, so the caller has to store
    // the changed record.
    record.erase(it);
    return payment;
  }
  return std::nullopt;
}

std::optional<std::string> ReadRepeatClaim(const nlohmann::json& argument, std::string& refusal) {
  const nlohmann::json* id = Member(argument, "RewardId");
  if (id == nullptr || !id->is_string() || id->get<std::string>().empty() || id->get<std::string>().size() > 100) {
    refusal = "the argument needs a reward id";
    return std::nullopt;
  }
  // Finding the id above proved the argument is an object, so the size counts its members: an id
  // alongside a Coins member makes 2 and is refused.
  if (argument.size() != 1) {
    refusal = "the argument names more than the reward id: the backend pays what it paid";
    return std::nullopt;
  }
  return id->get<std::string>();
}

}  // namespace tools
