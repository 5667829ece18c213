/*
 * Runs PlayfabConfigsController::LoadConfig against a FakeBackend, once in the role of a client
 * and once in that of a server started with "-server". A load can end in one of three values: the
 * title data of the backend, the text cached in PlayerPrefs under the prefixed key, or the result
 * of the default callback. The tests fix which one wins in each role and after each kind of
 * failure. The fixture installs the fake before a load, and Load steps frames and closes error
 * boxes until the task is done.
 */
#include "backend/PlayfabConfigsController.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "foundations/CommandLineArgs.h"
#include "foundations/Localization.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "seams/OneButtonDialog.h"
#include "tests/backend/FakeBackend.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/TempFiles.h"

namespace {

namespace fs = std::filesystem;

class TitleDataTest : public testsupport::AnalyticsTest {
 protected:
  TitleDataTest() : api(std::make_shared<FakeBackend>()), folder("tarnby-titledata") {
    backend::BackendApi::Install(api);
    // The data path is a subfolder, because the server's key file is looked for beside it:
    // WriteKeyFile puts Playfab.cfg in the parent folder.
    engine::Application::SetDataPath(folder.path() / "game_Data");
    fs::create_directories(folder.path() / "game_Data");
    // The error text replaces {error}, so a failure with code 1400 reads "Config failed: Code1400"
    // in the box.
    Localization::Instanse()->Rewrite("DialogWindows.PlayfabConfigError.Message|Config failed: {error}\n");
  }
  ~TitleDataTest() override {
    backend::BackendApi::Install(nullptr);
    CommandLineArgs::SetProcessArguments(std::vector<std::string>{});
    for (CommandLineArgs* args : engine::FindObjectsOfType<CommandLineArgs>())
      engine::DestroyImmediate(args->gameObject());
    engine::Application::SetDataPath({});
  }

  // Existing CommandLineArgs objects are destroyed after the arguments change, so none that was
  // made under the former arguments lives on into the load.
  void AsServer() {
    CommandLineArgs::SetProcessArguments(std::vector<std::string>{"game", "-server"});
    for (CommandLineArgs* args : engine::FindObjectsOfType<CommandLineArgs>())
      engine::DestroyImmediate(args->gameObject());
  }
  void WriteKeyFile(fs::perms permissions) {
    const fs::path path = folder.path() / "Playfab.cfg";
    std::ofstream(path) << R"({"ConfigControllerKey":"dev-secret-9","TitleId":"T42"})";
    fs::permissions(path, permissions);
  }
  // Runs a load to its end, pressing the error box's button when one opens; counts the boxes.
  std::string Load(const std::string& key, const std::string& fallback = "default") {
    engine::Task<std::string> load = PlayfabConfigsController::LoadConfig(key, [fallback] { return fallback; });
    // The limit of 100 steps turns a load that never ends into a failed expectation instead of a
    // hang.
    for (int i = 0; i < 100 && !load.IsCompleted(); ++i) {
      Step();
      for (OneButtonDialog* box : engine::FindObjectsOfType<OneButtonDialog>()) {
        // A box still open at the next step would be counted again, so a count of 1 also shows
        // that the click closed it.
        ++boxes;
        lastBox = box->Message();
        box->ClickButton();
      }
    }
    EXPECT_TRUE(load.IsCompleted());
    return load.IsCompleted() ? load.Result() : std::string();
  }

