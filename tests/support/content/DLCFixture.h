#pragma once
// An asset-bundle set against a local mirror: bundles with weapon templates served from a
// folder of the test, the list at "<mirror>weapons/list.txt", and a persistent data folder of
// the test's own (the set's folder and the version preferences live there).

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "content/DLCSystem.h"
#include "content/demo/Weapon.h"
#include "platform/content/AssetBundleBuilder.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"
#include "tools/mirror/MirrorServer.h"

namespace dlctest {

namespace fs = std::filesystem;

class DLCTest : public testsupport::EngineTest {
 protected:
  DLCTest() {
    fs::create_directories(_root / "data");
    fs::create_directories(_root / "mirror");
    _previousData = engine::Application::persistentDataPath();
    engine::Application::SetPersistentDataPath(_root / "data");
    engine::PlayerPrefs::ReloadForTests();
    Weapon::RegisterType();
    mirror = std::make_unique<tools::MirrorServer>(tools::MirrorOptions{.root = _root / "mirror"});
    EXPECT_TRUE(mirror->Start());
  }
  ~DLCTest() override {
    mirror->Stop();
    engine::PlayerPrefs::ReloadForTests();
    engine::Application::SetPersistentDataPath(_previousData);
  }

  static void Write(const fs::path& file, const std::string& bytes) { testsupport::WriteFile(file, bytes); }
  static std::string Read(const fs::path& file) { return testsupport::ReadFile(file); }

  // A bundle named `name` with one "Weapon" template per speed, named "<name>#<i>".
  static std::string WeaponsBundle(const std::string& name, const std::vector<int>& speeds,
                                   std::string innerName = "") {
    engine::AssetBundleBuilder builder(innerName.empty() ? name : innerName);
    for (std::size_t i = 0; i < speeds.size(); ++i) {
      EXPECT_TRUE(
          builder.AddObjectTemplate(name + "#" + std::to_string(i),
                                    {{"components", {{{"type", "Weapon"}, {"fields", {{"speed", speeds[i]}}}}}}}));
    }
    return builder.ToBytes();
  }
  // Serves a file on the mirror; returns its address.
  std::string Serve(const std::string& relativePath, const std::string& bytes) {
    Write(_root / "mirror" / relativePath, bytes);
    return Url(relativePath);
  }
  std::string Url(const std::string& relativePath) const { return mirror->baseUrl() + relativePath; }
  std::string ListUrl() const { return Url("weapons/list.txt"); }
  void ServeList(const std::string& text) { Serve("weapons/list.txt", text); }
  // "name | version | url" lines for bundles served under "bundles/".
  std::string ListLine(const std::string& file, int version) const {
    return "  " + file + "  |  " + std::to_string(version) + " | " + Url("bundles/" + file) + "  \n";
  }

  // A weapons set whose settings are made before it wakes, as a scene makes them.
  DLC::DLCSystem* MakeSet(const std::string& folderName = "Weapons") {
    engine::GameObject* go = engine::GameObject::Create("[Weapons]");
    go->SetActive(false);
    auto* set = go->AddComponent<DLC::DLCSystem>();
    set->assetBundlesListURL = ListUrl();
    set->assetBundlesFolderName = folderName;
    go->SetActive(true);
    return set;
  }
  fs::path SetFolder(const std::string& folderName = "Weapons") const { return _root / "data" / folderName; }

  // Loads the set's list and waits for one of its two events.
  bool LoadList(DLC::DLCSystem& set) {
    bool done = false;
    int ok = set.assetBundlesListLoadComplete += [&] { done = true; };
    int failed = set.assetBundlesListLoadFailed += [&] { done = true; };
    set.LoadAssetBundlesList();
    bool finished = StepUntilWorkersFinish([&] { return done; });
    set.assetBundlesListLoadComplete.Remove(ok);
    set.assetBundlesListLoadFailed.Remove(failed);
    return finished;
  }

  std::unique_ptr<tools::MirrorServer> mirror;

 private:
  testsupport::TempFolder _folder{"dlc"};
  fs::path _root = _folder.path();
  fs::path _previousData;
};

}  // namespace dlctest
