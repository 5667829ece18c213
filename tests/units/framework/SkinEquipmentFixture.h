#pragma once
// What the skin, equipment and ragdoll tests share: a unit document the store takes in, and a
// scripts root to put the parts on. The store keeps documents for the whole run, so every test
// names its unit after itself.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "units/framework/ConfigLoader.h"

namespace skintest {

using Json = nlohmann::json;

// A document the store accepts, with the given skin section and equipment entries.
inline Json UnitDocument(const std::string& unitName, Json skin, Json equipments = Json::array()) {
  Json document = Json::parse(R"({
    "unit_icon": "icon",
    "rewards": {"coins": 1, "xp": 1},
    "hp": {"bar_height": 2, "bar_scale": 1, "bar_show": true, "icon": {"name": "skull", "show": false},
           "health": {"value": 100, "color": "#FF0000"}, "armor": {"value": 0, "color": "#0000FF"},
           "headshot": {"enabled": true, "damage_mult": 2}},
    "diplomacy": {"side": "ZOMBIES"},
    "ai": {"view_dist": 20, "view_angle": 120},
    "nav": {"prior_min": 10, "prior_max": 50, "area_mask": ["Walkable"], "radius": 0.4, "stop_dist": 1,
            "jump_speed": 3, "agent_type": "Humanoid"},
    "anim": {"type": "HUMANOID", "may_fall": false, "packs": {"idle": "idle_a"}},
    "skills": [],
    "sound": {}
  })");
  document["unit_name"] = unitName;
  document["skin"] = std::move(skin);
  document["equipments"] = std::move(equipments);
  return document;
}

inline Json SkinSection(const std::string& name, const std::string& textureName = "green", float scale = 1.f,
                        const std::string& blood = "#880000") {
  return Json{{"name", name}, {"texture_name", textureName}, {"scale", scale}, {"blood", {{"color", blood}}}};
}

// Stores the document; fails the test when the store refuses it.
inline void Store(const Json& document) { ASSERT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump())); }

// The unit's own name for the running test, so that documents never clash.
inline std::string TestUnitName(const std::string& suffix = "") {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + suffix;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

}  // namespace skintest