  std::shared_ptr<FakeBackend> api;
  testsupport::TempFolder folder;
  int boxes = 0;
  std::string lastBox;
};

TEST_F(TitleDataTest, AClientReadsTheKeyAndCachesIt) {
  api->titleData["Rules"] = "{\"a\":1}";
  EXPECT_EQ(Load("Rules"), "{\"a\":1}");
  EXPECT_EQ(engine::PlayerPrefs::GetString("[PlayfabConfigsController]Rules"), "{\"a\":1}");
  EXPECT_TRUE(HasLog(engine::LogType::Log, "config loaded Rules"));
  EXPECT_EQ(api->Count("GetTitleData"), 1);
}

TEST_F(TitleDataTest, AClientWithoutTheKeyGetsTheDefaultEvenWithACachedValue) {
  engine::PlayerPrefs::SetString("[PlayfabConfigsController]Rules", "cached");
  // The request succeeds but lacks the key: for a client that means the default, while a server
  // takes the cached value.
  EXPECT_EQ(Load("Rules"), "default");
  EXPECT_EQ(boxes, 0);
}

TEST_F(TitleDataTest, AFailedClientRequestShowsTheErrorOnceThenTheCachedValue) {
  api->titleData["Rules"] = "fresh";
  EXPECT_EQ(Load("Rules"), "fresh");
  api->failures["GetTitleData"] = {1400};
  EXPECT_EQ(Load("Rules"), "fresh");
  EXPECT_EQ(boxes, 1);
  EXPECT_NE(lastBox.find("Config failed: Code1400"), std::string::npos) << lastBox;
  EXPECT_TRUE(HasLog(engine::LogType::Log, "[PlayFab] Error: Code1400"));
  api->failures["GetTitleData"] = {1400};
  engine::PlayerPrefs::DeleteKey("[PlayfabConfigsController]Rules");
  // With the cached text deleted, a failed request has only the default left.
  EXPECT_EQ(Load("Rules"), "default");
}

TEST_F(TitleDataTest, AServerReadsItsKeyFileAndTakesTheCachedValueForAMissingKey) {
  AsServer();
  WriteKeyFile(fs::perms::owner_read | fs::perms::owner_write);
  engine::PlayerPrefs::SetString("[PlayfabConfigsController]Rules", "cached");
  EXPECT_EQ(Load("Rules"), "cached");
  EXPECT_TRUE(api->developerKey);
  EXPECT_EQ(api->Count("ServerGetTitleData"), 1);
  EXPECT_TRUE(HasLog(engine::LogType::Log, "T42"));
  EXPECT_FALSE(HasLog(engine::LogType::Warning, "Playfab.cfg"));
  // The title id may appear in the log, but the key from the file must not appear in a single
  // line.
  for (const std::string& line : logs().messages()) EXPECT_EQ(line.find("dev-secret-9"), std::string::npos) << line;
}

TEST_F(TitleDataTest, AKeyFileOthersMayReadIsNamedInAWarning) {
  AsServer();
  // Read permission for group and others brings the warning, yet the load still goes on and
  // returns the backend's value.
  WriteKeyFile(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  api->titleData["Rules"] = "x";
  EXPECT_EQ(Load("Rules"), "x");
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "Playfab.cfg"));
}

TEST_F(TitleDataTest, AServerWithoutItsKeyFileSaysSoAndFallsBack) {
  AsServer();
  EXPECT_EQ(Load("Rules"), "default");
  EXPECT_TRUE(HasLog(engine::LogType::Error, "NotFileExists"));
  EXPECT_EQ(boxes, 1);
  EXPECT_FALSE(api->developerKey);
}

TEST_F(TitleDataTest, WithoutServerTheKeyFileIsNotRead) {
  WriteKeyFile(fs::perms::owner_read | fs::perms::owner_write);
  api->titleData["Rules"] = "x";
  EXPECT_EQ(Load("Rules"), "x");
  EXPECT_FALSE(api->developerKey);
  EXPECT_EQ(api->Count("ServerGetTitleData"), 0);
}

struct Limits {
  int max = 0;
  friend void to_json(nlohmann::json& j, const Limits& l) { j = {{"max", l.max}}; }
  // Text without "max" gives 0 here, not the callback's 3, which stands in only when the whole key
  // is missing.
  friend void from_json(const nlohmann::json& j, Limits& l) { l.max = j.value("max", 0); }
};

TEST_F(TitleDataTest, TypedValuesReadFromTheTextOrTheDefault) {
  api->titleData["Limits"] = R"({"max":9})";
  engine::Task<Limits> typed = PlayfabConfigsController::LoadConfig<Limits>("Limits", [] { return Limits{3}; });
  engine::Task<Limits> fallback = PlayfabConfigsController::LoadConfig<Limits>("Other", [] { return Limits{3}; });
  StepFrames(5);
  EXPECT_EQ(typed.Result().max, 9);
  EXPECT_EQ(fallback.Result().max, 3);
}

}  // namespace
