// The whole local stack as processes: the configuration mirror, the matchmaker (the stand-in of
// the matchmaking service and of the host's launcher), the dedicated server it starts, and two
// headless clients that get their match over HTTP, connect, are verified through the launcher
// link and leave; the server then stops the match and exits 0. And the match itself: two bots
// that play the test level, and two that win the delivery level by carrying crates.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/apps/LocalStack.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using localstack::LogOfEndedServer;
using localstack::ReadAll;

// Every one of `lines` is in `text`; a failure names those missing and shows `text` once.
void ExpectHolds(const std::string& text, const std::vector<std::string>& lines, const std::string& what) {
  std::string missing;
  for (const std::string& line : lines) {
    if (text.find(line) == std::string::npos) missing += " \"" + line + "\"";
  }
  EXPECT_TRUE(missing.empty()) << what << " lacks" << missing << ":\n" << text;
}

// The mirror and the matchmaker, started for one test in a folder of its own; the bots share one
// data folder.
class LocalMatchStack : public localstack::LocalStack {
 protected:
  LocalMatchStack() : LocalStack("stack", 30000) { env.push_back("TARNBY_DATA_DIR=" + (folder / "data").string()); }

  // The bot says `lines` in this order by the test's deadline, and then exits 0; a missing line
  // fails with what it said, once.
  void ExpectBotSays(testsupport::ChildProcess& bot, const std::vector<std::string>& lines) {
    EXPECT_TRUE(bot.SaysInOrder(lines, deadline));
    EXPECT_EQ(bot.Wait(deadline), 0) << bot.Said();
  }

  // The error and exception lines among `lines`, one a line.
  static std::string ErrorLines(const std::vector<std::string>& lines) {
    std::string errors;
    for (const std::string& line : lines) {
      if (line.find("[Error]") != std::string::npos || line.find("[Exception]") != std::string::npos)
        errors += line + "\n";
    }
    return errors;
  }

  // The match of `level` (scene and scenario of that name) ended as a played-through match does:
  // both players admitted, the match stopped by its server, which exited 0, and the grants its
  // reward sender recorded for both in the server's own output, beside its launcher log.
  void ExpectTheServerEndedTheMatchWithGrants(const std::string& level) {
    std::string log = LogOfEndedServer(folder / "logs", deadline);
    ASSERT_FALSE(log.empty()) << "the match's server did not end";
    const std::string launched = "-scene " + level + " -scenario " + level;
    ExpectHolds(log,
                {launched, "GetClient alice: admitted", "GetClient bob: admitted",
                 "match closed: stopped by its server", "exited with code 0"},
                "the match's log");
    std::string output;
    for (const auto& entry : fs::directory_iterator(folder / "logs")) {
      if (entry.path().extension() == ".out") output += ReadAll(entry.path());
    }
    ExpectHolds(output, {"Reward sender: granted player \"alice\" ", "Reward sender: granted player \"bob\" "},
                "the server's output");
  }
};

TEST_F(LocalMatchStack, TwoClientsGetAMatchAreVerifiedAndLeaveAndTheServerEndsCleanly) {
  ASSERT_TRUE(Start());
  // The second asks while the first is in: both get the one match of the level.
  auto alice = Bot("alice", {"--stay", "3"});
  ASSERT_TRUE(alice->SaysInOrder({"botclient: match"}, deadline));
  auto bob = Bot("bob", {"--stay", "5"});
  for (testsupport::ChildProcess* client : {alice.get(), bob.get()}) ExpectBotSays(*client, {"botclient: connected"});

  // The server quits 10 s after the last verified player left.
  std::string log = LogOfEndedServer(folder / "logs", deadline);
  ASSERT_FALSE(log.empty()) << "the match's server did not end";
  ExpectHolds(log,
              {"-scene TestLevel -scenario TestLevel", "GetClient alice: admitted", "GetClient bob: admitted",
               "clients=2 authenticated=2", "clients=0 authenticated=0", "] ping",
               "match closed: stopped by its server", "exited with code 0"},
              "the match's log");
}

// Over ENet through the dedicated server: one client walks and fires, the other sees its avatar
// do both.
TEST_F(LocalMatchStack, ASecondClientSeesTheFirstClientsAvatarMoveAndFire) {
  ASSERT_TRUE(Start());
  auto watcher = Bot("bob", {"--stay", "14", "--watch"});
  ASSERT_TRUE(watcher->SaysInOrder({"botclient: connected"}, deadline));
  auto player = Bot("alice", {"--stay", "6", "--walk", "--fire"});
  EXPECT_TRUE(player->SaysInOrder({"botclient: connected"}, deadline));
  // Each in its own time: the avatar may be seen firing before it is seen moving.
  for (const char* seen : {" move", " fire"}) {
    EXPECT_TRUE(watcher->WaitForLine(seen, deadline)) << "no \"" << seen << "\"; the watcher said:\n"
                                                      << watcher->Said();
  }
  EXPECT_EQ(player->Wait(deadline), 0) << player->Said();
  EXPECT_EQ(watcher->Wait(deadline), 0) << watcher->Said();
}

