/*
 * Builds the bundles that the content tests load, either through engine::AssetBundleBuilder or
 * byte by byte where a test needs a manifest of its own choosing. BundleTest owns a temporary
 * folder, registers the types that the bundled JSON names, and turns a builder or a raw string
 * into a file there. For hand-made bundles, Entry and Manifest supply the JSON, and Raw puts
 * Header in front of it and the payload behind. Marker and WeaponStats share one destruction
 * counter, which starts from zero for each test.
 */
#pragma once
// Bundles written to a temporary folder for one test, and the types their assets name.

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/content/AssetBundleBuilder.h"
#include "platform/content/AssetBundleFile.h"
#include "platform/content/ContentTypes.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "tests/support/EngineFixture.h"

namespace contenttest {

// Counts destructions, so a test sees an asset go without holding a reference to it.
inline int g_destroyed = 0;

// speedAtAwake stays at -1 until Awake copies speed into it, so a test can tell whether Awake ran
// and which field value it saw. It is left out of the macro's list, which names only the fields a
// description may set.
struct Spinner : engine::Component, engine::JsonOverwritable {
  int speed = 1;
  std::string label = "default";
  int speedAtAwake = -1;
  void Awake() override { speedAtAwake = speed; }
  TARNBY_JSON_COMPONENT_FIELDS(Spinner, speed, label)
};

// Has no JSON fields, so a description that gives it some must fail the type check.
struct Marker : engine::Component {
  ~Marker() override { ++g_destroyed; }
};

struct WeaponStats : engine::Object {
  int damage = 0;
  float range = 0.f;
  ~WeaponStats() override { ++g_destroyed; }
  TARNBY_JSON_FIELDS(WeaponStats, damage, range)
};

// The strings must match the "type" values in the JSON below. BundleTest's constructor calls this
// for each test, so the same names can be registered repeatedly in one process.
inline void RegisterTypes() {
  engine::ComponentTypes::Register<Spinner>("Spinner");
  engine::ComponentTypes::Register<Marker>("Marker");
  engine::DataAssetTypes::Register<WeaponStats>("WeaponStats");
}

// "weapons.bundle" with one asset of each kind.
inline engine::AssetBundleBuilder Weapons(const std::string& bundleName = "weapons.bundle") {
  engine::AssetBundleBuilder builder(bundleName);
  // EXPECT_TRUE, since GoogleTest's ASSERT macros cannot be used in a function that returns a
  // value. After a failed add the builder is still returned, without a usable asset of that name.
  EXPECT_TRUE(builder.AddText("readme", "Two guns."));
  EXPECT_TRUE(
      builder.AddDataAsset("PistolStats", {{"type", "WeaponStats"}, {"fields", {{"damage", 12}, {"range", 30.5}}}}));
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

// Bundle files with any manifest, for the cases a writer would never make.
inline std::string Header(std::uint32_t version, std::uint32_t manifestBytes) {
  // The size is passed explicitly, so the magic is copied whole and needs no terminating null.
  std::string out(engine::bundlefile::kMagic, sizeof engine::bundlefile::kMagic);
  for (std::uint32_t v : {version, manifestBytes}) {
    // Lowest byte first, whatever the host's byte order: 300 is 0x12C and goes out as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  return out;
}
inline std::string Raw(const std::string& manifest, const std::string& payload,
                       std::uint32_t version = engine::bundlefile::kFormatVersion) {
  // The header states the manifest's true size. A test that needs a wrong one can call Header
  // itself and append the rest.
  return Header(version, static_cast<std::uint32_t>(manifest.size())) + manifest + payload;
}
// payloadBytes is taken as given and not compared with any payload, and name is a JSON value so
// that a test can pass something other than a string.
inline std::string Manifest(nlohmann::json assets, std::uint64_t payloadBytes, nlohmann::json name = "b") {
  return nlohmann::json{{"bundle", name}, {"payload", payloadBytes}, {"assets", std::move(assets)}}.dump();
}
// offset and length are JSON values, so a negative number or a string can stand where a size
// belongs.
inline nlohmann::json Entry(const std::string& name, const char* kind, nlohmann::json offset, nlohmann::json length) {
  return {{"name", name}, {"kind", kind}, {"offset", offset}, {"length", length}};
}
// A bundle of one asset whose payload is `text`.
inline std::string OneAsset(const char* kind, const std::string& text) {
  // For the text "abc" the entry gets offset 0 and length 3, and the manifest states a payload of
  // 3 bytes.
  return Raw(Manifest({Entry("a", kind, 0, text.size())}, text.size()), text);
}

// `depth` objects of one key, one inside the other, as text and as a value (built without
// recursion: the library's copies would overflow the stack on a deep one).
inline std::string NestedText(std::size_t depth) {
  // Depth 2 gives {"a":{"a":0}}, and depth 0 gives a bare 0.
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "0" + std::string(depth, '}');
}
inline nlohmann::json Nested(std::size_t depth) {
  nlohmann::json root = depth == 0 ? nlohmann::json(0) : nlohmann::json::object();
  nlohmann::json* inner = &root;
  // Starts at 1 because root is already the first object. For depth 2 it runs once and leaves
  // {"a":{}}, then the line after the loop puts 0 in the innermost object.
  for (std::size_t i = 1; i < depth; ++i) {
    (*inner)["a"] = nlohmann::json::object();
    inner = &(*inner)["a"];
  }
  if (depth > 0) (*inner)["a"] = 0;
  return root;
}

class BundleTest : public testsupport::EngineTest {
 protected:
  // The process id keeps test processes that run side by side out of each other's folders. Tests
  // within one process reuse the name, which works because the destructor removes the folder
  // before the next test starts.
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
    // The path is returned even when saving fails; the failure is recorded with the builder's
    // message.
    EXPECT_TRUE(builder.Save(file, &error)) << error;
    return file;
  }
  std::filesystem::path WriteBytes(const std::string& fileName, const std::string& bytes) {
    std::filesystem::path file = _dir / fileName;
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::filesystem::path _dir;
};

}  // namespace contenttest
