#include <gtest/gtest.h>

#include "config/LevelsConfig.h"
#include "tests/support/config/ScenarioMirror.h"

namespace {

using testsupport::ScenarioDownloadTest;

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

}  // namespace
