// A bot's character dies mid-match in a real match between real processes: the mirror, the
// matchmaker, the dedicated server it starts and one bot that stands still without firing until
// the level's enemies have killed it. The bot reads its death screen and the countdown off its
// HUD, is respawned by the match's rules when the countdown ends, plays on and wins.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/apps/LocalStack.h"
#include "tests/support/ChildProcess.h"

namespace {

class DeathRespawnStack : public localstack::LocalStack {
 protected:
  DeathRespawnStack() : LocalStack("death", 32000) { env.push_back("TARNBY_DATA_DIR=" + (folder / "data").string()); }

  std::unique_ptr<testsupport::ChildProcess> Bot(const std::string& player, std::vector<std::string> more) {
    std::vector<std::string> args = {"--matchmaker", url, "--player", player};
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<testsupport::ChildProcess>(BOTCLIENT_BINARY, args, env);
  }
};

// The test level's rules let a player respawn after 15 s (no premium status).
TEST_F(DeathRespawnStack, ABotKilledMidMatchSeesItsDeathScreenIsRespawnedByTheRulesAndWins) {
  ASSERT_TRUE(Start());
  auto bot = Bot("alice", {"--play", "--hold-until-dead", "--stay", std::to_string(kBotSeconds)});
  EXPECT_TRUE(bot->SaysInOrder({"botclient: connected", "botclient: match plays", "botclient: wave 1 at location 1",
                                "botclient: death screen, respawn in 15 s", "botclient: respawned, health 100",
                                "botclient: result victory", "botclient: leaving"},
                               deadline));
  EXPECT_EQ(bot->Wait(deadline), 0) << bot->Said();
}

// A command line that asks to hold still without playing is refused before anything starts.
TEST_F(DeathRespawnStack, HoldingStillWithoutPlayingIsRefused) {
  testsupport::ChildProcess bot(BOTCLIENT_BINARY,
                                {"--matchmaker", "http://127.0.0.1:1/", "--player", "alice", "--hold-until-dead"}, env);
  EXPECT_TRUE(bot.WaitForLine("--hold-until-dead needs --play", deadline)) << bot.Said();
  EXPECT_EQ(bot.Wait(deadline), 2);
}

}  // namespace
