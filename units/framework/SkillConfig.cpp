/*
 * Copies one skill's settings from its unit's document into the caller's fields. The constructor
 * looks up the section, and each Read fetches its key through Require and checks the type before
 * writing. A failure is logged and marks the whole object, which lets callers chain reads and test
 * the outcome once at the end.
 */
#include "units/framework/SkillConfig.h"

#include <optional>

#include "platform/core/Debug.h"
#include "platform/core/Json.h"
#include "units/framework/ConfigLoader.h"

namespace UniUnit {
std::string ShownInLog(std::string_view text) {
  constexpr std::size_t kShown = 48;
  // A text of 60 characters is shown as its first 48 plus three dots; one of exactly 48 is shown
  // whole.
  return text.size() > kShown ? std::string(text.substr(0, kShown)) + "..." : std::string(text);
}

SkillConfig::SkillConfig(std::string_view unitName, std::string_view skillName)
    : _unitName(unitName), _skillName(skillName), _section(ConfigLoader::GetSkillConfig(unitName, skillName)) {
  if (_section == nullptr) {
    _failed = true;
    engine::Debug::LogErrorFormat("Skill \"{0}\" of unit \"{1}\": no section in the unit's document; set-up stopped",
                                  ShownInLog(_skillName), ShownInLog(_unitName));
  }
}

SkillConfig SkillConfig::Failed(std::string_view skillName, std::string_view why) {
  // No unit name or section is set here, so the message names the skill alone.
  SkillConfig config;
  config._skillName = skillName;
  config._failed = true;
  engine::Debug::LogErrorFormat("Skill \"{0}\": {1}; set-up stopped", ShownInLog(config._skillName), why);
  return config;
}

void SkillConfig::Fail(std::string_view key, std::string_view why) {
  _failed = true;
  engine::Debug::LogErrorFormat("Skill \"{0}\" of unit \"{1}\": key \"{2}\" {3}; set-up stopped",
                                ShownInLog(_skillName), ShownInLog(_unitName), key, why);
}

const nlohmann::json* SkillConfig::Require(std::string_view key) {
  // Must precede the lookup, as the section pointer is null when the constructor found none.
  if (!ok()) return nullptr;
  auto it = _section->find(key);
  if (it == _section->end()) {
    Fail(key, "is missing");
    return nullptr;
  }
  // Points into the document itself; nothing is copied.
  return &*it;
}

SkillConfig& SkillConfig::Read(std::string_view key, int& field) {
  if (const nlohmann::json* value = Require(key)) {
    if (std::optional<int> number = engine::JsonUtility::NumberInRange<int>(*value)) {
      field = *number;
    } else {
      // On failure the field keeps the value it had before the call, as in the other overloads.
      Fail(key, engine::Format("is {0}, not a whole number", ShownInLog(value->dump())));
    }
  }
  return *this;
}

SkillConfig& SkillConfig::Read(std::string_view key, float& field) {
  if (const nlohmann::json* value = Require(key)) {
    if (std::optional<float> number = engine::JsonUtility::NumberInRange<float>(*value)) {
      field = *number;
    } else {
      Fail(key, engine::Format("is {0}, not a number", ShownInLog(value->dump())));
    }
  }
  return *this;
}

SkillConfig& SkillConfig::Read(std::string_view key, bool& field) {
  if (const nlohmann::json* value = Require(key)) {
    // Nothing is converted: the number 1 and the text "true" are both refused.
    if (value->is_boolean()) {
      field = value->get<bool>();
    } else {
      Fail(key, engine::Format("is {0}, not true or false", ShownInLog(value->dump())));
    }
  }
  return *this;
}

SkillConfig& SkillConfig::Read(std::string_view key, std::string& field) {
  if (const nlohmann::json* value = Require(key)) {
    // A number is refused too, so 5 does not become "5".
    if (value->is_string()) {
      field = value->get<std::string>();
    } else {
      Fail(key, engine::Format("is {0}, not a text", ShownInLog(value->dump())));
    }
  }
  return *this;
}

}  // namespace UniUnit
