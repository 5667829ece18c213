// The impact effects the shipped weapons name: each is there once registered, and an effect
// made where a shot hits removes itself after it has played.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"
#include "platform/render/ParticleSystem.h"
#include "player/WeaponImpacts.h"
#include "tests/support/EngineFixture.h"

namespace {

// Every "Weapons/Impacts/..." template a shipped weapon definition names.
std::set<std::string> ShippedImpacts() {
  std::set<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TARNBY_ASSETS) + "/Resources/Weapons")) {
    if (entry.path().extension() != ".weapon") continue;
    std::ifstream in(entry.path());
    // Parsing runs with exceptions off, so a malformed file gives a discarded value. That is not
    // an object, and the next check skips the file instead of ending the test.
    nlohmann::json weapon = nlohmann::json::parse(in, nullptr, false);
    if (!weapon.is_object() || !weapon.contains("Prefabs")) continue;
    for (const auto& [key, value] : weapon["Prefabs"].items()) {
      // Searching with rfind from position 0 can only match at the start, so this is a prefix
      // test. The set keeps one copy of a path that several weapons share.
      if (value.is_string() && value.get<std::string>().rfind("Weapons/Impacts/", 0) == 0) paths.insert(value);
    }
  }
  return paths;
}

class WeaponImpactsTest : public testsupport::EngineTest {};

TEST_F(WeaponImpactsTest, EveryImpactAShippedWeaponNamesIsThereAndGoesAwayAfterItHasPlayed) {
  WeaponImpacts::RegisterTemplates();
  const std::set<std::string> named = ShippedImpacts();
  // An empty set would let the loop below pass without checking anything.
  ASSERT_TRUE(named.contains("Weapons/Impacts/Blood"));
  for (const std::string& path : named) {
    auto* effectTemplate = engine::Resources::Load<engine::GameObject>(path);
    ASSERT_NE(effectTemplate, nullptr) << path;
    // The Ref turns false once its object is destroyed, which is how the checks below see the
    // effect go.
    engine::Ref<engine::GameObject> effect(engine::Instantiate(effectTemplate));
    StepFrames(3, 0.05f);
    ASSERT_TRUE(effect) << path;
    EXPECT_GT(effect->GetComponent<engine::ParticleSystem>()->particleCount(), 0) << path << " bursts";
    // This brings the effect's age to 11 frames of 0.05 s, or 0.55 s.
    StepFrames(8, 0.05f);
    EXPECT_TRUE(effect) << path << " still plays";
    // The total is now 23 frames, or 1.15 s.
    StepFrames(12, 0.05f);
    EXPECT_FALSE(effect) << path << " is gone a second after it was made";
  }
}

}  // namespace
