/*
 * Writes analytics events to a file on disk and reads the file back to check every line. Each test
 * gets its own temporary folder as the persistent data path, which must be set before a service is
 * built because the service's file lies below it. Application pauses are raised by hand to drive
 * the session events. The start settings carry a marker key, and both the file and the log are
 * searched to show that it is absent.
 */
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/Application.h"
#include "platform/core/Files.h"
#include "platform/services/JsonLinesAnalyticsService.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

class JsonLinesAnalyticsServiceTest : public testsupport::EngineTest {
 protected:
  // The random number in the folder name keeps test runs on the same machine from sharing a file.
  JsonLinesAnalyticsServiceTest()
      : _folder(fs::temp_directory_path() / ("tarnby-analytics-" + std::to_string(std::random_device{}()))) {
    Application::SetPersistentDataPath(_folder);
  }
  ~JsonLinesAnalyticsServiceTest() override {
    Application::SetPersistentDataPath({});
    std::error_code ignored;
    // The overload with an error code reports a failure through its argument, so a folder that
    // cannot be removed does not throw out of a destructor.
    fs::remove_all(_folder, ignored);
  }

  // Returns the parsed lines, or an empty list if the file cannot be read. Text counts as a line
  // only up to its line break: for "1\n2\n", `start` goes 0, 2, 4 and ends at the size of 4,
  // whereas an unfinished last line would leave it short and fail the check.
  std::vector<nlohmann::json> Lines(const JsonLinesAnalyticsService& service) {
    std::vector<nlohmann::json> lines;
    std::optional<std::string> text = Files::ReadAllText(service.path());
    if (!text) return lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(nlohmann::json::parse(text->substr(start, end - start)));
    }
    EXPECT_EQ(start, text->size()) << "every line ends with a line break";
    return lines;
  }

  fs::path _folder;
};

TEST_F(JsonLinesAnalyticsServiceTest, EachEventIsOneJsonLineInTheDataFolder) {
  JsonLinesAnalyticsService service("amplitude");
  EXPECT_EQ(service.path(), _folder / "analytics" / "amplitude.jsonl");
  service.LogEvent("Statistics.PlayerDie", {{"S.A.Start", 2LL}, {"ratio", 0.5}, {"who", "player-7"}});
  service.LogEvent("StartScene.Init", {});
  // Bytes that are not UTF-8 are written, replaced, rather than losing the event.
  service.LogEvent("Bad.Text", {{"name", std::string("a\xff")}});

  std::vector<nlohmann::json> lines = Lines(service);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["event"], "Statistics.PlayerDie");
  EXPECT_EQ(lines[0]["parameters"], (nlohmann::json{{"S.A.Start", 2}, {"ratio", 0.5}, {"who", "player-7"}}));
  EXPECT_TRUE(lines[0]["time"].get<std::string>().ends_with("Z"));
  EXPECT_EQ(lines[1]["parameters"], nlohmann::json::object());
  // The byte FF cannot occur in UTF-8; it comes back as EF BF BD, the encoding of the replacement
  // character U+FFFD.
  EXPECT_EQ(lines[2]["parameters"]["name"], "a\xEF\xBF\xBD");
}

TEST_F(JsonLinesAnalyticsServiceTest, StartWritesTheUserButNeverTheKeyAndTracksSessions) {
  JsonLinesAnalyticsService service("amplitude");
  service.Start({.apiKey = kKey, .userId = "player-7", .logging = true, .trackSessionEvents = true});
  // Pausing ends the session and resuming opens a new one, which accounts for the last two session
  // events in the list below.
  Application::RaisePause(true);
  Application::RaisePause(false);
  service.LogEvent("After.Resume", {});

  std::vector<std::string> events;
  for (const nlohmann::json& line : Lines(service)) {
    if (line.contains("start")) {
      EXPECT_EQ(line["start"]["userId"], "player-7");
    }
    // The line written by `Start` has no "event" field, so the default puts "start" in its place
    // in the sequence.
    events.push_back(line.value("event", "start"));
  }
  EXPECT_EQ(events,
            (std::vector<std::string>{"start", "session_start", "session_end", "session_start", "After.Resume"}));
  EXPECT_EQ(Files::ReadAllText(service.path())->find(kKey), std::string::npos);
  EXPECT_TRUE(HasLog(LogType::Log, "Analytics amplitude: After.Resume"));
  for (const std::string& line : logs().messages()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

TEST_F(JsonLinesAnalyticsServiceTest, ServiceGoneStopsFollowingTheApplication) {
  {
    JsonLinesAnalyticsService service("metrica");
    service.Start({.trackSessionEvents = true});
  }
  Application::RaisePause(true);  // must not reach the destroyed service
  JsonLinesAnalyticsService reader("metrica");
  // The reader has the same name and so the same path. The two lines are the start and its
  // session_start; a pause that still reached the service would have added a third.
  EXPECT_EQ(Lines(reader).size(), 2u);
}

TEST_F(JsonLinesAnalyticsServiceTest, ALineThatCannotBeWrittenThrows) {
  // The data folder is a file: nothing can be created below it.
  ASSERT_TRUE(Files::WriteFileAtomic(_folder / "blocked", "x"));
  // Moved before the service is built, so that its file would have to lie below a regular file.
  // The event cannot be stored, and the caller learns this through the exception.
  Application::SetPersistentDataPath(_folder / "blocked");
  JsonLinesAnalyticsService service("metrica");
  EXPECT_THROW(service.LogEvent("Lost", {}), std::runtime_error);
}

}  // namespace
}  // namespace engine
