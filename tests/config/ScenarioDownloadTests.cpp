#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "config/HTTPConfigsController.h"
#include "config/LevelsConfig.h"
#include "match/AtackWavesManager.h"
#include "match/LevelProgressManager.h"
#include "match/Location.h"
#include "net/LoadScene.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "tools/mirror/MirrorServer.h"
#include "ui/OneButtonDialog.h"

namespace {

namespace fs = std::filesystem;

// One mirror serving the first configuration and a scenario.
class ScenarioDownloadTest : public testsupport::EngineTest {
 protected:
  ScenarioDownloadTest() : _root(fs::temp_directory_path() / ("tarnby-scenario-" + std::to_string(getpid()))) {
    Write(_root / "tarnby" / "1.0.0" / "Android.json", R"({"NeedUpdate": false, "DLCVersion": "A"})");
    Write(_root / "tarnby" / "1.0.0" / "A" / "levels" / "Scene1[0].json", R"({"WavesManagers": [{"WaveOffset": 4}]})");
    Write(_root / "tarnby" / "1.0.0" / "A" / "levels" / "Scene1[Hard].json", R"({"WavesManagers": [{"WaveOffset": 8}]})");
    Write(_root / "tarnby" / "1.0.0" / "A" / "scenarios" / "Level1.json",
          R"({"ConfigVersion": "1.0", "Clearing": {"RewardCoins": 300}, "WavesManagers": [{"WaveOffset": 2}]})");
    mirror = std::make_unique<tools::MirrorServer>(tools::MirrorOptions{.root = _root});
    EXPECT_TRUE(mirror->Start());
    auto* loader = engine::GameObject::Create("Configs")->AddComponent<HTTPConfigsController>();
    loader->ConfigsUrls = {mirror->baseUrl()};
    EXPECT_TRUE(StepUntilWorkersFinish([] { return HTTPConfigsController::Instanse()->IsReady(); }));
  }
  ~ScenarioDownloadTest() override {
    mirror->Stop();
    fs::remove_all(_root);
  }
  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  std::unique_ptr<tools::MirrorServer> mirror;

 private:
  fs::path _root;
};

TEST_F(ScenarioDownloadTest, RetriesUntilItArrivesReportingTheFirstFailureOnce) {
  mirror->SetMode(tools::MirrorMode::Fail);
  int reported = 0;
  auto scenario = LevelsConfig::GetScenario("Level1", [&] { ++reported; });
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return reported == 1; }, 10.0, 0.f));
  StepUntilWorkersFinish([] { return false; }, 0.3, 0.f);  // more failed passes
  EXPECT_EQ(reported, 1);
  mirror->SetMode(tools::MirrorMode::Serve);
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return scenario.IsCompleted(); }, 10.0, 0.05f));
  ASSERT_NE(scenario.Result(), nullptr);
  EXPECT_EQ(scenario.Result()->Clearing->RewardCoins, 300);
  EXPECT_EQ(scenario.Result()->WavesManagers.at(0).WaveOffset, 2);
  EXPECT_EQ(reported, 1);
}

TEST_F(ScenarioDownloadTest, ANameUnfitForAKeyGivesNothing) {
  auto scenario = LevelsConfig::GetScenario("../secret", [] {});
  ASSERT_TRUE(scenario.IsCompleted());
  EXPECT_EQ(scenario.Result(), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "cannot name a document"));
}

TEST_F(ScenarioDownloadTest, NoDocumentShowsTheErrorAndWaitsForIt) {
  auto* level = engine::GameObject::Create("Level")->AddComponent<LevelProgressManager>();
  auto loading = LevelsConfig::LoadScenario(nullptr, level);
  OneButtonDialog* box = nullptr;
  ASSERT_TRUE(StepUntil([&] { return (box = engine::FindObjectOfType<OneButtonDialog>()) != nullptr; }, 10));
  StepFrames(3);
  EXPECT_FALSE(loading.IsCompleted());
  box->ClickButton();
  EXPECT_TRUE(StepUntil([&] { return loading.IsCompleted(); }, 10));
  EXPECT_TRUE(HasLog(engine::LogType::Log, "OneButtonDialog"));
}

TEST_F(ScenarioDownloadTest, OlderLevelsLoadByTheSceneAndTheCurrentScenario) {
  auto* level = engine::GameObject::Create("Level")->AddComponent<LevelProgressManager>();
  auto* location = engine::GameObject::Create("Location", level->transform())->AddComponent<Location>();
  location->WavesManager = location->gameObject()->AddComponent<AtackWavesManager>();
  level->ProgressObjects.push_back({location, {}});
  struct Case {
    const char* scenario;
    int waveOffset;
  };
  for (const Case& c : {Case{"", 4}, Case{"Hard", 8}}) {
    LoadScene::CurrentScenario = c.scenario;
    auto loading = LevelsConfig::OldLoad("Scene1", level);
    ASSERT_TRUE(StepUntilWorkersFinish([&] { return loading.IsCompleted(); }, 10.0, 0.f));
    EXPECT_EQ(location->WavesManager->WaveOffset, c.waveOffset) << c.scenario;
  }
  LoadScene::CurrentScenario = "Missing";
  auto missing = LevelsConfig::OldLoad("Scene1", level);
  ASSERT_TRUE(StepUntilWorkersFinish([] { return engine::FindObjectOfType<OneButtonDialog>() != nullptr; }, 10.0, 0.f));
  EXPECT_FALSE(missing.IsCompleted());
  LoadScene::CurrentScenario.clear();
}

}  // namespace
