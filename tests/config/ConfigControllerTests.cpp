/*
 * Loads component settings over HTTP from a local mirror server that serves files written by the
 * fixture. A holder component finds the other components on its object and fetches a JSON document
 * named after the type of each one. What arrives is written over the component's fields, and
 * fields the document does not name keep their values. Loading runs on workers, so the tests step
 * frames until all configs count as loaded.
 */
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "config/ConfigController.h"
#include "config/HTTPConfigsController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/services/RecordingAnalyticsService.h"
#include "tests/support/EngineFixture.h"
#include "tools/mirror/MirrorServer.h"

namespace fs = std::filesystem;

namespace {

// The initial values act as the scene's settings. The title is chosen so that a field left alone
// by the document can be recognized.
struct WaveSettings : engine::Component, engine::JsonOverwritable {
  int waves = 3;
  std::string title = "from the scene";
  TARNBY_JSON_COMPONENT_FIELDS(WaveSettings, waves, title)
};

struct LootSettings : engine::Component, engine::JsonOverwritable {
  float chance = 0.5f;
  TARNBY_JSON_COMPONENT_FIELDS(LootSettings, chance)
};

class ConfigControllerTest : public testsupport::EngineTest {
 protected:
  // Android.json names version 7, which is the folder the settings are then read from. The plain
  // LootSettings document holds text where a number belongs, while its Debug twin is valid.
  ConfigControllerTest() : _root(fs::temp_directory_path() / ("tarnby-holder-" + std::to_string(getpid()))) {
    Write("tarnby/1.0.0/Android.json", R"({"DLCVersion": "7"})");
    Write("tarnby/1.0.0/7/WaveSettings.json", R"({"waves": 12})");
    Write("tarnby/1.0.0/7/LootSettings.json", R"({"chance": "often"})");
    Write("tarnby/1.0.0/7/Debug/WaveSettings.json", R"({"title": "debug"})");
    Write("tarnby/1.0.0/7/Debug/LootSettings.json", R"({"chance": 1.0})");
    mirror = std::make_unique<tools::MirrorServer>(tools::MirrorOptions{.root = _root});
    EXPECT_TRUE(mirror->Start());
    engine::AnalyticsServices::Install(std::make_shared<engine::RecordingAnalyticsService>(),
                                       std::make_shared<engine::RecordingAnalyticsService>());
    auto* loader = engine::GameObject::Create("Configs")->AddComponent<HTTPConfigsController>();
    loader->ConfigsUrls = {mirror->baseUrl()};
    HTTPConfigsController::Instanse();
  }
  // The server is stopped before its folder is deleted, so it cannot be asked for files that are
  // disappearing.
  ~ConfigControllerTest() override {
    engine::AnalyticsServices::Install(nullptr, nullptr);
    mirror->Stop();
    fs::remove_all(_root);
  }
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((_root / relative).parent_path());
    std::ofstream(_root / relative) << text;
  }
  // A holder on an object with the two settings components, made as a scene builder would.
  engine::GameObject* Holder(bool debug) {
    engine::GameObject* go = engine::GameObject::Create("config holder");
    // The object stays inactive while it is put together, so that by the time the holder wakes,
    // DebugVersion is set and both settings components are there to be found.
    go->SetActive(false);
    go->AddComponent<ConfigController>()->DebugVersion = debug;
    go->AddComponent<WaveSettings>();
    go->AddComponent<LootSettings>();
    go->SetActive(true);
    return go;
  }
  std::unique_ptr<tools::MirrorServer> mirror;

 private:
  fs::path _root;
};

TEST_F(ConfigControllerTest, EachComponentGetsItsOwnDocumentAndKeepsWhatItDoesNotName) {
  engine::GameObject* go = Holder(false);
  ASSERT_TRUE(StepUntilWorkersFinish([] { return ConfigController::AllConfigLoaded(); }));
  auto* waves = go->GetComponent<WaveSettings>();
  EXPECT_EQ(waves->waves, 12);
  EXPECT_EQ(waves->title, "from the scene");
  // A document of the wrong shape is logged; the component keeps its values and counts as loaded.
  EXPECT_FLOAT_EQ(go->GetComponent<LootSettings>()->chance, 0.5f);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Configuration LootSettings.json is not valid for LootSettings"));
  // The holder sits on the same object but must not ask for a document of its own.
  EXPECT_FALSE(HasLog(engine::LogType::Warning, "ConfigController.json"));
}

TEST_F(ConfigControllerTest, DebugHoldersReadTheDebugFolder) {
  engine::GameObject* go = Holder(true);
  ASSERT_TRUE(StepUntilWorkersFinish([] { return ConfigController::AllConfigLoaded(); }));
  EXPECT_EQ(go->GetComponent<WaveSettings>()->title, "debug");
  // The debug document replaces the plain one and is not laid over it: it names only the title, so
  // waves stays at 3 and does not become the 12 of the plain document.
  EXPECT_EQ(go->GetComponent<WaveSettings>()->waves, 3);
  EXPECT_FLOAT_EQ(go->GetComponent<LootSettings>()->chance, 1.0f);
  EXPECT_EQ(go->GetComponent<ConfigController>()->KeyOf(*go->GetComponent<LootSettings>()), "Debug/LootSettings.json");
}

TEST_F(ConfigControllerTest, ALaterHolderRemovesItsOwnObject) {
  engine::GameObject* first = Holder(false);
  // Ref turns false once its object is destroyed, so it can be tested after the step, where a raw
  // pointer would dangle.
  engine::Ref<engine::GameObject> second = Holder(false);
  Step();
  EXPECT_FALSE(second);
  EXPECT_EQ(ConfigController::Main(), first->GetComponent<ConfigController>());
}

}  // namespace
