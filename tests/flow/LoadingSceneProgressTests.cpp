// The loading bar's share of a load: a simple load shows the scene operation alone; a load into
// a level gives the operation at most half the bar, the level's pooled units nine twentieths
// and the time waited for them, capped at 30 s, the last twentieth.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "flow/LoadingSceneProgress.h"
#include "match/LevelProgressManager.h"
#include "tests/support/EngineFixture.h"

namespace {

struct ShareCase {
  const char* name;
  float operation;
  bool simple;
  float pooled;
  float waited;  // seconds; below 0 while the level does not wait yet
  float progress;
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class LoadingBarShare : public testsupport::EngineTest, public ::testing::WithParamInterface<ShareCase> {
 protected:
  ~LoadingBarShare() override { LevelProgressManager::SetUnitPoolProgressLoading(0.f); }
};

TEST_P(LoadingBarShare, EachPartFillsItsShareOfTheBar) {
  const ShareCase& c = GetParam();
  LevelProgressManager::SetUnitPoolProgressLoading(c.pooled);
  EXPECT_FLOAT_EQ(LoadingSceneProgress::LoadProgress(c.operation, c.simple, c.waited), c.progress);
}

INSTANTIATE_TEST_SUITE_P(Loads, LoadingBarShare,
                         ::testing::Values(ShareCase{"SimpleFollowsTheOperation", 0.4f, true, 1.f, 10.f, 0.4f},
                                           ShareCase{"TheSceneAloneFillsHalf", 1.f, false, 0.f, -1.f, 0.5f},
                                           ShareCase{"TheSceneOnItsWay", 0.3f, false, 1.f, -1.f, 0.15f},
                                           ShareCase{"ThePooledUnitsNineTwentieths", 1.f, false, 1.f, 0.f, 0.95f},
                                           ShareCase{"HalfTheUnitsAndFifteenSeconds", 1.f, false, 0.5f, 15.f,
                                                     (10.f + 4.5f + 0.5f) / 20.f},
                                           ShareCase{"TheWaitIsCappedAtThirtySeconds", 1.f, false, 1.f, 90.f, 1.f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
