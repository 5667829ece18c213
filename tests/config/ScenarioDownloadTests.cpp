/*
 * Checks how a scenario download retries, against local files and against a mirror, and tests the
 * helpers for the download time text and the retry intervals directly. A scenario load reports its
 * first failure once through a callback and stays pending until the document arrives. The pauses
 * run on the engine's clock, so the tests step frames of known length and count the attempts.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <vector>

#include "config/LevelsConfig.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "tests/support/config/LocalConfigs.h"
#include "tests/support/config/ScenarioMirror.h"

namespace {

using testsupport::ScenarioDownloadTest;

// The configuration read from local files, where a missing document fails at once.
class LocalScenarioTest : public testsupport::EngineTest {
 protected:
  // Waiting here keeps start-up work out of the tests' counts. The member _configs is constructed
  // before this body runs, so the local files are set up before the loader is first used.
  LocalScenarioTest() {
    EXPECT_TRUE(StepUntilWorkersFinish([] { return HTTPConfigsController::Instanse()->IsReady(); }));
  }

 private:
  testsupport::LocalConfigs _configs{"local", "L"};
};

TEST_F(LocalScenarioTest, AMissingFileIsAskedForAtMostOnceASecond) {
  logs().Clear();
  auto scenario = LevelsConfig::GetScenario("Missing", [] {});
  StepFrames(35, 0.1f);  // 3.5 s
  EXPECT_FALSE(scenario.IsCompleted());
  // Tries are due at 0, 1.0, 2.1 and 3.31 s, so about four fit into 3.5 s. The bounds leave room
  // for the coarse 0.1 s frames.
  int passes = logs().Count(engine::LogType::Warning, "Error download json from");
  EXPECT_GE(passes, 3);
  EXPECT_LE(passes, 5);
}

TEST_F(LocalScenarioTest, TheTriesComeASecondAfterTheFirstFailureAndThenATenthLaterEachTime) {
  logs().Clear();
  int reported = 0;
  auto scenario = LevelsConfig::GetScenario("Missing", [&] { ++reported; });
  // A missing file fails at once: the game time of each try, in frames of 10 ms.
  auto tries = [this] { return logs().Count(engine::LogType::Warning, "Error download json from"); };
  std::vector<double> triedAt = {engine::Time::realtimeSinceStartup()};
  // The first try happens inside GetScenario, before any frame, which is why triedAt already
  // starts with the current time.
  ASSERT_EQ(tries(), 1);
  // The 600 frames cover 6 s. Tries fall at 0, 1, 2.1, 3.31 and 4.641 s, and the sixth would come
  // at about 6.105 s, so exactly five are seen.
  for (int frame = 0, seen = 1; frame < 600; ++frame) {
    Step(0.01f);
    if (tries() > seen) triedAt.push_back(engine::Time::realtimeSinceStartup());
    seen = tries();
  }
  EXPECT_FALSE(scenario.IsCompleted());
  EXPECT_EQ(reported, 1);
  const double gaps[] = {1.0, 1.1, 1.21, 1.331};
  ASSERT_EQ(triedAt.size(), std::size(gaps) + 1);
  for (std::size_t i = 0; i < std::size(gaps); ++i) {
    // A try can start only on a frame, so a gap may be off by one 10 ms frame; 15 ms allows for
    // that.
    EXPECT_NEAR(triedAt[i + 1] - triedAt[i], gaps[i], 0.015) << "the pause after try " << i + 1;
  }
}

// Digits past the second decimal are cut, not rounded, so 4019 ms gives 4.01. Trailing zeros are
// dropped, and a negative time reads as 0.
TEST(DownloadTimeTextTest, SecondsWithAtMostTwoDecimals) {
  const std::pair<long long, const char*> cases[] = {
      {4010, "4.01"}, {4019, "4.01"}, {4100, "4.1"}, {4000, "4"}, {9, "0"}, {12345, "12.34"}, {-5, "0"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(HTTPConfigsController::DownloadTimeText(ms), text) << ms;
}

// Text loads grow by a tenth and the first config by half, both capped at 30000: 29000 would
// become 31900 or 43500. The largest int must also end at the cap instead of wrapping to a
// negative pause.
TEST(RetryIntervalTest, GrowsToTheCapWithoutOverflow) {
  struct Case {
    int interval;
    int text;
    int firstConfig;
  };
  const Case cases[] = {
      {1000, 1100, 1500},
      {29000, 30000, 30000},
      {30000, 30000, 30000},
      {std::numeric_limits<int>::max(), 30000, 30000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HTTPConfigsController::NextRetryInterval(c.interval), c.text) << c.interval;
    EXPECT_EQ(HTTPConfigsController::NextFirstConfigInterval(c.interval), c.firstConfig) << c.interval;
  }
}

TEST_F(ScenarioDownloadTest, RetriesUntilItArrivesReportingTheFirstFailureOnce) {
  mirror->SetMode(tools::MirrorMode::Fail);
  int reported = 0;
  auto scenario = LevelsConfig::GetScenario("Level1", [&] { ++reported; });
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return reported == 1; }, 0.f));
  const int asked = mirror->requestCount();
  // The frames have length here because the retry pauses need the clock to move; with 0.f no
  // further pass would begin.
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return mirror->requestCount() >= asked + 2; }, 0.05f))
      << "two more failed passes";
  EXPECT_EQ(reported, 1);
  mirror->SetMode(tools::MirrorMode::Serve);
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return scenario.IsCompleted(); }, 0.05f));
  ASSERT_NE(scenario.Result(), nullptr);
  EXPECT_EQ(scenario.Result()->Clearing->RewardCoins, 300);
  EXPECT_EQ(scenario.Result()->WavesManagers.at(0).WaveOffset, 2);
  EXPECT_EQ(reported, 1);
}

TEST_F(ScenarioDownloadTest, ANameUnfitForAKeyGivesNothing) {
  auto scenario = LevelsConfig::GetScenario("../secret", [] {});
  // Complete at once, without a frame: a name that can never form a key is not retried, unlike a
  // missing file.
  ASSERT_TRUE(scenario.IsCompleted());
  EXPECT_EQ(scenario.Result(), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "cannot name a document"));
}

}  // namespace
