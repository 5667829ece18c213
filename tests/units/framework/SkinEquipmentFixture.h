#pragma once
// What the skin and equipment tests share: a unit document the store takes in. The store keeps
// documents for the whole run, so every test names its unit after itself.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "units/framework/ConfigLoader.h"

namespace skintest {

using Json = nlohmann::json;

// A document the store accepts, with the given skin section and equipment entries.
inline Json UnitDocument(const std::string& unitName, Json skin, Json equipments = Json::array()) {
  Json document = unitframeworktest::UnitDocument(unitName);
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
