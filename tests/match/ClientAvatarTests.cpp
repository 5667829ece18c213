#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "match/ClientAvatar.h"
#include "seams/RewardController.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/units/TestUnitKind.h"

namespace {

class RecordingRewardController : public RewardController {
 public:
  engine::Task<void> PendingWaveAward(std::string player, int reward) override {
    awards.emplace_back(std::move(player), reward);
    return engine::CompletedTask();
  }
  void AddPlayerExperience(std::string, int) override {}
  void AddRating(std::string, int) override {}
  std::vector<std::pair<std::string, int>> awards;
};

class ClientAvatarTest : public testsupport::EngineTest {
 protected:
  ClientAvatarTest() {
    record = engine::GameObject::Create("Record")->AddComponent<ClientAvatar>();
    record->SetID("player-1");
  }
  // A kill of a unit whose type is worth `coins`.
  void KillWorth(float coins) {
    walker->Reward = coins;
    record->FromKillInServer(walker->MakeUnit());
  }
  std::shared_ptr<unittest::TestUnitType> walker = std::make_shared<unittest::TestUnitType>("Walker");
  ClientAvatar* record = nullptr;
};

TEST_F(ClientAvatarTest, KillCoinsAreGrantedOnlyOnceMoreThanAHundredPileUp) {
  auto* sender = engine::GameObject::Create("Rewards")->AddComponent<RecordingRewardController>();
  for (int i = 0; i < 4; ++i) KillWorth(25.f);
  EXPECT_FLOAT_EQ(record->RewardForKilling(), 100.f);
  EXPECT_TRUE(sender->awards.empty()) << "exactly a hundred is not above the threshold";

  KillWorth(0.5f);
  ASSERT_EQ(sender->awards.size(), 1u);
  EXPECT_EQ(sender->awards[0], std::make_pair(std::string("player-1"), 100));  // floor of 100.5
  EXPECT_EQ(record->SendedReward(), 100);
  EXPECT_EQ(record->KillingCount(), 5);

  KillWorth(60.f);  // 160.5 earned, 60.5 not granted yet
  EXPECT_EQ(sender->awards.size(), 1u);
}

TEST_F(ClientAvatarTest, TheMatchsSumsStopAtTheIntRangeInsteadOfOverflowing) {
  auto* sender = engine::GameObject::Create("Rewards")->AddComponent<RecordingRewardController>();
  walker->RewardExp = std::numeric_limits<int>::max();
  KillWorth(UnitType::kMaxReward);
  KillWorth(UnitType::kMaxReward);
  KillWorth(UnitType::kMaxReward);
  EXPECT_EQ(record->ExpRewardForKilling(), std::numeric_limits<int>::max());
  EXPECT_EQ(record->KillingCount(), 3);
  ASSERT_FALSE(sender->awards.empty());
  for (const auto& [player, coins] : sender->awards) EXPECT_GT(coins, 0);
  EXPECT_EQ(record->SendedReward(), std::numeric_limits<int>::max());
}

TEST_F(ClientAvatarTest, CoinsStayUnsentWhileThereIsNoRewardSender) {
  KillWorth(150.f);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "No reward sender"));
  EXPECT_EQ(record->SendedReward(), 0);

  auto* sender = engine::GameObject::Create("Rewards")->AddComponent<RecordingRewardController>();
  KillWorth(1.f);
  ASSERT_EQ(sender->awards.size(), 1u);
  EXPECT_EQ(sender->awards[0].second, 151) << "the coins held back go with the next grant";
  EXPECT_EQ(record->SendedReward(), 151);
}

}  // namespace
