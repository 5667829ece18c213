/*
 * Checks how the player's documents and their dates turn into JSON text and back. Dates are tested
 * first on their own, then inside whole documents, where the exact text, the defaults for missing
 * members and the handling of null are pinned. Text that cannot be read must raise an error naming
 * the document's key, so the key passed to ReadDocument matters only for that report in these
 * tests.
 */
#include "backend/UserDocuments.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using backend::DateTime;
using backend::FromIso8601;
using backend::ReadDocument;
using backend::ToIso8601;
using backend::WriteDocument;

// An empty time means that the text must be refused, not read as some default date.
struct DateCase {
  const char* name;
  const char* text;
  std::optional<DateTime> time;
};

// The sum has millisecond precision, while DateTime has its own tick, hence the explicit cast.
// Arguments are not checked, so callers must pass a real calendar date.
DateTime At(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
  return time_point_cast<DateTime::duration>(sys_days(year{y} / mo / d) + hours(h) + minutes(mi) + seconds(s) +
                                             milliseconds(ms));
}

class Iso8601Dates : public ::testing::TestWithParam<DateCase> {};

TEST_P(Iso8601Dates, ReadAsUtc) { EXPECT_EQ(FromIso8601(GetParam().text), GetParam().time); }

// A fraction keeps all seven digits: .1234567 s is 123456700 ns. A zero offset or no zone reads as
// UTC, but any other offset, such as +02:00, is refused rather than converted. The 30th of
// February and a point with no digits after it are refused as well. GoogleTest builds test names
// from the name member, so it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, Iso8601Dates,
    ::testing::Values(DateCase{"Zulu", "2026-12-28T02:45:00Z", At(2026, 12, 28, 2, 45, 0)},
                      DateCase{"Milliseconds", "2026-12-28T02:45:00.125Z", At(2026, 12, 28, 2, 45, 0, 125)},
                      DateCase{"SevenDigitFraction", "2026-01-02T03:04:05.1234567Z",
                               At(2026, 1, 2, 3, 4, 5) + nanoseconds(123456700)},
                      DateCase{"ZeroOffset", "2026-12-28T02:45:00+00:00", At(2026, 12, 28, 2, 45, 0)},
                      DateCase{"NoZoneIsUtc", "2026-12-28T02:45:00", At(2026, 12, 28, 2, 45, 0)},
                      DateCase{"MinimumDate", "0001-01-01T00:00:00", backend::kMinDateTime},
                      DateCase{"OtherOffset", "2026-12-28T02:45:00+02:00", std::nullopt},
                      DateCase{"NoDay", "2026-02-30T00:00:00Z", std::nullopt},
                      DateCase{"Garbage", "yesterday", std::nullopt},
                      DateCase{"EmptyFraction", "2026-12-28T02:45:00.Z", std::nullopt}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

TEST(UserDocuments, DatesWriteAsUtcWithAZoneTheMinimumWithout) {
  EXPECT_EQ(ToIso8601(At(2026, 12, 28, 2, 45, 0)), "2026-12-28T02:45:00Z");
  // Milliseconds are padded to three digits, so 7 becomes .007, and they are left out altogether
  // when zero, as in the line above.
  EXPECT_EQ(ToIso8601(At(2026, 12, 28, 2, 45, 0, 7)), "2026-12-28T02:45:00.007Z");
  // The minimum date stands for a value never set and is the one written without Z; the reader
  // accepts that form too.
  EXPECT_EQ(ToIso8601(backend::kMinDateTime), "0001-01-01T00:00:00");
}

TEST(UserDocuments, StatisticsWriteEveryMemberInOrderAndReadBack) {
  backend::UserStatistics statistics;
  statistics.Sesions = 4;
  statistics.FirstRunTime = At(2026, 1, 1, 0, 0, 0);
  const std::string text = WriteDocument(statistics);
  // The whole text is compared, so the spelling and order of the keys are part of the format, and
  // members still at their defaults are written as well.
  EXPECT_EQ(text, R"({"Sesions":4,"Sessions10Sec":0,"Sessions1Minutes":0,"Sessions5Minutes":0,"Sessions10Minutes":0,)"
                  R"("Sessions30Minutes":0,"Sessions60Minutes":0,"InstallationTime":"0001-01-01T00:00:00",)"
                  R"("FirstRunTime":"2026-01-01T00:00:00Z","GameRate":0,"CancellGameRateCount":0})");
  backend::UserStatistics back = ReadDocument<backend::UserStatistics>("UserStatistics", text);
  EXPECT_EQ(back.Sesions, 4);
  EXPECT_EQ(back.InstallationTime, backend::kMinDateTime);
  EXPECT_EQ(back.FirstRunTime, statistics.FirstRunTime);
}

TEST(UserDocuments, MissingMembersKeepTheirDefaultsAndUnknownOnesAreIgnored) {
  // One member is present, one is unknown and the rest are absent, so a single read covers all
  // three situations.
  auto statistics = ReadDocument<backend::UserStatistics>("UserStatistics", R"({"GameRate":5,"Extra":[1]})");
  EXPECT_EQ(statistics.GameRate, 5);
  EXPECT_EQ(statistics.Sesions, 0);
  EXPECT_EQ(statistics.InstallationTime, backend::kMinDateTime);
  auto config = ReadDocument<backend::ClientConfig>("ClientConfig", R"({"TutorialVersion":2})");
  EXPECT_EQ(config.CloudScriptRevision, 0);
  EXPECT_EQ(config.TutorialVersion, 2);
  EXPECT_TRUE(config.RateUsPlatforms.empty());
}

TEST(UserDocuments, NullsWriteAndReadAsNone) {
  EXPECT_EQ(WriteDocument(backend::UserTutorial{}), R"({"MainState":null,"ContextState":null})");
  EXPECT_EQ(WriteDocument(backend::UserTasks{}),
            R"({"tutorialTasksCompleted":false,"completedTutorialTasks":null,"activeTasks":null})");
  // None can occur at two levels: the list as a whole, or a single slot within it. Both are
  // written as null and must stay distinct when read back.
  backend::UserState state{std::vector<std::optional<std::string>>{"AK", std::nullopt}};
  EXPECT_EQ(WriteDocument(state), R"({"SelectedWeapons":["AK",null]})");
  auto back = ReadDocument<backend::UserState>("UserState", R"({"SelectedWeapons":["AK",null]})");
  ASSERT_TRUE(back.SelectedWeapons);
  EXPECT_EQ(*back.SelectedWeapons, state.SelectedWeapons);
  EXPECT_FALSE(ReadDocument<backend::UserState>("UserState", R"({"SelectedWeapons":null})").SelectedWeapons);
}

TEST(UserDocuments, ActiveTasksPassThroughAsTheEngineWroteThem) {
  auto tasks = ReadDocument<backend::UserTasks>(
      "UserTasks", R"({"activeTasks":[{"type":"Kill","timer":{"start_date":"x","total_length":3}}]})");
  // The task objects are kept as raw JSON. Their content survives, but their keys come out in
  // alphabetical order, so timer now precedes type, while the document's own members keep their
  // fixed order.
  EXPECT_EQ(WriteDocument(tasks), R"({"tutorialTasksCompleted":false,"completedTutorialTasks":null,)"
                                  R"("activeTasks":[{"timer":{"start_date":"x","total_length":3},"type":"Kill"}]})");
}

struct CorruptCase {
  const char* name;
  const char* text;
};

class CorruptDocuments : public ::testing::TestWithParam<CorruptCase> {};

// FAIL is reached only if the read succeeds. An exception of another type is not caught here and
// fails the test too, so the reader has to wrap parser and type errors in CorruptDocument.
TEST_P(CorruptDocuments, AreReportedWithTheirKey) {
  try {
    ReadDocument<backend::UserStatistics>("UserStatistics", GetParam().text);
    FAIL() << "read";
  } catch (const backend::CorruptDocument& e) {
    EXPECT_NE(std::string(e.what()).find("UserStatistics"), std::string::npos) << e.what();
  }
}

// Each case fails at a later stage than the one before: the text does not parse, the top level is
// not an object, a number is given as text, and a string is not a date.
INSTANTIATE_TEST_SUITE_P(Texts, CorruptDocuments,
                         ::testing::Values(CorruptCase{"NotJson", "{\"Sesions\":"}, CorruptCase{"AnArray", "[1]"},
                                           CorruptCase{"WrongType", R"({"Sesions":"many"})"},
                                           CorruptCase{"BadDate", R"({"FirstRunTime":"soon"})"}),
                         [](const ::testing::TestParamInfo<CorruptCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
