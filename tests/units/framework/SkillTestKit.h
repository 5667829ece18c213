#pragma once
// Small skills of the tests' own and a unit document that lists them, for the skill framework's
// tests.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/GameObject.h"
#include "units/framework/Action.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/Skill.h"

namespace skilltest {

// Counts its activations and ends through the common step.
class ProbeSkill : public UniUnit::Skill {
 public:
  int activations = 0;
  int completions = 0;
  ProbeSkill() {
    onActionComplete.Add([this](UniUnit::Skill* skill) {
      EXPECT_EQ(skill, this);
      ++completions;
    });
  }
  void OnActivateSkill() override { ++activations; }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override { return target.AddComponent<ProbeSkill>(); }
};

// A second class, to tell which template a skill was made from.
class OtherSkill : public UniUnit::Skill {
 public:
  void OnActivateSkill() override {}
  Skill* AddNewOfClassTo(engine::GameObject& target) const override { return target.AddComponent<OtherSkill>(); }
};

// Forgot to say how to make one of itself: it would make its base's skill.
class ForgetfulSkill : public OtherSkill {};

// An equipment skill that reads every shared key in the order an attack does.
class KeyedAction : public UniUnit::Action {
 public:
  // Reads this skill's section of `unitName`'s document; returns whether every key was there.
  bool ReadFrom(const std::string& unitName) {
    UniUnit::SkillConfig config(unitName, skillName);
    ReadPriority(config);
    ReadCullDown(config);
    ReadDuration(config);
    ReadEquipment(config);
    ReadAlert(config);
    return config.ok();
  }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override { return target.AddComponent<KeyedAction>(); }
};

// A whole unit document that the store takes, with these skill entries. The store keeps
// documents for the whole run, so every test names its unit after itself.
inline void LoadUnit(const std::string& unitName, const nlohmann::json& skills) {
  nlohmann::json document = nlohmann::json::parse(R"({
    "unit_icon": "icon", "skin": {"scale": 1}, "rewards": {}, "diplomacy": {}, "ai": {}, "anim": {},
    "hp": {"health": {"value": 100}, "armor": {"value": 0}},
    "nav": {"prior_min": 0, "prior_max": 1, "jump_speed": 1},
    "sound": {}, "equipments": []
  })");
  document["unit_name"] = unitName;
  document["skills"] = skills;
  ASSERT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump())) << unitName;
}

// A skill template of class T named `name`, on an object template of its own.
template <class T>
T* Template(const std::string& name, int priority = 0) {
  auto* skill = engine::GameObject::CreateTemplate("template " + name)->AddComponent<T>();
  skill->skillName = name;
  skill->priority = priority;
  return skill;
}

}  // namespace skilltest
