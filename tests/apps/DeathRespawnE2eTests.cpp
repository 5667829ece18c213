// A bot's character dies mid-match in a real match between real processes: the mirror, the
// matchmaker, the dedicated server it starts and one bot that stands still without firing until
// the level's enemies have killed it. The bot reads its death screen and the countdown off its
// HUD, is respawned by the match's rules when the countdown ends (or at once by a booster, through
// the death screen's button), plays on and wins.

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

  // Lines of the bot that contain `text`.
  static int Count(const testsupport::ChildProcess& bot, const std::string& text) {
    int count = 0;
    for (const std::string& line : bot.lines()) count += line.find(text) != std::string::npos;
    return count;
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
  EXPECT_EQ(Count(*bot, "booster respawn offered"), 0) << "a player without boosters is offered none:\n" << bot->Said();
}

// With one anti-death booster the death screen offers the respawn at once; the bot touches it,
// is back before the countdown, and the spent booster is offered no more.
TEST_F(DeathRespawnStack, ABotWithABoosterTouchesTheDeathScreensRespawnAndIsBackAtOnce) {
  ASSERT_TRUE(Start());
  auto bot = Bot("alice", {"--play", "--hold-until-dead", "--boosters", "1", "--stay", std::to_string(kBotSeconds)});
  EXPECT_TRUE(
      bot->SaysInOrder({"botclient: match plays", "botclient: death screen, respawn in 15 s, booster respawn offered",
                        "botclient: touched RESPAWN with 15 s left", "botclient: respawned, health 100",
                        "botclient: result victory", "botclient: leaving"},
                       deadline));
  EXPECT_EQ(bot->Wait(deadline), 0) << bot->Said();
  EXPECT_EQ(Count(*bot, "booster respawn offered"), 1) << bot->Said();
  EXPECT_EQ(Count(*bot, "touched RESPAWN"), 1) << bot->Said();
}

// Command lines the bot cannot use are refused before anything starts.
TEST_F(DeathRespawnStack, BadDeathOptionsAreRefused) {
  struct Case {
    std::vector<std::string> options;
    std::string said;
  };
  const Case cases[] = {
      {{"--hold-until-dead"}, "--hold-until-dead needs --play"},
      {{"--play", "--boosters"}, "bad or incomplete option --boosters"},
      {{"--play", "--boosters", "many"}, "bad or incomplete option --boosters"},
      {{"--play", "--boosters", "-1"}, "bad or incomplete option --boosters"},
      {{"--play", "--boosters", "100"}, "bad or incomplete option --boosters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> args = {"--matchmaker", "http://127.0.0.1:1/", "--player", "alice"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    testsupport::ChildProcess bot(BOTCLIENT_BINARY, args, env);
    EXPECT_TRUE(bot.WaitForLine(c.said, deadline)) << bot.Said();
    EXPECT_EQ(bot.Wait(deadline), 2);
  }
}

}  // namespace
