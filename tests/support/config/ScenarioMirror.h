/*
 * Writes a small configuration tree to a temporary folder, serves it from a local mirror and has
 * the configuration loader fetch it. The constructor steps the engine until the loader reports
 * IsReady, so a test body starts with the configuration in place. The destructor takes down the
 * mirror and the folder.
 */
#pragma once
// A test with one mirror serving the first configuration, two older level documents and one
// scenario, and the configuration loader ready on it.

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "config/HTTPConfigsController.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "tools/mirror/MirrorServer.h"

namespace testsupport {

// One mirror serving the first configuration and a scenario.
class ScenarioDownloadTest : public testsupport::EngineTest {
 protected:
  // The process id in the folder's name keeps test processes running side by side apart.
  ScenarioDownloadTest()
      : _root(std::filesystem::temp_directory_path() / ("tarnby-scenario-" + std::to_string(getpid()))) {
    Write(_root / "tarnby" / "1.0.0" / "Android.json", R"({"NeedUpdate": false, "DLCVersion": "A"})");
    // The three documents carry different WaveOffset values (4, 8 and 2), so a test can tell which
    // one was read.
    Write(_root / "tarnby" / "1.0.0" / "A" / "levels" / "Scene1[0].json", R"({"WavesManagers": [{"WaveOffset": 4}]})");
    Write(_root / "tarnby" / "1.0.0" / "A" / "levels" / "Scene1[Hard].json",
          R"({"WavesManagers": [{"WaveOffset": 8}]})");
    Write(_root / "tarnby" / "1.0.0" / "A" / "scenarios" / "Level1.json",
          R"({"ConfigVersion": "1.0", "Clearing": {"RewardCoins": 300}, "WavesManagers": [{"WaveOffset": 2}]})");
    mirror = std::make_unique<tools::MirrorServer>(tools::MirrorOptions{.root = _root});
    EXPECT_TRUE(mirror->Start());
    auto* loader = engine::GameObject::Create("Configs")->AddComponent<HTTPConfigsController>();
    loader->ConfigsUrls = {mirror->baseUrl()};
    EXPECT_TRUE(StepUntilWorkersFinish([] { return HTTPConfigsController::Instanse()->IsReady(); }));
  }
  ~ScenarioDownloadTest() override {
    // Stopped first, so that nothing is served from the folder while it is being deleted.
    mirror->Stop();
    std::filesystem::remove_all(_root);
  }
  static void Write(const std::filesystem::path& file, const std::string& text) {
    // An ofstream does not create missing folders.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  std::unique_ptr<tools::MirrorServer> mirror;

 private:
  std::filesystem::path _root;
};

}  // namespace testsupport