// Into the match: both bots load the level's client scene, say they are ready, the match plays
// and both see its first wave start.
TEST_F(LocalMatchStack, TwoBotsSayTheyAreReadyAndSeeTheFirstWave) {
  ASSERT_TRUE(Start());
  auto alice = Bot("alice", {"--play", "--stay", std::to_string(kBotSeconds)});
  ASSERT_TRUE(alice->SaysInOrder({"botclient: match"}, deadline));
  auto bob = Bot("bob", {"--play", "--stay", std::to_string(kBotSeconds)});
  for (testsupport::ChildProcess* client : {alice.get(), bob.get()}) {
    EXPECT_TRUE(client->SaysInOrder(
        {"botclient: connected", "botclient: lobby ready", "botclient: match plays", "botclient: wave 1 at location 1"},
        deadline));
  }
  for (testsupport::ChildProcess* client : {alice.get(), bob.get()}) {
    for (const std::string& line : client->lines()) {
      EXPECT_EQ(line.find("there is no scene object"), std::string::npos) << "the level's objects differ: " << line;
    }
  }
}

// The whole match: both bots play it, the waves run, the bots' aimed fire kills the enemies
// through the server's checked damage step until the last location is completed, both see the
// victory and leave; the server records both players' grants, stops the match with its launcher
// and exits 0. The second location's enemies come from behind the dividing wall: the bots walk
// round to them when none is in sight.
TEST_F(LocalMatchStack, TwoBotsPlayTheTestLevelThroughToVictory) {
  ASSERT_TRUE(Start());
  auto alice = Bot("alice", {"--play", "--stay", std::to_string(kBotSeconds)});
  ASSERT_TRUE(alice->SaysInOrder({"botclient: match"}, deadline));
  auto bob = Bot("bob", {"--play", "--stay", std::to_string(kBotSeconds)});
  for (testsupport::ChildProcess* client : {alice.get(), bob.get()}) {
    ExpectBotSays(*client, {"botclient: connected", "botclient: lobby ready", "botclient: match plays",
                            "botclient: wave 1 at location 1", " at location 2", "botclient: result victory",
                            "botclient: leaving"});
  }

  ExpectTheServerEndedTheMatchWithGrants("TestLevel");
}

// The component units' level: two bots fight units that think, chase, shoot and strike on the
// server, through both waves to the victory; the server records both players' grants, stops the
// match and exits 0. Every unit of the level is made on every peer: neither the server nor a bot
// logs an error.
TEST_F(LocalMatchStack, TwoBotsWinTheComponentUnitLevel) {
  ASSERT_TRUE(Start());
  const std::vector<std::string> play = {
      "--play", "--scene", "TestUnits", "--scenario", "TestUnits", "--stay", std::to_string(kBotSeconds)};
  auto alice = Bot("alice", play);
  ASSERT_TRUE(alice->SaysInOrder({"botclient: match"}, deadline));
  auto bob = Bot("bob", play);
  for (testsupport::ChildProcess* client : {alice.get(), bob.get()}) {
    ExpectBotSays(*client, {"botclient: connected", "botclient: match plays", "botclient: wave 1",
                            "botclient: result victory", "botclient: leaving"});
  }

  ExpectTheServerEndedTheMatchWithGrants("TestUnits");
  std::string output;
  for (const auto& entry : fs::directory_iterator(folder / "logs")) {
    if (entry.path().extension() == ".out") output += ReadAll(entry.path());
  }
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; at < output.size(); at = next + 1) {
    next = output.find('\n', at);
    if (next == std::string::npos) next = output.size();
    lines.push_back(output.substr(at, next - at));
  }
  EXPECT_EQ(ErrorLines(lines), "") << "the server's output";
  EXPECT_EQ(ErrorLines(alice->lines()), "") << "alice's output";
  EXPECT_EQ(ErrorLines(bob->lines()), "") << "bob's output";
}

// The delivery match: both bots walk to the loading area, each is handed a crate, carries it to
// the unloading area and hands it in, fighting what comes into sight on the way, until enough
// crates are delivered for the victory; the server records both players' grants, stops the
// match and exits 0.
TEST_F(LocalMatchStack, TwoBotsWinTheDeliveryLevelByCarryingCrates) {
  ASSERT_TRUE(Start());
  const std::vector<std::string> play = {
      "--play", "--scene", "TestDelivery", "--scenario", "TestDelivery", "--stay", std::to_string(kBotSeconds)};
  auto alice = Bot("alice", play);
  ASSERT_TRUE(alice->SaysInOrder({"botclient: match"}, deadline));
  auto bob = Bot("bob", play);
  int deliveries = 0;
  for (testsupport::ChildProcess* client : {alice.get(), bob.get()}) {
    ExpectBotSays(*client, {"botclient: connected", "botclient: match plays", "botclient: took a crate",
                            "botclient: result victory", "botclient: leaving"});
    for (const std::string& l : client->lines()) deliveries += l.find("botclient: delivered ") != std::string::npos;
    for (const std::string& l : client->lines()) {
      EXPECT_EQ(l.find("there is no scene object"), std::string::npos) << "the level's objects differ: " << l;
    }
  }
  // One bot may be quicker at every crate the goal needs; between them they delivered.
  EXPECT_GT(deliveries, 0) << "alice said:\n" << alice->Said() << "bob said:\n" << bob->Said();

  ExpectTheServerEndedTheMatchWithGrants("TestDelivery");
}

}  // namespace
