#pragma once
// A whole unit document with the given "anim" and "sound" sections, stored under `unitName`.
// The store keeps documents for the whole run, so every test names its units after itself.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "units/framework/ConfigLoader.h"

namespace testsupport {

inline void StoreUnitDocument(const std::string& unitName, const nlohmann::json& anim, const nlohmann::json& sound) {
  nlohmann::json document = nlohmann::json::parse(R"({
    "unit_icon": "icon", "skin": {"scale": 1}, "rewards": {}, "hp": {"health": {"value": 100}, "armor": {"value": 0}},
    "diplomacy": {}, "ai": {}, "nav": {"prior_min": 1, "prior_max": 2, "jump_speed": 3},
    "skills": [], "equipments": []
  })");
  document["unit_name"] = unitName;
  document["anim"] = anim;
  document["sound"] = sound;
  ASSERT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump())) << unitName;
}

}  // namespace testsupport
