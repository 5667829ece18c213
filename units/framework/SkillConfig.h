#pragma once
// One skill's section of its unit's document, read key by key in the order the skill's set-up
// asks for them. Every key a skill reads is required: the first that is missing or of the wrong
// type writes one error line naming the unit, the skill and the key, and every later read does
// nothing, so the set-up stops there and the fields keep what they had.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace UniUnit {

// The keys several skills share, with the field each fills.
namespace SkillKeys {
inline constexpr std::string_view kPriority = "priority";    // Skill::priority, integer
inline constexpr std::string_view kCullDown = "culldown";    // Skill::cullDownTime, seconds
inline constexpr std::string_view kDuration = "duration";    // Skill::durationTime, seconds
inline constexpr std::string_view kEquipment = "equipment";  // Action::equipmentName
inline constexpr std::string_view kAlert = "alert";          // Action::showAlert
}  // namespace SkillKeys

// A name or value from a document as the skills' log lines show it: a long one is cut short.
std::string ShownInLog(std::string_view text);

class SkillConfig {
 public:
  // The section named `skillName` in the stored document of `unitName`; a missing one fails at
  // once with its line.
  SkillConfig(std::string_view unitName, std::string_view skillName);
  // A section that can't be looked up at all (`why` says why), failed with its line.
  static SkillConfig Failed(std::string_view skillName, std::string_view why);

  // The section was found and every read so far succeeded.
  bool ok() const { return _section != nullptr && !_failed; }
  const nlohmann::json* section() const { return _section; }

  // Each reads one required key into `field` and returns *this, so that reads chain. A float is
  // any finite number; an int the whole part of a number in the int range.
  SkillConfig& Read(std::string_view key, int& field);
  SkillConfig& Read(std::string_view key, float& field);
  SkillConfig& Read(std::string_view key, bool& field);
  SkillConfig& Read(std::string_view key, std::string& field);
  // The value of a required key of a shape of the skill's own, or null (failing, with its line).
  const nlohmann::json* Require(std::string_view key);
  // Fails the set-up at `key` for a reason of the skill's own (`why`: what is wrong with its
  // value), with the same line as a failed read.
  SkillConfig& Reject(std::string_view key, std::string_view why) {
    Fail(key, why);
    return *this;
  }

 private:
  SkillConfig() = default;
  void Fail(std::string_view key, std::string_view why);

  std::string _unitName;
  std::string _skillName;
  const nlohmann::json* _section = nullptr;
  bool _failed = false;
};

}  // namespace UniUnit
