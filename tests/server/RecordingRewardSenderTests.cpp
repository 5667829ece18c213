// The dedicated server's recording reward sender: grants kept per player in order and logged
// one line each; what it refuses is neither kept nor reported as sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "seams/RewardController.h"
#include "server/RecordingRewardSender.h"
#include "tests/support/EngineFixture.h"

namespace {

using Grant = RecordingRewardSender::Grant;
using Record = RecordingRewardSender::Record;

// Each test runs on a new instance of this fixture, so the grants one test asks for are made
// through the sender created for that test.
class RecordingRewardSenderTest : public testsupport::EngineTest {
 protected:
  RecordingRewardSenderTest() {
    engine::Debug::SetConsoleOutput(false);
    sender = engine::GameObject::Create("[Server]")->AddComponent<RecordingRewardSender>();
  }
  // Undoes the constructor's switch, which is static and would otherwise stay off for tests that
  // run later in the process.
  ~RecordingRewardSenderTest() override { engine::Debug::SetConsoleOutput(true); }

  // Asks the sender through the seam, as match records do; true when the grant was reported sent.
  bool Ask(const std::string& player, Grant what, int amount) {
    // Looked up on every call and compared with the fixture's pointer, so the grants asked for
    // here land in the same object the tests inspect.
    RewardController* seam = RewardController::Instanse();
    EXPECT_EQ(seam, sender) << "the scene's sender is the one match records reach";
    switch (what) {
      case Grant::Coins: {
        engine::Task<void> granted = seam->PendingWaveAward(player, amount);
        EXPECT_TRUE(granted.IsCompleted()) << "a recording answers at once";
        if (granted.IsFaulted()) {
          (void)granted.Exception();
          return false;
        }
        return true;
      }
      // Experience and rating calls return nothing to check, so true here means only that the call
      // was made. A refusal of these shows in the log and the kept records.
      case Grant::Experience:
        seam->AddPlayerExperience(player, amount);
        return true;
      case Grant::Rating:
        seam->AddRating(player, amount);
        return true;
    }
    return false;
  }

  RecordingRewardSender* sender = nullptr;
};

TEST_F(RecordingRewardSenderTest, KeepsAndLogsEachGrantPerPlayerAndRefusesWhatGrantsNothing) {
  struct Case {
    const char* player;
    Grant what;
    int amount;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"p-1", Grant::Coins, 10, true},     {"p-2", Grant::Experience, 20, true}, {"p-1", Grant::Coins, 5, true},
      {"p-1", Grant::Experience, 7, true}, {"p-2", Grant::Rating, 1, true},      {"", Grant::Coins, 5, false},
      {"", Grant::Rating, 3, false},       {"p-1", Grant::Coins, 0, false},      {"p-2", Grant::Experience, -4, false},
      {"p-1", Grant::Rating, -1, false},
  };
  for (const Case& c : cases) {
    // Drops the previous case's messages, so the counts below belong to this grant alone.
    logs().Clear();
    const bool reported = Ask(c.player, c.what, c.amount);
    const std::string what(RecordingRewardSender::NameOf(c.what));
    const std::string line =
        std::string("granted player \"") + c.player + "\" " + std::to_string(c.amount) + " " + what;
    SCOPED_TRACE(std::string("'") + c.player + "' " + what + " " + std::to_string(c.amount));
    EXPECT_EQ(logs().Count(engine::LogType::Log, line), c.kept ? 1 : 0);
    // Compared with !c.kept, this works both ways: a refused grant must log one of the two
    // messages, and a kept grant must log neither.
    EXPECT_EQ(
        logs().Has(engine::LogType::Error, "no player id") || logs().Has(engine::LogType::Warning, "grants nothing"),
        !c.kept)
        << "a refusal is logged";
    if (c.what == Grant::Coins) {
      EXPECT_EQ(reported, c.kept) << "refused coins are not reported as sent";
    }
  }

  // Order holds within a player even when another player's grant falls between: p-2's 20 came
  // between p-1's 10 and 5. The refused 0 and -1 leave no record.
  EXPECT_EQ(sender->GrantsOf("p-1"),
            (std::vector<Record>{{Grant::Coins, 10}, {Grant::Coins, 5}, {Grant::Experience, 7}}));
  EXPECT_EQ(sender->GrantsOf("p-2"), (std::vector<Record>{{Grant::Experience, 20}, {Grant::Rating, 1}}));
  EXPECT_TRUE(sender->GrantsOf("").empty());
  EXPECT_TRUE(sender->GrantsOf("p-3").empty()) << "a player never granted has nothing";
  // Counted after the lookups of "" and "p-3", so neither a refused grant nor a query for an
  // unknown player may add an entry.
  EXPECT_EQ(sender->All().size(), 2u);
  EXPECT_EQ(sender->Total("p-1", Grant::Coins), 15);
  EXPECT_EQ(sender->Total("p-1", Grant::Rating), 0);
  // Stays 20, not 16, because the refused -4 is never subtracted.
  EXPECT_EQ(sender->Total("p-2", Grant::Experience), 20);
}

// Player ids come from what clients announce: one cannot forge a line of the grant log.
TEST_F(RecordingRewardSenderTest, APlayerIdShowsQuotedOnOneLineAndIsKeptAsGiven) {
  // Written raw, the newline would start a second log line that reads like a grant of 999 coins to
  // p-1.
  const std::string forged = "p-9\nReward sender: granted player \"p-1\" 999 coins\t\"";
  EXPECT_TRUE(Ask(forged, Grant::Coins, 3));
  // The phrase occurs twice in the one message, once from the id itself, yet counts once because
  // messages are counted, not occurrences.
  ASSERT_EQ(logs().Count(engine::LogType::Log, "granted player"), 1);
  for (const std::string& line : logs().messages()) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
  }
  // In the logged text the newline becomes \x0a, the tab \x09, and each quote inside the id gains
  // a backslash, so only the outer quotes end the id.
  EXPECT_TRUE(
      logs().Has(engine::LogType::Log,
                 "granted player \"p-9\\x0aReward sender: granted player \\\"p-1\\\" 999 coins\\x09\\\"\" 3 coins"));
  // Escaping applies to the log only; the record is found under the raw id.
  EXPECT_EQ(sender->GrantsOf(forged), (std::vector<Record>{{Grant::Coins, 3}}));
  EXPECT_TRUE(sender->GrantsOf("p-1").empty());
}

TEST_F(RecordingRewardSenderTest, TotalsHoldAtTheIntRange) {
  EXPECT_TRUE(Ask("p-1", Grant::Coins, 2147483600));
  EXPECT_TRUE(Ask("p-1", Grant::Coins, 2147483600));
  // The true sum is 4294967200, which would wrap to -96 in 32 bits; the total stops at the largest
  // int instead.
  EXPECT_EQ(sender->Total("p-1", Grant::Coins), 2147483647);
  EXPECT_EQ(sender->GrantsOf("p-1").size(), 2u) << "both grants are kept as asked";
}

}  // namespace
