/*
 * Feeds good and bad JSON to the component that fills the static build and project records. A good
 * document sets the record's _loaded flag and raises its event with false. A bad one logs an error
 * for each wrong field, asks the application to quit and raises no event. The records, events and
 * quit state are static, so they have to be reset between tests, and between cases within a test.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "config/MParseJsonConfig.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"

using engine::LogType;
namespace fs = std::filesystem;

namespace {

// The second entry differs from the first in every field, so a reader that took the wrong one, or
// mixed the two, would show up in the checks.
constexpr const char* kGoodBuild = R"({"build_params": [
  {"language": ["English", "German"], "bundle": "com.example.game", "innerID": "7", "platform": "Android",
   "payment": "store", "unlock": false, "has_banner": true},
  {"language": [], "bundle": "second", "innerID": "8", "platform": "iOS", "payment": "x", "unlock": true, "has_banner": false}]})";

constexpr const char* kGoodProject = R"({"project_info": {"available_languages": ["English"], "banner_method": "top",
  "banner_position": {"x": "0", "y": "1"}, "orientation": "landscape", "resolutions": []}})";

class BuildInfoTest : public testsupport::EngineTest {
 protected:
  // Handlers left from an earlier test would hold references to its dead locals, so both events
  // are emptied. Only the _loaded flags of the records are reset; other fields keep old values
  // until a parse overwrites them.
  BuildInfoTest() {
    MBuildParams::_loaded = false;
    MProjectInfo::_loaded = false;
    MParseJsonConfig::onBuildParamsParsed.Clear();
    MParseJsonConfig::onProjectInfoParsed.Clear();
    reader = engine::GameObject::Create("reader")->AddComponent<MParseJsonConfig>();
  }
  MParseJsonConfig* reader;
};

TEST_F(BuildInfoTest, GoodDocumentsFillTheRecordsFromTheFirstBuildEntry) {
  int heard = 0;
  // One number records both count and argument: a single call with false gives 1, a second call
  // would give 2, and a call with true adds 100.
  MParseJsonConfig::onBuildParamsParsed.Add([&](bool flag) { heard += flag ? 100 : 1; });
  reader->ParseBuildParams(kGoodBuild);
  reader->ParseProjectInfo(kGoodProject);
  EXPECT_TRUE(MBuildParams::_loaded);
  EXPECT_EQ(MBuildParams::bundle, "com.example.game");
  EXPECT_EQ(MBuildParams::language, (std::vector<std::string>{"English", "German"}));
  EXPECT_TRUE(MBuildParams::hasBanner);
  EXPECT_FALSE(MBuildParams::unlock);
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(MProjectInfo::_loaded);
  EXPECT_EQ(MProjectInfo::bannerPosition.y, "1");
  EXPECT_TRUE(MProjectInfo::resolutions.empty());
  EXPECT_FALSE(engine::Application::isQuitting());
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(BuildInfoTest, EveryBadFieldIsReportedAndTheApplicationAskedToQuit) {
  struct Case {
    const char* name;
    std::string document;
    bool build;
    std::vector<std::string> errors;
  };
  // Opens and closes 20000 nested arrays inside build_params. The reader has to stop at its depth
  // limit, and with no document left it reports the missing field as well.
  const std::string deep = R"({"build_params": [)" + std::string(20000, '[') + std::string(20000, ']') + "]}";
  // The case with three errors shows that parsing goes on after the first bad field, so one run
  // reports them all. The build member picks the parser, the summary message and the record to
  // check.
  const Case cases[] = {
      {"nested too deep", deep, true, {"qv_builds.txt: nests deeper than", "build_params field not found!"}},
      {"unlock as text",
       R"({"build_params": [{"language": [], "bundle": "b", "innerID": "i", "platform": "p",
         "payment": "y", "unlock": "yes", "has_banner": true}]})",
       true,
       {"MBuildParams.unlock = Incorrect input type!"}},
      {"missing and empty",
       R"({"build_params": [{"language": "English", "bundle": "", "platform": "p",
         "payment": "y", "unlock": true, "has_banner": true}]})",
       true,
       {"MBuildParams.language = Incorrect input type!", "MBuildParams.bundle = Empty field!",
        "MBuildParams.innerID = Not found!"}},
      {"no entries", R"({"build_params": []})", true, {"build_params field not found!"}},
      {"not json", "{build", true, {"build_params field not found!"}},
      {"no y",
       R"({"project_info": {"available_languages": [], "banner_method": "m", "banner_position": {"x": "3"},
         "orientation": "o", "resolutions": []}})",
       false,
       {"MProjectInfo.bannerPosition.y = Not found!"}},
      {"no project", R"({"other": 1})", false, {"project_info field not found!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log and quit state are cleared for each case; otherwise an error or a quit request from
    // the previous one would satisfy the checks.
    logs().Clear();
    engine::Application::ResetRunState();
    bool heard = false;
    // Both events are watched whichever parser runs, so one raised for the wrong document is
    // noticed too.
    MParseJsonConfig::onBuildParamsParsed.Add([&](bool) { heard = true; });
    MParseJsonConfig::onProjectInfoParsed.Add([&](bool) { heard = true; });
    if (c.build)
      reader->ParseBuildParams(c.document);
    else
      reader->ParseProjectInfo(c.document);
    for (const std::string& error : c.errors) EXPECT_TRUE(HasLog(LogType::Error, error)) << error;
    EXPECT_TRUE(HasLog(LogType::Error, c.build ? "MBuildParams parsing was finished with error(s)!"
                                               : "MProjectInfo parsing was finished with error(s)!"));
    EXPECT_TRUE(engine::Application::isQuitting());
    EXPECT_FALSE(heard);
    EXPECT_FALSE(c.build ? MBuildParams::_loaded : MProjectInfo::_loaded);
    // The handlers refer to heard, which ends with this pass of the loop, so they must go before
    // the next case.
    MParseJsonConfig::onBuildParamsParsed.Clear();
    MParseJsonConfig::onProjectInfoParsed.Clear();
  }
  // The last case has no project_info at all and leaves the record untouched, so the value from
  // the case before it can still be checked here.
  EXPECT_EQ(MProjectInfo::bannerPosition.x, "3");  // stored although its sibling was missing
}

TEST_F(BuildInfoTest, ReaderReadsBothFilesOnceAndLaterRequestsAreAnsweredAtOnce) {
  // The process id keeps test processes running side by side out of each other's folder.
  fs::path assets = fs::temp_directory_path() / ("tarnby-assets-" + std::to_string(getpid()));
  fs::create_directories(assets / "StreamingAssets");
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the reader opens it.
  std::ofstream(assets / "StreamingAssets" / "qv_builds.txt") << kGoodBuild;
  std::ofstream(assets / "StreamingAssets" / "qv_project.txt") << kGoodProject;
  engine::Application::SetDataPath(assets);

  int calls = 0;
  // Only the build document is asked for, yet the checks below expect both records to be loaded,
  // and the fixture's reader to have done it.
  MParseJsonConfig::ParseConfigFile(TypeJson::BuildParams, [&](bool) { ++calls; });
  StepFrames(2);
  EXPECT_TRUE(MBuildParams::_loaded);
  EXPECT_TRUE(MProjectInfo::_loaded);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(MParseJsonConfig::instance(), reader);

  auto readers = engine::FindObjectsOfType<MParseJsonConfig>().size();
  MParseJsonConfig::ParseConfigFile(TypeJson::BuildParams, [&](bool) { ++calls; });
  // No frame is stepped after the second request: the callback must run inside the call itself,
  // and no further reader may appear.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(engine::FindObjectsOfType<MParseJsonConfig>().size(), readers);
  engine::Application::SetDataPath({});
  fs::remove_all(assets);
}

}  // namespace
