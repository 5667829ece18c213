#pragma once
// Bundles written to a temporary folder for one test, and the types their assets name.

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/content/AssetBundleBuilder.h"
#include "platform/content/ContentTypes.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "tests/support/EngineFixture.h"

namespace contenttest {

// Counts destructions, so a test sees an asset go without holding a reference to it.
inline int g_destroyed = 0;

struct Spinner : engine::Component, engine::JsonOverwritable {
  int speed = 1;
  std::string label = "default";
  int speedAtAwake = -1;
  void Awake() override { speedAtAwake = speed; }
  TARNBY_JSON_COMPONENT_FIELDS(Spinner, speed, label)
};

struct Marker : engine::Component {
  ~Marker() override { ++g_destroyed; }
};

struct WeaponStats : engine::Object {
  int damage = 0;
  float range = 0.f;
  ~WeaponStats() override { ++g_destroyed; }
  TARNBY_JSON_FIELDS(WeaponStats, damage, range)
};

inline void RegisterTypes() {
  engine::ComponentTypes::Register<Spinner>("Spinner");
  engine::ComponentTypes::Register<Marker>("Marker");
  engine::DataAssetTypes::Register<WeaponStats>("WeaponStats");
}

// "weapons.bundle" with one asset of each kind.
inline engine::AssetBundleBuilder Weapons(const std::string& bundleName = "weapons.bundle") {
  engine::AssetBundleBuilder builder(bundleName);
  EXPECT_TRUE(builder.AddText("readme", "Two guns."));
  EXPECT_TRUE(builder.AddDataAsset("PistolStats", {{"type", "WeaponStats"}, {"fields", {{"damage", 12}, {"range", 30.5}}}}));
  EXPECT_TRUE(builder.AddObjectTemplate("Pistol", nlohmann::json::parse(R"({
    "tag": "Weapon", "layer": 5, "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
    "components": [{"type": "Spinner", "fields": {"speed": 7, "label": "pistol"}}, {"type": "Marker"}],
    "children": [{"name": "Barrel", "active": false, "position": [0, 0, 0.5]}]
  })")));
  EXPECT_TRUE(builder.AddScene("Range", nlohmann::json::parse(R"({
    "roots": [{"name": "Target", "components": [{"type": "Spinner", "fields": {"speed": 3}}]},
              {"name": "Light", "layer": 2}]
  })")));
  return builder;
}

class BundleTest : public testsupport::EngineTest {
 protected:
  BundleTest() : _dir(std::filesystem::temp_directory_path() / ("tarnby-bundles-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(_dir);
    RegisterTypes();
    g_destroyed = 0;
  }
  ~BundleTest() override { std::filesystem::remove_all(_dir); }

  const std::filesystem::path& dir() const { return _dir; }

  std::filesystem::path Save(const engine::AssetBundleBuilder& builder, const std::string& fileName) {
    std::filesystem::path file = _dir / fileName;
    std::string error;
    EXPECT_TRUE(builder.Save(file, &error)) << error;
    return file;
  }
  std::filesystem::path WriteBytes(const std::string& fileName, const std::string& bytes) {
    std::filesystem::path file = _dir / fileName;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::filesystem::path _dir;
};

}  // namespace contenttest
