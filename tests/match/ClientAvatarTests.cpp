/*
 * Tests the record of one player's match: kills add up coins and experience, coins above a
 * threshold are granted while the match runs, and its end turns the scores into places, rewards
 * and ratings. Kills go in through FromKillInServer with a unit of a walker type whose reward is
 * set beforehand, and a recording reward sender keeps the grants that come out. One fixture holds
 * a single record, one scores a table of cases without a server, and one runs a server that
 * creates the records. Rules must be set before scoring, as the results depend on the goal.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hud/PlayerIndicatorsController.h"
#include "match/ClientAvatar.h"
#include "match/MatchServices.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "rules/Arrangement.h"
#include "seams/RewardController.h"
#include "tests/match/RecordingRewardController.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/match/MatchState.h"
#include "tests/support/units/TestUnitKind.h"

namespace {

using matchtest::RecordingRewardController;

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
  // 25 is exact in a float, so four kills sum to exactly 100 and test the threshold itself; the
  // next half coin crosses it.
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

// Kill experience reaches the int maximum with the first kill and has to stay there over two more,
// while the kill count goes on to 3.
TEST_F(ClientAvatarTest, TheMatchsSumsStopAtTheIntRangeInsteadOfOverflowing) {
  auto* sender = engine::GameObject::Create("Rewards")->AddComponent<RecordingRewardController>();
  walker->RewardExp = std::numeric_limits<int>::max();
  KillWorth(UnitType::kMaxReward);
  KillWorth(UnitType::kMaxReward);
  KillWorth(UnitType::kMaxReward);
  EXPECT_EQ(record->ExpRewardForKilling(), std::numeric_limits<int>::max());
  EXPECT_EQ(record->KillingCount(), 3);
  ASSERT_FALSE(sender->awards.empty());
  // A sum that wrapped around could show up as a grant of zero or less.
  for (const auto& [player, coins] : sender->awards) EXPECT_GT(coins, 0);
  EXPECT_EQ(record->SendedReward(), std::numeric_limits<int>::max());
}

TEST_F(ClientAvatarTest, ARefusedGrantIsNotCountedAsSentAndGoesWithTheNextOne) {
  auto* sender = engine::GameObject::Create("Rewards")->AddComponent<RecordingRewardController>();
  // Leaves the answers open, so the test decides when and how a grant ends: answers[0] belongs to
  // the 120 coins, answers[1] to the 122.
  sender->answerLater = true;
  KillWorth(120.f);
  ASSERT_EQ(sender->awards.size(), 1u);
  EXPECT_EQ(record->SendedReward(), 120) << "coins on their way are not sent twice";
  KillWorth(1.f);
  EXPECT_EQ(sender->awards.size(), 1u);

  // The refusal puts the 120 coins back into the unsent part, so the next kill finds 122 earned
  // and none sent.
  sender->answers[0].SetException(std::make_exception_ptr(std::runtime_error("backend down")));
  Step();  // answers arrive on the main loop
  EXPECT_EQ(record->SendedReward(), 0);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "backend down"));

  KillWorth(1.f);  // 122 pending again
  ASSERT_EQ(sender->awards.size(), 2u);
  EXPECT_EQ(sender->awards[1].second, 122);
  sender->answers[1].SetResult();
  Step();
  EXPECT_EQ(record->SendedReward(), 122) << "a confirmed grant stays counted";
}

// A threshold crossed without a sender must leave the sent total at 0. Otherwise the 150 coins
// would count as paid and be lost; instead they go out with the next kill as 151.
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

Arrangement::GameRulesConfig Rules(Arrangement::Goal goal) {
  Arrangement::GameRulesConfig rules;
  rules.Goal = goal;
  // The amounts differ in size so that a result can be split by eye: 130 coins are 100 for the
  // victory and 10 for each of three samples.
  rules.RewardCoins = 100;
  rules.RewardExperience = 50;
  rules.OneSamplesRewardCoins = 10;
  rules.OneSamplesRewardExperience = 5;
  return rules;
}

void UseRules(const Arrangement::GameRulesConfig& rules) {
  PlayerIndicatorsController::Instance()->GameRules.SetValue(std::make_shared<Arrangement::GameRulesConfig>(rules));
}

// Members left out of a case are 0. Their order matters, since the cases fill them by position:
// {0, 0.f, 0.f, 3} is a player with three samples and nothing else.
struct PlayerScores {
  int kills = 0;
  float killCoins = 0.f;
  float bossDamage = 0.f;
  int samples = 0;
};
// The outcome for one player. Place 0 means that no place was given, as for a player alone or
// under the delivery goal. Tied players share a place and the next one follows directly, so 30,
// 15, 15 and 0 kills give 1, 2, 2 and 3.
struct Figures {
  int place;
  int reward;
  int experience;
  int rating;
  bool operator==(const Figures&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Figures; without it a failed comparison would print raw bytes.
void PrintTo(const Figures& f, std::ostream* os) {
  *os << "{place " << f.place << ", reward " << f.reward << ", experience " << f.experience << ", rating " << f.rating
      << "}";
}
struct ScoreCase {
  // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  Arrangement::Goal goal;
  bool victory;
  std::vector<PlayerScores> players;
  std::vector<Figures> expected;
};

void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.name; }

// Rules: 100 coins and 50 experience for a victory, 10 coins and 5 experience per sample.
const ScoreCase kScoreCases[] = {
    {"KillAllAlone", Arrangement::Goal::KillAll, true, {{20, 12.5f}}, {{0, 112, 50, 2}}},
    {"KillAllTwoTiedAndOneBehind",
     Arrangement::Goal::KillAll,
     true,
     {{10}, {10}, {4}},
     {{1, 100, 50, 1}, {1, 100, 50, 1}, {2, 100, 50, 1}}},
    {"KillAllFourPlayers",
     Arrangement::Goal::KillAll,
     true,
     {{30, 1.5f}, {15}, {15}, {0}},
     {{1, 102, 50, 7}, {2, 100, 50, 4}, {2, 100, 50, 4}, {3, 100, 50, 1}}},
    {"KillAllLossKeepsOnlyKillCoins",
     Arrangement::Goal::KillAll,
     false,
     {{5, 20.5f}, {3, 3.5f}},
     {{1, 20, 0, 0}, {2, 4, 0, 0}}},
    {"KillBossByDamageShare",
     Arrangement::Goal::KillBoss,
     true,
     {{0, 0.f, 300.f}, {2, 2.f, 100.f}},
     {{1, 250, 50, 4}, {2, 152, 50, 3}}},
    {"KillBossLossWithoutBossDamageLeavesRecords",
     Arrangement::Goal::KillBoss,
     false,
     {{3, 7.f}, {1, 1.f}},
     {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    {"SamplesOutrankKills",
     Arrangement::Goal::Samples,
     true,
     {{0, 0.f, 0.f, 1}, {50, 0.f, 0.f, 0}, {0, 0.f, 0.f, 3}},
     {{2, 110, 5, 2}, {3, 100, 0, 1}, {1, 130, 15, 3}}},
    {"DeliveriesRateByKillsWithoutPlaces",
     Arrangement::Goal::DeliveredObjects,
     true,
     {{15}, {31}, {0}, {14}},
     {{0, 100, 50, 5}, {0, 100, 50, 7}, {0, 100, 50, 3}, {0, 100, 50, 3}}},
};

class ClientAvatarScoreTest : public testsupport::EngineTest, public ::testing::WithParamInterface<ScoreCase> {
 protected:
  // Records of this peer only (no server), as a pure client scores them.
  std::vector<ClientAvatar*> Records(const std::vector<PlayerScores>& players) {
    std::vector<ClientAvatar*> records;
    for (std::size_t i = 0; i < players.size(); ++i) {
      auto* record = engine::GameObject::Create("Record")->AddComponent<ClientAvatar>();
      record->SetID("p" + std::to_string(i));
      const PlayerScores& p = players[i];
      for (int k = 0; k < p.kills; ++k) {
        // The first kill brings the whole sum and the rest bring nothing, so kills and coins can
        // be chosen separately: {20, 12.5f} is one kill worth 12.5 and 19 worth 0.
        walker->Reward = k == 0 ? p.killCoins : 0.f;
        record->FromKillInServer(walker->MakeUnit());
      }
      // With no kills the loop above does not run and the coins would vanish unnoticed, so such a
      // case is made to fail.
      if (p.kills == 0 && p.killCoins > 0) ADD_FAILURE() << "kill coins need a kill";
      record->SetDamageDoneToBoss(p.bossDamage);
      record->SetSamples(p.samples);
      records.push_back(record);
    }
    // Records may need some steps to join ClientAll, and scoring before that would leave players
    // out.
    EXPECT_TRUE(StepUntil([&] { return ClientAvatar::ClientAll().size() == records.size(); }, 5));
    return records;
  }
  std::shared_ptr<unittest::TestUnitType> walker = std::make_shared<unittest::TestUnitType>("Walker");
};

TEST_P(ClientAvatarScoreTest, PlacesRewardsExperienceAndRatingFollowTheGoal) {
  const ScoreCase& c = GetParam();
  UseRules(Rules(c.goal));
  std::vector<ClientAvatar*> records = Records(c.players);
  ASSERT_EQ(ClientAvatar::ClientAll().size(), records.size());
  ClientAvatar::CalcPlaceAndReward(c.victory);
  for (std::size_t i = 0; i < records.size(); ++i) {
    Figures got{records[i]->Place(), records[i]->Reward(), records[i]->Experience(), records[i]->Rating()};
    EXPECT_EQ(got, c.expected[i]) << "player " << i;
  }

  ResultStatistics result = ClientAvatar::GetResult(c.victory);
  ASSERT_EQ(result.Players.size(), records.size());
  EXPECT_EQ(result.Victory, c.victory);
  // The result lists players in the order their records were made, not by place, so the index
  // still matches the case.
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(result.Players[i].Place, c.expected[i].place);
    EXPECT_EQ(result.Players[i].Reward, c.expected[i].reward);
    EXPECT_EQ(result.Players[i].Rating, c.expected[i].rating);
    EXPECT_EQ(result.Players[i].KillingCount, c.players[i].kills);
    EXPECT_FLOAT_EQ(result.Players[i].DamageShare, c.players[i].bossDamage * 0.01f);
    EXPECT_EQ(result.Players[i].Experience, "(" + std::to_string(c.expected[i].experience) + "+0)");
    EXPECT_FALSE(result.Players[i].Online) << "no player object: offline";
  }
}

INSTANTIATE_TEST_SUITE_P(Goals, ClientAvatarScoreTest, ::testing::ValuesIn(kScoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A server with the record's network template, for the server's own records.
class ClientAvatarServerTest : public testsupport::EngineTest {
 protected:
  ClientAvatarServerTest() {
    engine::Debug::SetConsoleOutput(false);
    recordTemplate = engine::GameObject::CreateTemplate("Record");
    recordTemplate->AddComponent<engine::NetworkIdentity>();
    recordTemplate->AddComponent<ClientAvatar>();
    auto* root = engine::GameObject::Create("server");
    manager = root->AddComponent<engine::NetworkManager>();
    manager->worldRoot = root->transform();
    manager->spawnTemplates = {recordTemplate};
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    manager->transportFactory = [net = network] { return net->CreateTransport(); };
    EXPECT_TRUE(manager->StartServer());
    sender = engine::GameObject::Create("Rewards")->AddComponent<RecordingRewardController>();
  }
  ~ClientAvatarServerTest() override { engine::DestroyImmediate(recordTemplate); }
  engine::NetworkIdentity* PlayerObject(const std::string& name) {
    return engine::GameObject::Create(name)->AddComponent<engine::NetworkIdentity>();
  }
  // Adds up the grants for one player, since coins may arrive in parts, first during the match and
  // then at its end.
  int Granted(const std::vector<std::pair<std::string, int>>& grants, const std::string& id) {
    int sum = 0;
    for (const auto& [player, value] : grants) sum += player == id ? value : 0;
    return sum;
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  engine::GameObject* recordTemplate = nullptr;
  engine::NetworkManager* manager = nullptr;
  RecordingRewardController* sender = nullptr;
  std::shared_ptr<unittest::TestUnitType> walker = std::make_shared<unittest::TestUnitType>("Walker");
  testsupport::MatchState _matchState;
};

// Records are kept by player ID: the second call for p1 returns the first record with the new
// identity. The name given with that call is ignored, and its status of 0 does not replace the
// stored 2, which is Gold.
TEST_F(ClientAvatarServerTest, AReconnectingPlayerGetsTheSameRecordWithItsScoresAndServerStatus) {
  ClientAvatar* first = ClientAvatar::CreateInServer("p1", PlayerObject("player"), "Ann", "Biker_Red", 2);
  ASSERT_NE(first, nullptr);
  first->FromKillInServer(walker->MakeUnit());
  first->SetPlayerIdentity(nullptr);  // the player left

  engine::NetworkIdentity* again = PlayerObject("player again");
  // The second connection claims no status: the record keeps the server's.
  ClientAvatar* second = ClientAvatar::CreateInServer("p1", again, "Someone", "Other", 0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(ClientAvatar::ServerAll().size(), 1u);
  EXPECT_EQ(second->PlayerIdentity(), again);
  EXPECT_EQ(second->KillingCount(), 1);
  EXPECT_EQ(second->PlayerName(), "Ann");
  EXPECT_EQ(second->PremiumStatus(), PremiumStatus::Gold);
}

TEST_F(ClientAvatarServerTest, ExperienceGrantsFollowThePremiumStatusTheServerRecorded) {
  UseRules(Rules(Arrangement::Goal::KillAll));
  ClientAvatar::CreateInServer("gold", PlayerObject("a"), "A", "", static_cast<int>(PremiumStatus::Gold));
  ClientAvatar::CreateInServer("silver", PlayerObject("b"), "B", "", static_cast<int>(PremiumStatus::Silver));
  ClientAvatar::CreateInServer("none", PlayerObject("c"), "C", "", static_cast<int>(PremiumStatus::NoStatus));
  ClientAvatar::CreateInServer("bogus", PlayerObject("d"), "D", "", 7);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "Unknown premium status 7"));

  ClientAvatar::AllSendReward(true);
  // A victory gives 50 experience without a status; silver gets three times that and gold four.
  // The unknown status 7 is logged and paid like no status.
  EXPECT_EQ(Granted(sender->experience, "gold"), 200);
  EXPECT_EQ(Granted(sender->experience, "silver"), 150);
  EXPECT_EQ(Granted(sender->experience, "none"), 50);
  EXPECT_EQ(Granted(sender->experience, "bogus"), 50);
}

TEST_F(ClientAvatarServerTest, TheFinalGrantSendsOnlyWhatWasNotGrantedYet) {
  UseRules(Rules(Arrangement::Goal::KillAll));
  ClientAvatar* record = ClientAvatar::CreateInServer("p1", PlayerObject("player"), "Ann", "", 0);
  walker->Reward = 25.f;
  walker->RewardExp = 3;
  // Four kills make 100 and stay ungranted; the half coin that follows brings 100.5 and sets off a
  // grant of 100.
  for (int i = 0; i < 4; ++i) record->FromKillInServer(walker->MakeUnit());
  walker->Reward = 0.5f;
  record->FromKillInServer(walker->MakeUnit());
  ASSERT_EQ(Granted(sender->awards, "p1"), 100);

  ClientAvatar::AllSendReward(true);
  // 100 victory coins + nearest(100.5) = 200 in all; 100 of them went during the match.
  EXPECT_EQ(record->Reward(), 200);
  EXPECT_EQ(Granted(sender->awards, "p1"), 200);
  EXPECT_EQ(record->SendedReward(), 200);
  EXPECT_EQ(Granted(sender->experience, "p1"), 50 + 15);
  EXPECT_EQ(Granted(sender->ratings, "p1"), 1);
}

TEST_F(ClientAvatarServerTest, AResultBelowWhatWasGrantedSendsNoNegativeCoins) {
  // A boss match lost without boss damage keeps the result at 0 although kill coins went out.
  UseRules(Rules(Arrangement::Goal::KillBoss));
  ClientAvatar* record = ClientAvatar::CreateInServer("p1", PlayerObject("player"), "Ann", "", 0);
  walker->Reward = 150.f;
  record->FromKillInServer(walker->MakeUnit());
  ASSERT_EQ(sender->awards.size(), 1u);

  ClientAvatar::AllSendReward(false);
  EXPECT_EQ(record->Reward(), 0);
  // A result of 0 less 150 already granted would be -150; such a difference is not sent, and the
  // sent total stays as it was.
  EXPECT_EQ(sender->awards.size(), 1u) << "nothing taken back, nothing counted as sent";
  EXPECT_EQ(record->SendedReward(), 150);
}

TEST_F(ClientAvatarServerTest, NoTemplateMeansNoRecord) {
  // Clearing the list after the server has started is enough, as the template is looked up when a
  // record is created.
  manager->spawnTemplates.clear();
  EXPECT_EQ(ClientAvatar::CreateInServer("p1", PlayerObject("player"), "Ann", "", 0), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "No match record template"));
  EXPECT_TRUE(ClientAvatar::ServerAll().empty());
}

TEST_F(ClientAvatarServerTest, AnOfflineRecordFindsItsPlayerAgainEveryFiveSeconds) {
  ClientAvatar* record = ClientAvatar::CreateInServer("p1", nullptr, "Ann", "", 0);
  ASSERT_NE(record, nullptr);
  engine::NetworkIdentity* back = PlayerObject("player");
  int asked = 0;
  // Replaces the lookup the record uses. It counts each question and finds nobody the first time,
  // so a failed search followed by a successful one is covered.
  MatchServices::FindPlayerIdentity = [&](const std::string& id) -> engine::NetworkIdentity* {
    ++asked;
    return id == "p1" && asked >= 2 ? back : nullptr;
  };
  ASSERT_TRUE(StepUntil([] { return ClientAvatar::ClientAll().size() == 1u; }, 5));
  StepFrames(18, 0.25f);  // 4.5 s
  EXPECT_EQ(asked, 0) << "not before 5 seconds";
  // Now 5.5 s in all, which allows one search; the next 20 frames bring 10.5 s and the second.
  StepFrames(4, 0.25f);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(record->PlayerIdentity(), nullptr);
  StepFrames(20, 0.25f);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(record->PlayerIdentity(), back);
  // Another 10 s would leave room for two more searches if the record still looked.
  StepFrames(40, 0.25f);
  EXPECT_EQ(asked, 2) << "found: no more looking";
}

}  // namespace
